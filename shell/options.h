// The command line of velm: what the user asked for, as one record that
// reaches the editor through EditProgram. A new option is a new field here,
// a row in the option table of options.cpp and a line in the help text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct Options {
  std::string fileName{};
  // +N: the line the cursor starts on (the last line when the text is
  // shorter).
  std::int32_t startLine = 1;
  // -m, --mouse: the emulated mouse driver, with the terminal's mouse
  // reports switched on. Without it the terminal keeps its own selection.
  bool mouse = false;
  // --dos: the file is a DOS text (CR LF line ends, code page 437).
  bool dos = false;
  // --memory SIZE: the bytes the text may take; none given, the default.
  std::optional<std::size_t> memoryBudget{};
};

// What the command line asks the program to do.
enum class CommandAction {
  Usage,    // no argument at all: the classic usage, exit 0
  Help,     // -h, --help: the help text on standard output, exit 0
  Version,  // -V, --version: name and version on standard output, exit 0
  Edit,     // edit options.fileName
  Error,    // a usage error: `error` on standard error with the hint, exit 2
};

struct CommandLine {
  CommandAction action = CommandAction::Usage;
  Options options;
  std::string error;  // one line, without the program name or line end
};

// Reads argv (argv[0] is the program's name) with getopt_long.
CommandLine ParseCommandLine(const std::vector<std::string>& args);

// A SIZE of --memory: a positive decimal number of bytes, optionally with
// K, M or G (also written KiB, MiB, GiB) for multiples of 1024. Empty on
// anything else, zero and what does not fit included.
std::optional<std::size_t> ParseMemorySize(std::string_view text);

// The texts the program prints for the actions above.
std::string HelpText();
std::string VersionText();
std::string UsageHint();  // the line that follows an error

// Exit status of a usage error.
constexpr int UsageErrorStatus = 2;
