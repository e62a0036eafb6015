// The editor's program shell: the usage output, the module start-up, the
// first load of the edited file, the key help line, the run loop that acts
// on the key ending each run of the command loop (F2 saves, Esc and F10 ask
// to quit), and the end that gives the screen back.
#include "shell/shell.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "console/choicemenu.h"
#include "console/cleanup.h"
#include "console/console.h"
#include "console/keyboard.h"
#include "console/keycodes.h"
#include "console/mousekeys.h"
#include "console/platform.h"
#include "console/snapshot.h"
#include "console/textheap.h"
#include "console/windows.h"
#include "engine/commandloop.h"
#include "engine/fileidentity.h"
#include "engine/fileio.h"
#include "engine/render.h"
#include "engine/resize.h"
#include "shell/recovery.h"

const char Banner[] = "VELM V1.0  Full-screen editor for PC text files.";
static_assert(sizeof(Banner) - 1 == 48, "the banner fills 48 columns of the help line");


namespace {

void RememberDiskCopy(Session& session, const FileIdentity& identity) {
  session.LastSeen = {session.EditFile, identity};
}

bool ChangedOnDisk(const Session& session) {
  if (session.LastSeen.name != session.EditFile) return false;
  // A file removed meanwhile is simply written again.
  const FileIdentity now = IdentityOf(session.EditFile);
  return now.exists && !(now == session.LastSeen.identity);
}

// What loading changed in a text, in words for the status row and the
// question before the first save.
std::string LoadChange(const LoadResult& result) {
  if (!LoadChangedText(result)) return {};
  std::string change;
  if (result.longLinesSplit > 0) {
    change = std::to_string(result.longLinesSplit) +
             (result.longLinesSplit == 1 ? " long line split" : " long lines split");
  }
  if (result.cutAtCtrlZ) {
    change += change.empty() ? "text after Ctrl-Z not loaded" : ", Ctrl-Z ended text";
  }
  if (result.loneCr && result.format.lineEnds == LineEnds::Dos) {
    change += change.empty() ? "lone CRs saved as CR LF" : ", lone CRs to CR LF";
  }
  return change;
}

// Why a file that exists, or a name that cannot be looked up, could not
// be read, for the status row. A file that cannot be opened, and a
// directory, still give an empty text under that name.
std::string WhyNotRead(const std::string& path) {
  struct stat info {};
  if (::stat(path.c_str(), &info) != 0) {
    // Only a name that is missing is a new file; one the system cannot
    // look up (a loop of links, a directory that may not be searched) may
    // well stand for a file the user has not seen.
    return errno == ENOENT ? std::string() : std::string(std::strerror(errno));
  }
  if (S_ISDIR(info.st_mode)) return std::strerror(EISDIR);
  if (!S_ISREG(info.st_mode)) return "Not a regular file";
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::strerror(errno);
  ::close(fd);
  return "cannot be read";
}

void OpenEditFile(Session& session, FormatRule rule) {
  RememberDiskCopy(session, IdentityOf(session.EditFile));
  session.EditFormat = rule == FormatRule::Dos ? TextFormat::Dos() : TextFormat::ForNewFile();
  if (!CanOpenForReading(session.EditFile)) {
    session.Text.Clear();
    // A file that exists but cannot be read must not be replaced by an
    // empty text the user never saw its contents in.
    const std::string reason = WhyNotRead(session.EditFile);
    if (!reason.empty()) {
      session.SaveRefusal = reason;
      PostNotice(session, "File not read: " + reason);
    }
    return;
  }
  const LoadResult result = session.Text.Load(session.EditFile, rule);
  RememberDiskCopy(session, result.identity);
  session.EditFormat = result.format;
  if (!result.complete) {
    session.SaveRefusal = "file was loaded in part";
    PostNotice(session, std::string("File loaded in part: ") +
               (result.error.Failed() ? Reason(result.error) : "memory full"));
    return;
  }
  session.SaveQuestion = LoadChange(result);
  if (!session.SaveQuestion.empty()) {
    PostNotice(session, session.SaveQuestion);
  } else if (const std::string notice = FormatNotice(session.EditFormat); !notice.empty()) {
    PostNotice(session, notice);
  }
}

void SaveOnF2(Session& session) {
  MoveCursor(1, 1);
  ClearToLineEnd();
  ConsoleWrite("Saving file...");
  pc::TheBackend().Present();  // a large file takes a moment
  SaveEditFile(session);
}

void DrawHelpLineAtBottom(Session& session) {
  const int columns = pc::ScreenColumns();
  const int rows = pc::ScreenRows();
  SetTextWindow(1, 1, columns, rows);
  MoveCursor(1, rows);
  DrawHelpLine();
  session.EditRows = rows - 1;
  SetTextWindow(1, 1, columns, session.EditRows);
}

// The screen changed size while the editor waits for a key: the help line
// goes to the new bottom row and the editor window fills the rows above it,
// under any pop-up window, which stays where it is. The cursor stays where
// the waiting command put it: on row 1 (a prompt) as it was, in the text at
// the text cursor.
void LayOutScreenAnew(Session& session) {
  const pc::CursorState cursor = pc::VideoGetCursor();
  const std::uint8_t consoleAttr = ConsoleAttr;
  const std::uint8_t currentAttr = session.CurrentAttr;
  TakeWindowsOff();
  DrawHelpLineAtBottom(session);
  if (LiveEditState != nullptr) {
    FollowWindowSize(*LiveEditState);
  } else {
    PaintWindowBetweenRuns(session);
  }
  ConsoleAttr = consoleAttr;
  session.CurrentAttr = currentAttr;
  if (PutWindowsBack()) return;
  if (cursor.row == 0 || LiveEditState == nullptr) {
    MoveCursor(cursor.col + 1, cursor.row + 1);
  } else {
    PlaceCursor(*LiveEditState);
  }
}

void ActOnExitKey(Session& session, std::uint8_t exitKey) {
  switch (exitKey) {
    case keycode::ScanF2:
      SaveOnF2(session);
      break;
    case keycode::Esc:
    case keycode::ScanF10:
      session.QuitRequested = true;
      break;
    default:
      break;  // F1 and the rest: the next run repaints
  }
}

}  // namespace

