// Drives the whole editor through the headless machine: a fixture file,
// keys in; screen cells, cursor, the text in memory and file bytes out.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "console/headless.h"
#include "engine/session.h"
#include "shell/options.h"
#include "test_files.h"

class EditorHarness {
 public:
  struct Options {
    int rows = 25;
    bool monochrome = false;
    bool mouse = false;
    std::size_t heapBudget = 0;  // 0: the default 1 GiB
    // What the command line asked for; the file name is the fixture's.
    ::Options command{};
    int columns = 80;
  };
  // Writes `fileBytes` to a fresh temporary file (unless createFile is
  // false: then the file does not exist) and starts the headless machine.
  explicit EditorHarness(const std::string& fileBytes = "", bool createFile = true)
      : EditorHarness(fileBytes, createFile, Options{}) {}
  EditorHarness(const std::string& fileBytes, bool createFile, Options options);
  ~EditorHarness();
  EditorHarness(const EditorHarness&) = delete;
  EditorHarness& operator=(const EditorHarness&) = delete;

  pc::HeadlessBackend& machine() { return *backend_; }
  // Script helpers (forwarded to the back end).
  EditorHarness& Key(std::uint16_t keyWord);
  EditorHarness& Text(std::string_view bytes);
  EditorHarness& Paste(std::string_view bytes);
  EditorHarness& Pause();

  // Runs the program (EditProgram) until it ends or the script runs out.
  // Returns the exit code, or -1 when the script ran out first.
  int Run();
  bool Ended() const { return ended_; }

  // Screen.
  std::string Row(int row) const;  // every column of the row
  std::uint8_t Char(int col, int row) const;
  std::uint8_t Attr(int col, int row) const;
  int CursorCol() const;  // 1-based screen position of the hardware cursor
  int CursorRow() const;
  std::string Dump() const;

  // The text in memory: the lines of the shell's list. A run cut short by
  // the script stores the working line back first (trailing blanks go, as
  // when the cursor leaves a line).
  std::vector<std::string> Lines() const;
  // The session the program runs on: what the run left in it.
  ::Session& EditSession() { return session_; }
  const ::Session& EditSession() const { return session_; }
  // The edited file.
  const std::filesystem::path& Path() const { return path_; }
  std::filesystem::path Dir() const { return dir_.Path(); }
  std::string FileBytes() const;
  bool FileExists() const;

 private:
  TempDir dir_{"velm-test"};
  std::filesystem::path path_;
  ::Options command_;
  ::Session session_;
  pc::HeadlessBackend* backend_ = nullptr;
  bool ended_ = false;
};
