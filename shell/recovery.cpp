// The recovery file written when a signal ends the editor with unsaved
// changes, and the crash handler that writes it from a child process.
//
// Everything that runs once a signal has come uses async-signal-safe calls
// only, and no allocation: the output goes through a static buffer, names
// are built in static arrays, and what needs a look-up (the home
// directory, a page shared with the crash child) is taken beforehand.
#include "shell/recovery.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "console/heapstring.h"
#include "console/textheap.h"
#include "engine/editstate.h"
#include "shell/shell.h"

namespace {

// The session whose text is recovered; set once the program has one.
const Session* RecoveredSession = nullptr;

constexpr std::string_view SaveSuffix = ".save";
constexpr int MaxNameAttempts = 1000;  // ".save" and ".save.1" to ".save.999"
// A crash child that has not finished by then is stopped: a damaged list
// may never end.
constexpr unsigned CrashChildSeconds = 30;
constexpr std::array<int, 4> CrashSignals{SIGSEGV, SIGBUS, SIGFPE, SIGABRT};

// --- Prepared state -------------------------------------------------------

char homeDir[PATH_MAX] = "";
char tempDir[PATH_MAX] = "/tmp";
// The name the recovery file takes where the edited file's own name does
// not make one: "velm-<process id>".
char ownStem[32] = "velm";
char chosenPath[PATH_MAX + 32] = "";

// What a crash child found, in a page shared with the parent.
struct CrashReport {
  RecoveryResult::Outcome outcome;
  FileError error;
  char path[PATH_MAX + 32];
};
CrashReport* crashReport = nullptr;
struct sigaction chainedCrash[_NSIG];
volatile std::sig_atomic_t crashing = 0;
bool inCrashChild = false;

// --- Output without allocation --------------------------------------------

class RecoveryWriter {
 public:
  explicit RecoveryWriter(int fd) : fd_(fd) {}
  bool Put(std::string_view bytes) {
    while (!bytes.empty()) {
      if (used_ == sizeof buffer_ && !Flush()) return false;
      const std::size_t n = std::min(bytes.size(), sizeof buffer_ - used_);
      std::memcpy(buffer_ + used_, bytes.data(), n);
      used_ += n;
      bytes.remove_prefix(n);
    }
    return true;
  }
  bool Flush() {
    for (std::size_t done = 0; done < used_;) {
      const ssize_t n = ::write(fd_, buffer_ + done, used_ - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) {
        if (n == 0) errno = EIO;
        return false;
      }
      done += static_cast<std::size_t>(n);
    }
    used_ = 0;
    return true;
  }

 private:
  int fd_;
  std::size_t used_ = 0;
  static char buffer_[1 << 16];
};
char RecoveryWriter::buffer_[1 << 16];

// The working line as the command loop would store it: without trailing
// blanks.
std::string_view WorkingLine(const EditState& s) {
  std::string_view line = s.LineBuffer.View();
  while (!line.empty() && line.back() == ' ') line.remove_suffix(1);
  return line;
}

// The text in the edited file's format: the list, with the working line in
// place of its node's older text.
bool WriteText(int fd) {
  RecoveryWriter out(fd);
  if (RecoveredSession == nullptr) return false;
  const TextFormat format = RecoveredSession->EditFormat;
  const std::string_view lineEnd = format.LineEnd();
  const EditState* live = LiveEditRun();
  // Each line holds a node and at least one byte of text on the heap: a
  // walk that meets more lines than that is going round in a damaged list.
  const std::size_t maxLines = (HeapBudget() - HeapFreeBytes()) / (sizeof(LineNode) + 1) + 1;
  std::size_t lines = 0;
  for (const LineNode* node = RecoveredSession->Text.Head(); node != nullptr; node = node->Next) {
    if (++lines > maxLines) {
      errno = EFAULT;
      return false;
    }
    const std::string_view text =
        live != nullptr && node == live->CurNode ? WorkingLine(*live) : HeapView(node->Text);
    bool written = true;
    EncodeLine(text, format.charSet,
               [&out, &written](std::string_view piece) { written = written && out.Put(piece); });
    if (!written) return false;
    if ((node->Next != nullptr || format.EndsAfter(text)) && !out.Put(lineEnd)) return false;
  }
  return out.Flush();
}

// Appends `text` to the name being built; false when it does not fit.
bool AppendName(char* name, std::size_t& length, std::string_view text) {
  if (length + text.size() >= sizeof chosenPath) return false;
  std::memcpy(name + length, text.data(), text.size());
  length += text.size();
  name[length] = '\0';
  return true;
}

void CopyName(char* to, const char* from) { std::memcpy(to, from, std::strlen(from) + 1); }

bool AppendNumber(char* name, std::size_t& length, int number) {
  char digits[12];
  std::size_t n = 0;
  do {
    digits[n++] = static_cast<char>('0' + number % 10);
    number /= 10;
  } while (number > 0);
  std::reverse(digits, digits + n);
  return AppendName(name, length, {digits, n});
}

// Creates a file that did not exist under `base` + ".save" (+ ".N") and
// writes the text to it. Leaves the name in chosenPath on success and
// returns no error, else the error of the last attempt.
FileError WriteNextTo(std::string_view base) {
  for (int attempt = 0; attempt < MaxNameAttempts; ++attempt) {
    std::size_t length = 0;
    chosenPath[0] = '\0';
    if (!AppendName(chosenPath, length, base) || !AppendName(chosenPath, length, SaveSuffix) ||
        (attempt > 0 &&
         (!AppendName(chosenPath, length, ".") || !AppendNumber(chosenPath, length, attempt)))) {
      return {ENAMETOOLONG, FileStep::Open};
    }
    // Never through a link and never over a file: a name that is taken,
    // whatever it is, moves on to the next one.
    const int fd = ::open(chosenPath, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      if (errno == EEXIST) continue;
      return ErrnoError(FileStep::Open);
    }
    // A crash child that dies on a damaged text leaves the parent the name
    // of the part it wrote, to remove.
    if (inCrashChild) CopyName(crashReport->path, chosenPath);
    FileError error;
    if (!WriteText(fd) || ::fsync(fd) != 0) error = ErrnoError(FileStep::Write);
    if (::close(fd) != 0 && !error.Failed()) error = ErrnoError(FileStep::Write);
    if (!error.Failed()) return error;
    // A part of the text is no recovery: it goes, and the next place is
    // tried.
    ::unlink(chosenPath);
    if (inCrashChild) crashReport->path[0] = '\0';
    return error;
  }
  return {EEXIST, FileStep::Open};
}

std::string_view BaseName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The directory part of the edited file's name: empty for the current
// directory.
std::string_view DirName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return {};
  return slash == 0 ? path.substr(0, 1) : path.substr(0, slash);
}

