// Program entry of velm: usage without an argument, help, version and usage
// errors from the command line, otherwise the editor on the terminal back
// end. The terminal is given back before anything is reported, however the
// program ends.
#include <cstdio>
#include <exception>
#include <csignal>
#include <memory>
#include <string>
#include <vector>

#include "console/cleanup.h"
#include "console/platform.h"
#include "console/textheap.h"
#include "console/terminal/terminal.h"
#include "shell/options.h"
#include "shell/recovery.h"
#include "shell/shell.h"

namespace {

void Report(const char* what, const char* detail) {
  std::fprintf(stderr, "velm: %s%s\n", what, detail);
}

// The end of a run cut short by an error: the clean-ups registered at
// start, then the machine, which gives the terminal back.
void EndAfterError() {
  try {
    RunCleanups();
  } catch (...) {
    // The terminal matters more than a clean-up that failed.
  }
  pc::StopMachine();
}

}  // namespace

int main(int argc, char** argv) {
  CommandLine command = ParseCommandLine(std::vector<std::string>(argv, argv + argc));
  // None of these needs the terminal or touches a file.
  switch (command.action) {
    case CommandAction::Usage:
      PrintUsage();
      return 0;
    case CommandAction::Help:
      std::fputs(HelpText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::Version:
      std::fputs(VersionText().c_str(), stdout);
      return std::fflush(stdout) == 0 ? 0 : 1;
    case CommandAction::Error:
      Report(command.error.c_str(), "");
      std::fputs(UsageHint().c_str(), stderr);
      return UsageErrorStatus;
    case CommandAction::Edit:
      break;
  }
  // Without --memory the text may take what the machine can give.
  if (!command.options.memoryBudget) command.options.memoryBudget = MachineHeapBudget();
  // A write to a pipe or FIFO whose reader went away must fail as an error
  // the editor reports, not kill it with the terminal left raw.
  std::signal(SIGPIPE, SIG_IGN);
  std::unique_ptr<pc::Backend> terminal;
  try {
    terminal = vt::OpenTerminal(
        {.mouse = command.options.mouse, .title = "velm " + command.options.fileName});
  } catch (const std::exception& e) {
    // Nothing has been touched yet, the file least of all.
    Report("cannot open terminal: ", e.what());
    return 1;
  }
  try {
    pc::StartMachine(std::move(terminal));
    // A signal or a crash from here on leaves the unsaved text in a
    // recovery file; the terminal's handlers are in place to chain to.
    InstallRecovery(&vt::SetTerminationHook);
    const int rc = EditProgram(command.options);
    pc::StopMachine();
    return rc;
  } catch (const std::exception& e) {
    EndAfterError();
    Report("", e.what());
  } catch (...) {
    EndAfterError();
    Report("", "unexpected error");
  }
  return 1;
}
