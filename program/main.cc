// OSKA: e, b and d of the rainfall intensity-duration equation from a deck
// of cards, and the table of intensities for 1 to 60 minutes.
#include <string>

#include "program/command_line.h"
#include "program/driver.h"
#include "program/usage.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/state.h"
#include "system/env.h"

int main(int argc, char** argv) {
  const oska::CommandLine line = oska::ReadCommandLine(argc, argv);
  // Text that cannot be written (a closed pipe) fails with the status of a
  // failed write, not by a signal.
  if (line.action != oska::CommandLine::Action::kRun) oska::System().IgnoreWriteSignals();
  switch (line.action) {
    case oska::CommandLine::Action::kHelp: return oska::PrintInfo(oska::Info::kHelp);
    case oska::CommandLine::Action::kVersion: return oska::PrintInfo(oska::Info::kVersion);
    case oska::CommandLine::Action::kRefused: {
      const std::string text = line.refusal + "\n";
      oska::System().Write(oska::sys::kStderr, text.data(), static_cast<long>(text.size()));
      return oska::kExitUsage;
    }
    case oska::CommandLine::Action::kRun: break;
  }
  oska::Session session;
  // The program ends wherever its end is decided, without unwinding.
  oska::SetProgramEnd([](int status) { oska::System().ExitNow(status); });
  oska::System().InstallSignals(oska::OnBreak);
  for (const std::string& option : line.record_lengths) oska::SetMaxRecordFromCommand(option);
  oska::RunProgram(line.deck, line.report);
}
