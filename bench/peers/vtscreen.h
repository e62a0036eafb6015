// A small model of an xterm screen: enough of the VT100/xterm control
// sequences to know which text stands in which cell and where the cursor is.
// Colours and attributes are dropped; every character is one cell and
// anything outside ASCII is stored as '?', because the benchmark only reads
// the line numbers that begin each line of its texts.
#pragma once

#include <string>
#include <string_view>
#include <vector>

class VtScreen {
 public:
  VtScreen(int rows, int cols);

  // Feeds terminal output; answers the terminal queries it recognises
  // (cursor position report, device attributes) by appending to `replies`.
  void Feed(std::string_view bytes, std::string& replies);

  int CursorRow() const { return row_; }  // 0-based
  int CursorCol() const { return col_; }  // 0-based
  bool CursorKeysApplication() const { return cursorKeysApp_; }
  std::string RowText(int row) const;
  std::string Dump() const;  // the whole screen, one line per row, cursor marked

 private:
  enum class State { Ground, Escape, EscapeSkip, Csi, String, StringEscape };

  void Control(unsigned char c);
  void EscapeFinal(unsigned char c);
  void CsiFinal(unsigned char c, std::string& replies);
  void SetMode(bool on);
  void Print(char c);
  void LineFeed();
  void ReverseIndex();
  void ScrollUp(int top, int bottom, int count);
  void ScrollDown(int top, int bottom, int count);
  void ClearCells(int row, int from, int to);  // [from, to)
  void SwitchScreen(bool alternate, bool saveCursor);
  int Param(std::size_t i, int fallback) const;  // fallback when missing
  int Count(std::size_t i) const;                 // a repeat count: missing or 0 is 1
  void ClampCursor();

  std::vector<std::string>& Cells() { return alternate_ ? alt_ : main_; }

  int rows_, cols_;
  std::vector<std::string> main_, alt_;
  bool alternate_ = false;
  int row_ = 0, col_ = 0;
  bool wrapPending_ = false;
  int top_ = 0, bottom_;  // scroll region, inclusive
  bool originMode_ = false;
  bool autoWrap_ = true;
  bool cursorKeysApp_ = false;
  bool insertMode_ = false;
  int savedRow_ = 0, savedCol_ = 0;
  char lastPrinted_ = ' ';

  State state_ = State::Ground;
  std::vector<int> params_;
  int current_ = -1;         // parameter being read, -1 while it has no digit
  char privateMark_ = 0;     // '?', '>', '=' or '<' before the parameters
  char intermediate_ = 0;    // e.g. ' ' in "CSI Ps SP q"
  int utf8Left_ = 0;         // continuation bytes still expected
};