void PrintLine(const std::string& text) {
  ShortString line(text);
  line.Append("\r\n$");
  const std::string out = line.Str();
  pc::DosWriteString(out.c_str());
}

void PrintUsage() {
  PrintLine("");
  PrintLine(Banner);
  PrintLine("VELM Syntax: VELM <EDITFILE>");
}

void DrawHelpLine() {
  ConsoleAttr = 0x30;
  ConsoleWrite("F2: SAVE  F10, ESC: QUIT   ");
  ConsoleWrite(Banner);
  ClearToLineEnd();
}

bool SaveEditFile(Session& session) {
  if (!session.SaveRefusal.empty()) {
    Bell();
    PostNotice(session, "Not saved: " + session.SaveRefusal);
    return false;
  }
  if (!session.SaveQuestion.empty()) {
    // Declined, the file stays as it was, and the text counts as not
    // saved: leaving asks about it.
    if (!ConfirmChangedSave(session.SaveQuestion)) {
      session.Text.ModifiedFlag = true;
      return false;
    }
    session.SaveQuestion.clear();
  }
  if (ChangedOnDisk(session) && !ConfirmSaveOverChangedFile()) return false;
  const FileSaveResult result = session.Text.Save(session.EditFile, session.EditFormat);
  if (!result.ok()) {
    Bell();
    PostNotice(session, "Not saved: " + result.message);
    return false;
  }
  RememberDiskCopy(session, result.identity);
  return true;
}

int EditProgram(const std::string& fileName) {
  Options options;
  options.fileName = fileName;
  return EditProgram(options);
}

const Session* RunningSession() { return RecoveredSessionNow(); }

int EditProgram(const Options& options) {
  Session session;
  return EditProgram(session, options);
}

int EditProgram(Session& session, const Options& options) {
  SetRecoveredSession(&session);
  // However the run ends, also by an exception, nothing is left holding
  // the session: the resize handler is a closure over it.
  const struct RunningReset {
    ~RunningReset() {
      SetScreenResizeHandler(nullptr);
      SetRecoveredSession(nullptr);
    }
  } runningReset;
  // The text's memory, before anything is put into it; lines the session
  // still holds go back first.
  session.Text.Free();
  if (options.memoryBudget) ResetTextHeap(*options.memoryBudget);
  session.EditFile = options.fileName;
  session.CursorCol = session.CursorRow = 1;
  session.LineNo = 1;
  session.QuitRequested = false;
  session.SaveRefusal.clear();
  session.SaveQuestion.clear();

  InitConsole();
  InitMouseKeys();
  InitWindows();
  InitKeyboard();
  InitEditor(session);
  InitCursorShape();
  InitChoiceMenu();
  const std::uint8_t startAttr = ConsoleAttr;

  OpenEditFile(session, options.dos ? FormatRule::Dos : FormatRule::Detect);
  SaveScreen();
  SaveCursorShape();
  ClearTextWindow();
  // The help line stands in the bottom row, whatever the screen's size,
  // and moves there again when the size changes.
  DrawHelpLineAtBottom(session);
  SetScreenResizeHandler([&session] { LayOutScreenAnew(session); });
  session.CursorCol = 1;
  // A start line beyond the text is its last line (the command loop
  // clamps); a line further down than half a window is shown in the middle.
  session.LineNo = std::max<std::int32_t>(options.startLine, 1);
  session.CursorRow = static_cast<int>(
      std::min<std::int32_t>(session.LineNo, std::max(1, (session.EditRows - 1) / 2)));

  for (;;) {
    SetTextWindow(1, 1, pc::ScreenColumns(), session.EditRows);
    const std::uint8_t exitKey = RunEditor(session, true, session.EditFormat);
    // The memory does not hold even an empty line: nothing can be edited.
    if (session.Text.Empty()) break;
    ActOnExitKey(session, exitKey);
    if (ConfirmQuit(session)) break;
  }
  const bool noRoomForText = session.Text.Empty();

  SetScreenResizeHandler(nullptr);
  session.Text.Free();
  ConsoleAttr = startAttr;
  RestoreScreen();
  RestoreCursorShape();
  RunCleanups();
  if (noRoomForText) throw std::runtime_error("not enough memory for the text (see --memory)");
  return 0;
}
