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
// Lines beginning with # are comments. The file is written under a
// temporary name and renamed when whole.
#include <string>

#include "format/deck_errors.h"
#include "oska/dialogue.h"
#include "runtime/errors.h"
#include "runtime/runtime.h"
#include "system/env.h"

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

bool WriteWhole(oska::sys::Env& env, const std::string& path, const std::string& text) {
  const std::string temp = path + ".tmp";
  env.RemoveFile(temp.c_str());  // left by a run that was stopped
  oska::sys::Opened opened = env.OpenFile(temp.c_str(), oska::sys::Open::kCreateNew);
  if (opened.error != oska::sys::OpenError::kNone) return false;
  long n = static_cast<long>(text.size());
  bool written = env.Write(opened.fd, text.data(), n) == n;
  env.CloseFile(opened.fd);
  if (written && env.RenameFile(temp.c_str(), path.c_str())) return true;
  env.RemoveFile(temp.c_str());
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  oska::sys::Env& env = oska::sys::Env::Default();
  if (argc != 2) {
    static constexpr char kUsage[] = "usage: oska_tables FILE\n";
    env.Write(oska::sys::kStderr, kUsage, sizeof kUsage - 1);
    return 2;
  }
  if (!WriteWhole(env, argv[1], Tables())) {
    std::string message = std::string("oska_tables: cannot write ") + argv[1] + "\n";
    env.Write(oska::sys::kStderr, message.data(), static_cast<long>(message.size()));
    return 1;
  }
  return 0;
}
