/*
 * Reads the arguments once from left to right and ends at the first that asks for help or the
 * version, or that it must refuse: `--bad --help` gives the refusal. Record lengths are kept in
 * the order given; of the names, the first is the deck and the second the report.
 */
#include "program/command_line.h"

#include <string_view>

namespace oska {
namespace {

constexpr std::string_view kSeeHelp = " (see oska --help)";

// A second slash makes a path: "/tmp/deck" is a name, but "/deck" counts as an option unless it
// comes after "--". A lone "-" or "/" is no option.
bool IsOption(std::string_view arg) {
  if (arg.size() > 1 && arg[0] == '-') return true;
  return arg.size() > 1 && arg[0] == '/' && arg.find('/', 1) == std::string_view::npos;
}

bool IsRecordLength(std::string_view arg) {
  return arg.size() >= 2 && arg[0] == '/' && (arg[1] == 'R' || arg[1] == 'r');
}

// Nothing but blanks after "/R": the number is in the next argument.
bool NumberFollows(std::string_view arg) {
  return arg.find_first_not_of(' ', 2) == std::string_view::npos;
}

CommandLine Refuse(CommandLine line, std::string_view arg, std::string_view reason) {
  line.action = CommandLine::Action::kRefused;
  line.refusal = "oska: ";
  line.refusal += arg;
  line.refusal += ": ";
  line.refusal += reason;
  line.refusal += kSeeHelp;
  return line;
}

}  // namespace

CommandLine ReadCommandLine(int argc, const char* const* argv) {
  CommandLine line;
  bool options = true;
  int names = 0;
  for (int k = 1; k < argc; ++k) {
    const std::string_view arg = argv[k];
    if (options && arg == "--") {
      options = false;
    } else if (options && (arg == "--help" || arg == "-h" || arg == "--version")) {
      line.action = arg == "--version" ? CommandLine::Action::kVersion : CommandLine::Action::kHelp;
      return line;
    } else if (options && IsOption(arg) && IsRecordLength(arg)) {
      std::string option(arg);
      // "/R" and "80" as two arguments join into "/R 80". The next argument is taken whatever it
      // holds, even "--"; a last "/R" is kept without a number.
      if (NumberFollows(arg) && k + 1 < argc) {
        option += ' ';
        option += argv[++k];
      }
      line.record_lengths.push_back(std::move(option));
    } else if (options && IsOption(arg)) {
      return Refuse(std::move(line), arg, "unknown option");
    } else if (names == 0) {
      if (arg == "-") {
        return Refuse(std::move(line), arg,
                      "the deck is read from a file, not from standard input");
      }
      line.deck = argv[k];
      ++names;
    } else if (names == 1) {
      line.report = arg == "-" ? nullptr : argv[k];
      ++names;
    } else {
      return Refuse(std::move(line), arg, "one deck and one report at most");
    }
  }
  return line;
}

}  // namespace oska