// The file's own name, unless it cannot name a recovery file ("dir/", "..").
std::string_view Stem(std::string_view path) {
  const std::string_view base = BaseName(path);
  if (base.empty() || base == "." || base == "..") return ownStem;
  return base;
}

// Writes the recovery file in `dir` (empty: the current directory) under
// `stem`, or under velm's own name when `stem` is too long for a name.
FileError WriteIn(std::string_view dir, std::string_view stem) {
  constexpr FileError TooLong{ENAMETOOLONG, FileStep::Open};
  for (const std::string_view name : {stem, std::string_view(ownStem)}) {
    char base[sizeof chosenPath];
    std::size_t length = 0;
    base[0] = '\0';
    if (!dir.empty() && (!AppendName(base, length, dir) ||
                         (dir.back() != '/' && !AppendName(base, length, "/")))) {
      return TooLong;
    }
    if (!AppendName(base, length, name)) return TooLong;
    const FileError error = WriteNextTo({base, length});
    if (error.number != ENAMETOOLONG || name == ownStem) return error;
  }
  return TooLong;
}

// Writes to standard error without stdio (this may run in a signal
// handler); a closed or broken standard error is no reason to stop.
void Say(std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(STDERR_FILENO, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
}

std::string_view SignalWords(int signal) {
  switch (signal) {
    case SIGHUP:
      return "hang-up";
    case SIGTERM:
      return "terminated";
    case SIGQUIT:
      return "quit signal";
    case SIGINT:
      return "interrupted";
    case SIGSEGV:
      return "segmentation fault";
    case SIGBUS:
      return "bus error";
    case SIGFPE:
      return "arithmetic fault";
    case SIGABRT:
      return "aborted";
    default:
      return "signal";
  }
}

void SetHandling(int signal, void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
}

// Standard error may be a pipe nobody reads any more: the report is lost
// then, but the process must still end as the signal says.
void IgnoreBrokenPipes() { SetHandling(SIGPIPE, SIG_IGN); }

// --- Crash handling ---------------------------------------------------------

void SetDefault(int signal) { SetHandling(signal, SIG_DFL); }

// Runs the writer in a child process: it sees the memory as it was at the
// crash, and if the text is too damaged to walk, only the child dies.
void RecoverInChild() {
  if (crashReport == nullptr) return;
  crashReport->outcome = RecoveryResult::Outcome::Failed;
  // Stays so if the child dies on a damaged text.
  crashReport->error = {EFAULT, FileStep::Write};
  crashReport->path[0] = '\0';
  const pid_t child = ::_Fork();
  if (child == 0) {
    inCrashChild = true;
    for (int s : CrashSignals) SetDefault(s);
    ::alarm(CrashChildSeconds);
    const RecoveryResult result = WriteRecoveryFile();
    crashReport->error = result.error;
    crashReport->outcome = result.outcome;
    ::_exit(0);
  }
  if (child < 0) {
    crashReport->error = ErrnoError(FileStep::Write);
    return;
  }
  int status = 0;
  while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status)) {
    // Died half way through: what it wrote is not the text.
    if (crashReport->path[0] != '\0') ::unlink(crashReport->path);
    crashReport->outcome = RecoveryResult::Outcome::Failed;
    crashReport->error = {EFAULT, FileStep::Write};
  }
}

