// The pseudo-terminal driver of the peer benchmark: runs one editor several
// times on the two generated texts and prints the medians of each measure on
// one line, for the script to put into its table.
//
// Every line of the texts begins with its 7-digit number, so the line under
// the cursor is read straight off the screen model: the first run of digits
// in the cursor's row. Times run from the moment the keys are written (or the
// program is started) to the read after which the screen shows the state.
//
//   ptydrive --name N --dir D --big F --small F --last L --runs R
//            --jump KEYS --find KEYS [--dump] -- PROGRAM [ARGS...]
//   ptydrive --huge --name N --dir D --big F --last L --runs R
//            --jump KEYS --find KEYS [--save KEYS] -- PROGRAM [ARGS...]
//
// With --huge only the big file is opened: the start, the peak memory, the
// jump to the end and (in a second session) the find; with --save also the
// time from the save keys to the file's change on disk and the editor's
// status row back (velm: F2 after the jump). Output then: "N start jump find
// peak save".
//
// KEYS take C escapes (\r, \e, \xHH); --dump prints the screen after each
// step. The texts are named relative to D, where the editors run: any other
// file there is taken for an editor's leftover and removed. The editors'
// HOME is D/home. Output: "N start_big start_small down jump find idle_cpu
// peak", times in ms, idle_cpu in CPU ms over 3 s, peak in MiB, "-" where no
// run reached the expected screen.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <initializer_list>
#include <iostream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ptysession.h"

namespace {

using std::chrono::milliseconds;
namespace fs = std::filesystem;

struct Options {
  std::string name, dir, big, small, jumpKeys, findKeys;
  int lastLine = 0, runs = 5;
  bool dump = false, huge = false;
  std::string saveKeys;
  std::vector<std::string> command;
};

constexpr auto StepTimeout = std::chrono::seconds(60);
constexpr milliseconds QuietTime{300};
constexpr auto IdleTime = std::chrono::seconds(3);
constexpr int DownKeys = 1000;

std::string Unescape(const std::string& in) {
  std::string out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] != '\\' || i + 1 == in.size()) {
      out += in[i];
      continue;
    }
    const char c = in[++i];
    if (c == 'r') out += '\r';
    else if (c == 'n') out += '\n';
    else if (c == 't') out += '\t';
    else if (c == 'e') out += '\x1b';
    else if (c == 'x' && i + 2 < in.size()) {
      out += static_cast<char>(std::stoi(in.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else out += c;
  }
  return out;
}

Options ParseOptions(int argc, char** argv) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto next = [&]() -> std::string {
      if (i + 1 >= argc) throw std::runtime_error("missing value after " + a);
      return argv[++i];
    };
    if (a == "--") {
      o.command.assign(argv + i + 1, argv + argc);
      break;
    }
    if (a == "--name") o.name = next();
    else if (a == "--dir") o.dir = next();
    else if (a == "--big") o.big = next();
    else if (a == "--small") o.small = next();
    else if (a == "--last") o.lastLine = std::stoi(next());
    else if (a == "--runs") o.runs = std::stoi(next());
    else if (a == "--jump") o.jumpKeys = Unescape(next());
    else if (a == "--find") o.findKeys = Unescape(next());
    else if (a == "--dump") o.dump = true;
    else if (a == "--huge") o.huge = true;
    else if (a == "--save") o.saveKeys = Unescape(next());
    else throw std::runtime_error("unknown option " + a);
  }
  if (o.huge) o.small = o.big;
  if (o.command.empty() || o.dir.empty() || o.big.empty() || o.small.empty() || o.lastLine <= 0)
    throw std::runtime_error("usage: ptydrive --name N --dir D --big F --small F --last L ... -- CMD");
  return o;
}

// The digits of the number that begins every line of the texts: 7, or 8
// for a text of more than 9999999 lines.
int NumberDigits = 7;

// The number of the text line that a screen row shows, or -1 when the row
// does not show one (status rows, prompts, rows still blank): the first run
// of digits, when it has the digits that begin every line of the texts.
long LineInRow(const std::string& row) {
  const auto first = std::find_if(row.begin(), row.end(), ::isdigit);
  const auto end = std::find_if_not(first, row.end(), ::isdigit);
  if (end - first != NumberDigits) return -1;
  return std::stol(std::string(first, end));
}

