// The layout of the editor window for a new screen size.
#include "engine/resize.h"

#include <algorithm>
#include <utility>

#include "console/console.h"
#include "engine/commandloop.h"
#include "engine/render.h"

namespace {

// A repaint for a new size is no repeated command: a held key must not cut
// it short, and the key the command in progress has read stays its own.
class QuietRepaint {
 public:
  explicit QuietRepaint(EditState& s)
      : s_(s), repeatKey_(std::exchange(s.Session.RepeatKey, 0)), lastKey_(s.LastKey) {}
  ~QuietRepaint() {
    s_.Session.RepeatKey = repeatKey_;
    s_.LastKey = lastKey_;
  }
  QuietRepaint(const QuietRepaint&) = delete;
  QuietRepaint& operator=(const QuietRepaint&) = delete;

 private:
  EditState& s_;
  std::uint8_t repeatKey_;
  std::uint8_t lastKey_;
};

}  // namespace

void FollowWindowSize(EditState& s) {
  if (s.CurNode == nullptr) return;  // the run has not set up its view yet
  const QuietRepaint quiet(s);
  const int oldWidth = s.TextWidth;
  s.WindowRows = WindowHeight();
  s.TextWidth = WindowWidth();
  s.PageRows = s.WindowRows - (s.ShowStatus ? 2 : 1);
  // The rows above the cursor shrink first, so the cursor's line stays.
  s.CursorRow = std::clamp(s.CursorRow, 1, std::max(1, s.PageRows));
  // Sideways, the window hides no more of the lines' starts than it must
  // to show the cursor's column.
  s.LeftOffset = std::min(s.LeftOffset, std::max(0, s.CursorCol - s.TextWidth));
  if (s.CursorCol > s.LeftOffset + s.TextWidth) s.LeftOffset = s.CursorCol - s.TextWidth;

  if (s.ShowStatus && s.TextWidth > oldWidth) {
    UseStatusColor(s.Session);
    MoveCursor(oldWidth + 1, 1);
    ClearToLineEnd();
  }
  RedrawFrom(s, TopNode(s), 1);
  // The working line may hold edits not yet stored in its node.
  DrawLine(s, s.LineBuffer, s.LeftOffset + 1, s.CursorRow, s.LineNo);
}

void PaintWindowBetweenRuns(Session& session) {
  if (session.Text.Empty()) return;
  EditState s(session, true);
  const QuietRepaint quiet(s);
  SetupView(s);
  ShowPosition(s);
}
