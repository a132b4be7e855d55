/*
 * Checks ReadCommandLine against a table of argument lists, comparing every field of the result.
 * ReadArgs builds an argv from a row and copies what comes back into strings, while Unknown spells
 * the refusal shared by the rows with an unknown option. A row also states what had been collected
 * when the reading ended, so a help or refused row may still expect a deck, a report or a record
 * length.
 */
#include "program/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace oska {
namespace {

using Action = CommandLine::Action;

// The command line `args` read; "" for a null name.
struct Read {
  Action action;
  std::vector<std::string> record_lengths;
  // A null pointer and an empty name both become "" here, so the rows {} and {"", ""} expect the
  // same strings.
  std::string deck, report, refusal;
};

// `args` is held by value and outlives `line`, which keeps pointers into its strings; the names
// are copied out before either goes.
Read ReadArgs(std::vector<std::string> args) {
  // The reading starts at argv[1], so a program name must fill slot 0: an empty row gives an argc
  // of 1. No null follows the last pointer.
  std::vector<const char*> argv = {"oska"};
  for (const std::string& a : args) argv.push_back(a.c_str());
  CommandLine line = ReadCommandLine(static_cast<int>(argv.size()), argv.data());
  return {line.action, line.record_lengths, line.deck ? line.deck : "",
          line.report ? line.report : "", line.refusal};
}

// The argument is repeated as typed: "--help=1" gives "oska: --help=1: unknown option (see oska
// --help)".
std::string Unknown(const std::string& arg) {
  return "oska: " + arg + ": unknown option (see oska --help)";
}

TEST(CommandLine, Reads) {
  struct Case {
    std::vector<std::string> args;
    Action action;
    // A number taken from the next argument is joined by one blank, "/R" and "100" giving "/R
    // 100"; one in the same argument stays as typed, like "/r100".
    std::vector<std::string> record_lengths;
    // Names taken before a refusal stay: for A, B, C, D the deck is A, the report B, and the
    // refusal names C, the first name too many.
    std::string deck, report, refusal;
  } cases[] = {
      // The dialogue, with and without the record length.
      {{}, Action::kRun, {}, "", "", ""},
      {{"/R", "100"}, Action::kRun, {"/R 100"}, "", "", ""},
      {{"/r100"}, Action::kRun, {"/r100"}, "", "", ""},
      {{"/R 100"}, Action::kRun, {"/R 100"}, "", "", ""},
      {{"/R", "100x"}, Action::kRun, {"/R 100x"}, "", "", ""},
      // /R alone takes the next argument, whatever it is: its errors stay
      // those of the record length.
      {{"/R"}, Action::kRun, {"/R"}, "", "", ""},
      {{"/R", "-5"}, Action::kRun, {"/R -5"}, "", "", ""},
      {{"/R", "DECK.DAT"}, Action::kRun, {"/R DECK.DAT"}, "", "", ""},
      {{"/R", "--help"}, Action::kRun, {"/R --help"}, "", "", ""},
      {{"/RAIN"}, Action::kRun, {"/RAIN"}, "", "", ""},
      {{"/R", "0", "/R", "80"}, Action::kRun, {"/R 0", "/R 80"}, "", "", ""},
      // Names.
      {{"DECK.DAT"}, Action::kRun, {}, "DECK.DAT", "", ""},
      {{"DECK.DAT", "-"}, Action::kRun, {}, "DECK.DAT", "", ""},
      {{"DECK.DAT", "OUT.TXT"}, Action::kRun, {}, "DECK.DAT", "OUT.TXT", ""},
      {{"/R", "2000", "DECK.DAT", "OUT.TXT"}, Action::kRun, {"/R 2000"}, "DECK.DAT", "OUT.TXT", ""},
      {{"DECK.DAT", "/R", "2000", "OUT.TXT"}, Action::kRun, {"/R 2000"}, "DECK.DAT", "OUT.TXT", ""},
      {{"DECK.DAT", "OUT.TXT", "/r2000"}, Action::kRun, {"/r2000"}, "DECK.DAT", "OUT.TXT", ""},
      {{"/root/DECK.DAT", "/Reports/r.txt"}, Action::kRun, {}, "/root/DECK.DAT", "/Reports/r.txt",
       ""},
      {{"//DECK.DAT", "/"}, Action::kRun, {}, "//DECK.DAT", "/", ""},
      {{"", ""}, Action::kRun, {}, "", "", ""},
      {{"DECK.DAT", "CON"}, Action::kRun, {}, "DECK.DAT", "CON", ""},
      // After "--" every argument is a name.
      {{"--", "-x", "--help"}, Action::kRun, {}, "-x", "--help", ""},
      {{"--", "/X", "/R"}, Action::kRun, {}, "/X", "/R", ""},
      {{"DECK.DAT", "--", "-"}, Action::kRun, {}, "DECK.DAT", "", ""},
      // The informative options: the first one ends the reading.
      {{"--help"}, Action::kHelp, {}, "", "", ""},
      {{"-h"}, Action::kHelp, {}, "", "", ""},
      {{"--version"}, Action::kVersion, {}, "", "", ""},
      {{"--version", "--help"}, Action::kVersion, {}, "", "", ""},
      {{"DECK.DAT", "--help", "--bogus"}, Action::kHelp, {}, "DECK.DAT", "", ""},
      {{"/R", "100", "--help"}, Action::kHelp, {"/R 100"}, "", "", ""},
      // Refusals, the first problem in order.
      {{"-x"}, Action::kRefused, {}, "", "", Unknown("-x")},
      {{"--bogus"}, Action::kRefused, {}, "", "", Unknown("--bogus")},
      {{"/X"}, Action::kRefused, {}, "", "", Unknown("/X")},
      {{"/?"}, Action::kRefused, {}, "", "", Unknown("/?")},
      {{"/tmp"}, Action::kRefused, {}, "", "", Unknown("/tmp")},
      {{"--HELP"}, Action::kRefused, {}, "", "", Unknown("--HELP")},
      {{"--help=1"}, Action::kRefused, {}, "", "", Unknown("--help=1")},
      {{"-hx"}, Action::kRefused, {}, "", "", Unknown("-hx")},
      {{"--bogus", "--help"}, Action::kRefused, {}, "", "", Unknown("--bogus")},
      {{"DECK.DAT", "OUT.TXT", "-x"}, Action::kRefused, {}, "DECK.DAT", "OUT.TXT", Unknown("-x")},
      {{"/R", "0", "--bogus"}, Action::kRefused, {"/R 0"}, "", "", Unknown("--bogus")},
      {{"-"}, Action::kRefused, {}, "", "",
       "oska: -: the deck is read from a file, not from standard input (see oska --help)"},
      {{"A", "B", "C", "D"}, Action::kRefused, {}, "A", "B",
       "oska: C: one deck and one report at most (see oska --help)"},
  };
  for (const Case& c : cases) {
    // The brackets keep argument bounds visible: {"/R 100"} prints as [/R 100], {"/R", "100"} as
    // [/R][100].
    std::string label;
    for (const std::string& a : c.args) label += "[" + a + "]";
    Read got = ReadArgs(c.args);
    // EXPECT rather than ASSERT: a failing field does not hide the other fields or the later rows.
    EXPECT_EQ(got.action, c.action) << label;
    EXPECT_EQ(got.record_lengths, c.record_lengths) << label;
    EXPECT_EQ(got.deck, c.deck) << label;
    EXPECT_EQ(got.report, c.report) << label;
    EXPECT_EQ(got.refusal, c.refusal) << label;
  }
}

}  // namespace
}  // namespace oska