void ReportCrash(int signal) {
  if (crashReport == nullptr) return;
  RecoveryResult result{crashReport->outcome, crashReport->error, crashReport->path};
  ReportRecovery(signal, result);
}

// First entry: write the recovery file, then hand over to the handler that
// was there before (the terminal's, which gives the terminal back and
// raises the signal again). That raise comes back here while this handler
// is still in place: the terminal is given back by then, so the report is
// written, and the process dies of the signal under its default action.
void CrashHandler(int signal) {
  if (crashing == 0) {
    crashing = signal;
    RecoverInChild();
    const struct sigaction& chained = chainedCrash[signal];
    if ((chained.sa_flags & SA_SIGINFO) == 0 && chained.sa_handler != SIG_DFL &&
        chained.sa_handler != SIG_IGN && chained.sa_handler != CrashHandler) {
      chained.sa_handler(signal);
    }
  }
  IgnoreBrokenPipes();
  ReportCrash(crashing);
  SetDefault(signal);
  ::raise(signal);
  ::_exit(128 + signal);  // not reached: the default action ends the process
}

void InstallCrashHandler() {
  if (crashReport == nullptr) {
    void* page = ::mmap(nullptr, sizeof(CrashReport), PROT_READ | PROT_WRITE,
                        MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (page == MAP_FAILED) return;  // crashes then only restore the terminal
    crashReport = static_cast<CrashReport*>(page);
  }
  for (int s : CrashSignals) {
    struct sigaction action {};
    action.sa_handler = CrashHandler;
    sigemptyset(&action.sa_mask);
    // On the terminal's alternate stack, so a stack overflow is covered;
    // not deferred, so that the chained handler's raise comes back here.
    action.sa_flags = SA_NODEFER | SA_ONSTACK;
    ::sigaction(s, &action, &chainedCrash[s]);
  }
}

}  // namespace

const EditState* LiveEditRun() { return LiveEditState; }

void SetRecoveredSession(const Session* session) { RecoveredSession = session; }

const Session* RecoveredSessionNow() { return RecoveredSession; }

bool TextHasUnsavedChanges() {
  if (RecoveredSession != nullptr && RecoveredSession->Text.ModifiedFlag) return true;
  const EditState* live = LiveEditRun();
  return live != nullptr && live->CurNode != nullptr && live->CurNode->Text != nullptr &&
         WorkingLine(*live) != HeapView(live->CurNode->Text);
}

namespace {

void KeepDirectory(char* to, std::size_t size, const char* value) {
  if (value != nullptr && value[0] == '/' && std::strlen(value) < size) {
    std::memcpy(to, value, std::strlen(value) + 1);
  }
}

}  // namespace

void PrepareRecovery() {
  homeDir[0] = '\0';
  KeepDirectory(homeDir, sizeof homeDir, std::getenv("HOME"));
  std::memcpy(tempDir, "/tmp", sizeof "/tmp");
  KeepDirectory(tempDir, sizeof tempDir, std::getenv("TMPDIR"));
  std::size_t length = 0;
  ownStem[0] = '\0';
  AppendName(ownStem, length, "velm-");
  AppendNumber(ownStem, length, static_cast<int>(::getpid()));
}

RecoveryResult WriteRecoveryFile() {
  if (RecoveredSession == nullptr || !TextHasUnsavedChanges()) return {};
  const std::string& EditFile = RecoveredSession->EditFile;
  // Next to the edited file; where that directory takes no new file (it
  // is read-only, full or gone), the home directory; and last the
  // directory for temporary files, where the file is made as safely as
  // anywhere: a new name, never through a link, readable by its owner only.
  const std::string_view stem = Stem(EditFile);
  FileError error = WriteIn(DirName(EditFile), stem);
  for (const char* place : {static_cast<const char*>(homeDir), static_cast<const char*>(tempDir)}) {
    if (!error.Failed() || place[0] == '\0') continue;
    if (!WriteIn(place, stem).Failed()) error = {};
  }
  if (error.Failed()) return {RecoveryResult::Outcome::Failed, error, nullptr};
  return {RecoveryResult::Outcome::Written, {}, chosenPath};
}

void ReportRecovery(int signal, const RecoveryResult& result) {
  if (result.outcome == RecoveryResult::Outcome::NothingToSave) return;
  Say("velm: ");
  Say(SignalWords(signal));
  if (result.outcome == RecoveryResult::Outcome::Written) {
    Say(": unsaved text written to ");
    Say(result.path);
  } else {
    Say(": unsaved text could not be written: ");
    // A table look-up, unlike strerror: no locale, no allocation.
    const char* reason = ::strerrordesc_np(result.error.number);
    Say(reason != nullptr ? reason : "unknown error");
  }
  Say("\n");
}

void RecoverOnTermination(int signal) {
  IgnoreBrokenPipes();
  ReportRecovery(signal, WriteRecoveryFile());
}

void InstallRecovery(void (*setTerminationHook)(void (*)(int))) {
  PrepareRecovery();
  if (setTerminationHook != nullptr) setTerminationHook(RecoverOnTermination);
  InstallCrashHandler();
}
