// oska_tables: the program's own tables as a file, for the tests that hold
// the message file and the manual page to them. The build runs it:
//
//   oska_tables FILE
//
// FILE gets one tab-separated line per entry, its kind first:
//   error          NUMBER          every run-time error number
//   exit           STATUS          every exit status
//   deck-error     STMT  TEXT      every deck-error record, its texts joined
//   system-variable NAME           the variables that never stand for a name
//   system-prefix  PREFIX          the beginnings that make a name one
// Lines beginning with # are comments. The file is written whole or not at
// all (system/output_file.h).
#include <string>

#include "format/deck_errors.h"
#include "program/names.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "system/env.h"
#include "system/output_file.h"

namespace {

std::string Tables() {
  std::string text = "# The program's tables, written by oska_tables.\n";
  for (int number : oska::errors::kAll) text += "error\t" + std::to_string(number) + "\n";
  for (int status : oska::kAllExits) text += "exit\t" + std::to_string(status) + "\n";
  for (oska::Refusal refusal : oska::AllRefusals()) {
    const oska::DeckErrorRecord& record = oska::DeckErrorOf(refusal);
    text += "deck-error\t" + std::to_string(record.stmt) + "\t" + std::string(record.line) + "\n";
  }
  for (std::string_view name : oska::SystemVariables()) {
    text += "system-variable\t" + std::string(name) + "\n";
  }
  for (std::string_view prefix : oska::SystemVariablePrefixes()) {
    text += "system-prefix\t" + std::string(prefix) + "\n";
  }
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  oska::sys::Env& env = oska::sys::Env::Default();
  if (argc != 2) {
    static constexpr char kUsage[] = "usage: oska_tables FILE\n";
    env.Write(oska::sys::kStderr, kUsage, sizeof kUsage - 1);
    return 2;
  }
  oska::sys::OutputFiles::CatchStops(env);  // a stopped build leaves no temporary file
  if (!oska::sys::WriteWholeFile(env, argv[1], Tables())) {
    std::string message = std::string("oska_tables: cannot write ") + argv[1] + "\n";
    env.Write(oska::sys::kStderr, message.data(), static_cast<long>(message.size()));
    return 1;
  }
  return 0;
}
