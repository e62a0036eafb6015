// Reading velm's command line with getopt_long. Non-options are handed back
// in their places (the leading '-' of the option string), so that +LINE is
// told from the file name and everything after "--" is a file name.
#include "shell/options.h"

#include <getopt.h>

#include <array>
#include <charconv>
#include <limits>

#ifndef VELM_VERSION
#define VELM_VERSION "1.0"
#endif

namespace {

enum LongOnly : int { DosOption = 256, MemoryOption };

constexpr std::array<option, 6> LongOptions{{
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"mouse", no_argument, nullptr, 'm'},
    {"dos", no_argument, nullptr, DosOption},
    {"memory", required_argument, nullptr, MemoryOption},
    {nullptr, 0, nullptr, 0},
}};

// "-" returns non-options in order as option 1; ":" reports a missing
// argument apart from an unknown option.
constexpr char ShortOptions[] = "-:hVm";

std::string Quoted(std::string_view text) {
  std::string quoted;
  quoted.reserve(text.size() + 2);
  quoted += '\'';
  quoted += text;
  quoted += '\'';
  return quoted;
}

// The long options that `name` (without "--" and "=value") abbreviates.
std::vector<const option*> LongMatches(std::string_view name) {
  std::vector<const option*> found;
  for (const option& o : LongOptions) {
    if (o.name == nullptr) break;
    const std::string_view full = o.name;
    if (full == name) return {&o};
    if (full.starts_with(name)) found.push_back(&o);
  }
  return found;
}

// Says what was wrong with the option getopt_long refused; `arg` is the
// argument it stood in.
std::string WhyRefused(std::string_view arg, int shortOption) {
  if (arg.starts_with("--")) {
    std::string_view name = arg.substr(2);
    const bool valued = name.find('=') != std::string_view::npos;
    name = name.substr(0, name.find('='));
    const auto matches = LongMatches(name);
    if (matches.size() > 1) return "ambiguous option " + Quoted(arg);
    if (matches.size() == 1 && valued && matches[0]->has_arg == no_argument) {
      return "option " + Quoted(std::string("--") + matches[0]->name) + " takes no value";
    }
    return "unknown option " + Quoted(arg);
  }
  return "unknown option " + Quoted(std::string("-") + static_cast<char>(shortOption));
}

std::string MissingArgument(std::string_view arg, int shortOption) {
  if (shortOption == MemoryOption || arg.starts_with("--")) {
    return "option '--memory' needs a SIZE";
  }
  return "option " + Quoted(std::string("-") + static_cast<char>(shortOption)) + " needs a value";
}

// +N with N a positive decimal number; a number beyond the largest line
// number means the last line, as any number past the end does.
std::optional<std::int32_t> ParseStartLine(std::string_view arg) {
  const std::string_view digits = arg.substr(1);
  if (digits.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (const char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<std::uint64_t>(value * 10 + static_cast<unsigned>(c - '0'),
                                    std::numeric_limits<std::int32_t>::max());
  }
  if (value == 0) return std::nullopt;
  return static_cast<std::int32_t>(value);
}

CommandLine Refuse(std::string error) {
  return CommandLine{.action = CommandAction::Error, .options = {}, .error = std::move(error)};
}

}  // namespace