long CursorLine(const VtScreen& screen) { return LineInRow(screen.RowText(screen.CursorRow())); }

bool ShowsLine(const VtScreen& screen, long line) {
  const std::string digits = std::to_string(line);
  const std::string wanted =
      std::string(static_cast<std::size_t>(NumberDigits) - digits.size(), '0') + digits;
  for (int r = 0; r < PtySession::Rows; ++r)
    if (screen.RowText(r).find(wanted) != std::string::npos) return true;
  return false;
}

// The end of the text: the last line, or the empty row below it where the
// editor keeps a place past the last line end.
bool AtEnd(const VtScreen& screen, long last) {
  if (CursorLine(screen) == last) return true;
  const int row = screen.CursorRow();
  if (row == 0 || screen.RowText(row).find_first_not_of(' ') != std::string::npos) return false;
  return LineInRow(screen.RowText(row - 1)) == last;
}

// The first screen: the cursor on line 1 and the text painted down to line 20
// (every editor under test shows at least 20 text rows in 25).
bool FirstScreen(const VtScreen& screen) { return CursorLine(screen) == 1 && ShowsLine(screen, 20); }

double Ms(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

class Runner {
 public:
  explicit Runner(Options o) : o_(std::move(o)) {
    env_ = {"TERM=xterm-256color", "LANG=C.UTF-8", "PATH=/usr/local/bin:/usr/bin:/bin",
            "HOME=" + (fs::path(o_.dir) / "home").string()};
    fs::create_directories(fs::path(o_.dir) / "home");
  }

  void Run() {
    if (o_.huge) return RunHuge();
    Warm();
    RunSessions(
        [this] {
          BigSession();
          FindSession();
          SmallSession();
        },
        {"start_big", "start_small", "down", "jump", "find", "idle_cpu", "peak"});
  }

 private:
  std::unique_ptr<PtySession> Start(const std::string& file) {
    RemoveLeftovers();
    std::vector<std::string> argv = o_.command;
    argv.push_back(file);
    return std::make_unique<PtySession>(argv, env_, o_.dir);
  }

  // Swap files, locks and backups left by a killed editor would change the
  // next start (a swap file makes one editor ask a question first).
  void RemoveLeftovers() {
    for (const auto& entry : fs::directory_iterator(o_.dir)) {
      const std::string name = entry.path().filename().string();
      if (name == o_.big || name == o_.small || entry.is_directory()) continue;
      fs::remove(entry.path());
    }
  }

  void Dump(const char* step, const PtySession& s) {
    if (o_.dump) std::cerr << "--- " << o_.name << " " << step << "\n" << s.Screen().Dump();
  }

  // Waits for `done`; records the time since `from` under `row`.
  bool Measure(PtySession& s, const char* row, Clock::time_point from,
               const std::function<bool(const VtScreen&)>& done) {
    Clock::time_point when;
    const bool ok = s.WaitFor(done, Clock::now() + StepTimeout, when);
    if (ok) {
      Record(row, Ms(from, when));
      Dump(row, s);
    } else {
      std::cerr << o_.name << ": " << row << " did not reach the expected screen\n"
                << s.Screen().Dump();
    }
    return ok;
  }

  // After the measured moment, lets the editor finish and checks that the
  // screen still shows the cursor on `line` (no overshoot, no late redraw).
  bool Confirm(PtySession& s, const char* row, const std::function<bool(const VtScreen&)>& done) {
    s.Settle(QuietTime, Clock::now() + StepTimeout);
    if (done(s.Screen())) return true;
    std::cerr << o_.name << ": " << row << " ended elsewhere\n" << s.Screen().Dump();
    thisRun_.erase(row);
    return false;
  }

  void Warm() {
    auto s = Start(o_.small);
    Clock::time_point when;
    s->WaitFor(FirstScreen, Clock::now() + StepTimeout, when);
  }

  void BigSession() {
    auto s = Start(o_.big);
    if (!Measure(*s, "start_big", s->StartTime(), FirstScreen)) return;
    s->Settle(QuietTime, Clock::now() + StepTimeout);
    Record("peak", s->PeakMiB());

    const double cpuBefore = s->CpuSeconds();
    s->Settle(IdleTime, Clock::now() + IdleTime);  // reads whatever it writes meanwhile
    Record("idle_cpu", (s->CpuSeconds() - cpuBefore) * 1000.0);

    const std::string down = s->Screen().CursorKeysApplication() ? "\x1bOB" : "\x1b[B";
    std::string keys;
    for (int i = 0; i < DownKeys; ++i) keys += down;
    const auto onTarget = [](const VtScreen& v) { return CursorLine(v) == DownKeys + 1; };
    if (!Measure(*s, "down", s->Send(keys), onTarget) || !Confirm(*s, "down", onTarget)) return;

    const auto atEnd = [this](const VtScreen& v) { return AtEnd(v, o_.lastLine); };
    if (Measure(*s, "jump", s->Send(o_.jumpKeys), atEnd)) Confirm(*s, "jump", atEnd);
  }

  void FindSession() {
    auto s = Start(o_.big);
    Clock::time_point when;
    if (!s->WaitFor(FirstScreen, Clock::now() + StepTimeout, when)) return;
    s->Settle(QuietTime, Clock::now() + StepTimeout);
    const auto onLast = [this](const VtScreen& v) { return CursorLine(v) == o_.lastLine; };
    if (Measure(*s, "find", s->Send(o_.findKeys), onLast)) Confirm(*s, "find", onLast);
  }

  // The big file only, once per run; a step that fails or takes over 60 s
  // leaves its row without a figure.
  void RunHuge() {
    RunSessions(
        [this] {
          HugeSession();
          FindSession();
        },
        {"start_big", "jump", "find", "peak", "save"});
  }

  // Runs `sessions` once per run, each run's figures to standard error as
  // they come, then the median of each of `rows` on one line.
  template <typename Sessions>
  void RunSessions(Sessions sessions, std::initializer_list<const char*> rows) {
    for (int run = 1; run <= o_.runs; ++run) {
      sessions();
      std::cerr << o_.name << " run " << run << ":";
      for (const auto& [row, value] : thisRun_) {
        std::cerr << " " << row << "=" << Format(value);
        results_[row].push_back(value);
      }
      std::cerr << "\n";
      thisRun_.clear();
    }
    RemoveLeftovers();
    std::cout << o_.name;
    for (const char* row : rows) std::cout << " " << Median(row);
    std::cout << "\n";
  }

  void HugeSession() {
    auto s = Start(o_.big);
    if (!Measure(*s, "start_big", s->StartTime(), FirstScreen)) return;
    s->Settle(QuietTime, Clock::now() + StepTimeout);
    Record("peak", s->PeakMiB());
    const auto atEnd = [this](const VtScreen& v) { return AtEnd(v, o_.lastLine); };
    if (!Measure(*s, "jump", s->Send(o_.jumpKeys), atEnd) || !Confirm(*s, "jump", atEnd)) return;
    if (o_.saveKeys.empty()) return;
    const fs::path file = fs::path(o_.dir) / o_.big;
    const auto before = fs::last_write_time(file);
    const auto saved = [&](const VtScreen& v) {
      std::error_code ec;
      return fs::last_write_time(file, ec) != before && !ec &&
             v.RowText(0).find("Saving") == std::string::npos;
    };
    Measure(*s, "save", s->Send(o_.saveKeys), saved);
    s->Settle(QuietTime, Clock::now() + StepTimeout);
  }

  void SmallSession() {
    auto s = Start(o_.small);
    Measure(*s, "start_small", s->StartTime(), FirstScreen);
  }

  void Record(const std::string& row, double value) { thisRun_[row] = value; }

  static std::string Format(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", v);
    return text;
  }

  std::string Median(const std::string& row) {
    std::vector<double> v = results_[row];
    if (v.empty()) return "-";
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return Format(n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2);
  }

  Options o_;
  std::vector<std::string> env_;
  std::map<std::string, double> thisRun_;
  std::map<std::string, std::vector<double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
  try {
    Options o = ParseOptions(argc, argv);
    if (o.lastLine > 9999999) NumberDigits = 8;
    Runner(std::move(o)).Run();
  } catch (const std::exception& e) {
    std::cerr << "ptydrive: " << e.what() << "\n";
    return 2;
  }
  return 0;
}
