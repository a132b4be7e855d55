// OSKA: e, b and d of the rainfall intensity-duration equation from a deck
// of cards, and the table of intensities for 1 to 60 minutes.
#include <cstring>

#include "oska/driver.h"
#include "oska/usage.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "system/platform.h"

namespace {

// The command tail as the program's arguments joined by blanks; only its
// beginning can hold the record-length option, so a fixed buffer serves.
char tail[4096];

std::string_view CommandTail(int argc, char** argv) {
  size_t len = 0;
  for (int k = 1; k < argc; ++k) {
    if (k > 1 && len < sizeof tail) tail[len++] = ' ';
    for (const char* p = argv[k]; *p != '\0' && len < sizeof tail; ++p) tail[len++] = *p;
  }
  return {tail, len};
}

}  // namespace

int main(int argc, char** argv) {
  if (oska::Info info = oska::InfoRequest(argc, argv); info != oska::Info::kNone) {
    return oska::PrintInfo(info);
  }
  // The program ends wherever its end is decided, without unwinding.
  oska::SetProgramEnd(oska::sys::ExitNow);
  oska::Session session;
  oska::sys::InstallSignals(oska::OnBreak);
  oska::SetMaxRecordFromCommand(CommandTail(argc, argv));
  oska::RunProgram();
}