std::optional<std::size_t> ParseMemorySize(std::string_view text) {
  std::uint64_t number = 0;
  const char* const first = text.data();
  const char* const last = first + text.size();
  // from_chars takes neither a sign nor blanks: only digits start a SIZE.
  const auto [end, error] = std::from_chars(first, last, number);
  if (error != std::errc() || end == first || number == 0) return std::nullopt;
  const std::string_view suffix(end, static_cast<std::size_t>(last - end));
  unsigned shift = 0;
  if (!suffix.empty()) {
    switch (suffix[0]) {
      case 'K': case 'k': shift = 10; break;
      case 'M': case 'm': shift = 20; break;
      case 'G': case 'g': shift = 30; break;
      default: return std::nullopt;
    }
    const std::string_view rest = suffix.substr(1);
    if (!rest.empty() && rest != "iB") return std::nullopt;
  }
  if (number > (std::numeric_limits<std::size_t>::max() >> shift)) return std::nullopt;
  return static_cast<std::size_t>(number << shift);
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
  if (args.size() < 2) return CommandLine{};
  // getopt_long wants writable C strings; these copies live for the parse.
  std::vector<std::string> copies(args);
  std::vector<char*> argv;
  for (std::string& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const int argc = static_cast<int>(copies.size());

  CommandLine result{.action = CommandAction::Edit, .options = {}, .error = {}};
  Options& options = result.options;
  std::vector<std::string> files;
  bool lineGiven = false;

  optind = 0;  // a fresh scan (also resets getopt's own state)
  opterr = 0;  // the messages are ours
  for (;;) {
    const int previous = optind == 0 ? 1 : optind;
    const int c = getopt_long(argc, argv.data(), ShortOptions, LongOptions.data(), nullptr);
    if (c == -1) break;
    // The argument getopt_long just looked at (a short option cluster may
    // not have moved optind on yet).
    const std::string_view arg = args[static_cast<std::size_t>(
        optind > previous ? optind - 1 : previous)];
    switch (c) {
      case 1:
        if (optarg[0] == '+') {
          const auto line = ParseStartLine(optarg);
          if (!line) return Refuse("invalid line number " + Quoted(optarg));
          if (lineGiven) return Refuse("more than one +LINE");
          lineGiven = true;
          options.startLine = *line;
        } else {
          files.emplace_back(optarg);
        }
        break;
      case 'h':
        return CommandLine{.action = CommandAction::Help, .options = {}, .error = {}};
      case 'V':
        return CommandLine{.action = CommandAction::Version, .options = {}, .error = {}};
      case 'm':
        options.mouse = true;
        break;
      case DosOption:
        options.dos = true;
        break;
      case MemoryOption: {
        const auto size = ParseMemorySize(optarg);
        if (!size) return Refuse("invalid memory size " + Quoted(optarg));
        options.memoryBudget = size;
        break;
      }
      case ':':
        return Refuse(MissingArgument(arg, optopt));
      default:
        return Refuse(WhyRefused(arg, optopt));
    }
  }
  for (int i = optind; i < argc; ++i) files.push_back(args[static_cast<std::size_t>(i)]);

  if (files.empty()) return Refuse("no file to edit");
  if (files.size() > 1) {
    return Refuse("only one file can be edited, not " + Quoted(files[0]) + " and " +
                  Quoted(files[1]) + (files.size() > 2 ? " and more" : ""));
  }
  if (files[0].empty()) return Refuse("empty file name");
  options.fileName = files[0];
  return result;
}

std::string HelpText() {
  return "Usage: velm [OPTIONS] [+LINE] FILE\n"
         "Edit FILE in a PC text screen; a file that does not exist is created by\n"
         "the first save.\n"
         "\n"
         "  +LINE          start with the cursor on line LINE (the last line when\n"
         "                 the text is shorter)\n"
         "  -m, --mouse    use the mouse: the left button acts as Enter, the right\n"
         "                 as Esc, the middle as F1, movement as the cursor keys\n"
         "                 (the terminal's own selection then needs Shift)\n"
         "      --dos      edit FILE as a DOS text (CR LF line ends, code page 437),\n"
         "                 whatever the file holds\n"
         "      --memory SIZE\n"
         "                 let the text take at most SIZE bytes; SIZE may end in\n"
         "                 K, M or G (multiples of 1024), as in 64M (default:\n"
         "                 three quarters of the memory, at most 64G)\n"
         "  -h, --help     show this help and exit\n"
         "  -V, --version  show the version and exit\n"
         "  --             end of the options: the next argument is the file\n"
         "\n"
         "Without -m the terminal's selection, copy, paste and wheel work as usual.\n"
         "See velm(1) for the keys.\n";
}

std::string VersionText() { return "velm " VELM_VERSION "\n"; }

std::string UsageHint() { return "Try 'velm --help' for more information.\n"; }
