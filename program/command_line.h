// The command line:
//
//   oska [/R n]                  the dialogue asks for the deck and the report
//   oska [/R n] DECK [REPORT]    no dialogue: the report to REPORT, or to
//                                standard output when it is omitted or "-"
//   oska --help | -h             the usage text
//   oska --version               the version
//
// Options may stand anywhere before "--"; every argument after it is a
// name. An argument is an option when it begins with "-" and is more than
// "-", or when it begins with "/" and holds no other "/" (so /tmp/DECK.DAT
// is a name; a deck at the root is named //DECK.DAT or after "--"). /R in
// either case takes its number in the same argument or, when nothing
// follows the letter there, in the next one.
#ifndef OSKA_COMMAND_LINE_H_
#define OSKA_COMMAND_LINE_H_

#include <string>
#include <vector>

namespace oska {

struct CommandLine {
  enum class Action {
    kRun,      // the dialogue (no deck) or a run of the deck named
    kHelp,     // an informative option ends the reading: the first one wins
    kVersion,
    kRefused,  // `refusal` says why; the program ends with exit status 2
  };
  Action action = Action::kRun;
  // Each /R option with its number, as the record-length reader takes it
  // ("/R 2000"), in order. Its errors (3070, 3088) are the run's, reported
  // once the command line has been accepted.
  std::vector<std::string> record_lengths;
  const char* deck = nullptr;    // null: the dialogue
  const char* report = nullptr;  // null: standard output
  // For kRefused: the line for standard error, "oska: ARG: reason", without
  // its line end.
  std::string refusal;
};

// Reads the arguments argv[1..argc-1] (pointers into argv are kept). The
// first problem met, in the order of the arguments, is the refusal: an
// unknown option, "-" as the deck, a third name.
CommandLine ReadCommandLine(int argc, const char* const* argv);

}  // namespace oska

#endif  // OSKA_COMMAND_LINE_H_
