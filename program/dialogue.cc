// The start-up dialogue (unit PCOSKA in the error reports): the screen
// cleared, the banner, the names of the deck and the report asked until both
// are accepted, the units connected, the report heading written.
// ReadRunTime (unit SYSTIME) gives the run date and time. The start from the
// command line (StartWithNames) is the same unit: the names given, checked
// as the dialogue checks them, the units connected, the heading written.
#include "program/dialogue.h"

#include <limits.h>

#include <string>

#include "format/report_format.h"
#include "program/connect.h"
#include "program/devices.h"
#include "program/names.h"
#include "program/screens.h"
#include "runtime/errors.h"
#include "runtime/lines.h"
#include "runtime/record.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/state.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

// Statement numbers of the dialogue, printed by run-time error reports (the
// screens' are in screens.cc).
constexpr int kWriteDate = 7;  // in SYSTIME
constexpr int kWriteTime = 8;
constexpr int kCallSystime = 18;  // PCOSKA: the call of ReadRunTime (a call site)
constexpr int kPromptIn = 22;
constexpr int kReadIn = 23;
constexpr int kPromptOut = 28;
constexpr int kReadOut = 29;
constexpr int kOpenDeck = 36;      // 2015 when the deck has gone, 3014 when being written
constexpr int kOpenReport = 37;    // 3012 when the report is an input, 3014 when another
                                   // run reads or writes it
constexpr int kWriteHeading = 39;  // 3012 when the report cannot be opened

// A typed name is read whole, as long as a line can be (the maximum record
// length at its largest); it names a file only when the system can take
// it, its final NUL counted: 4095 characters at most. A longer name names
// no file.
constexpr int kNameWidth = kMaxRecordLimit;
constexpr int kPathMax = PATH_MAX;
constexpr float VERSION = 1.0f;
static_assert(sizeof RunState::typed_deck == kNameWidth && sizeof RunState::typed_report == kNameWidth);

constexpr Item kDate[] = {Int(2, 2), Lit("/"), Int(2, 2), Lit("/"), Int(4), Blank(6)};
constexpr Item kTime[] = {Int(2, 2), Lit(":"), Int(2, 2), Lit(":"), Int(2, 2),
                          Lit("."),  Int(2, 2), Blank(5)};

// What the dialogue learns: the run date and time, the two names as typed
// without their trailing blanks, and the names as the system takes them.
struct Answers {
  char RDATE[kStampWidth];
  char RTIME[kStampWidth];
  std::string_view infile;
  std::string_view outfile;
  char in_path[kPathMax];
  char out_path[kPathMax];
};

// Reads a name into `name` (the session's, whole); returns it without its
// trailing blanks.
std::string_view ReadName(char (&name)[kNameWidth], int stmt) {
  const long n = ReadLineText(Unit5(), name, stmt);
  if (n < 0) IoError(stmt, errors::kEndOfInput);
  std::string_view typed(name, static_cast<size_t>(n));
  size_t end = typed.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : typed.substr(0, end + 1);
}

// The output would be the deck itself: the same name, or another name of
// the same file. Devices and the console never are.
bool OutputIsDeck(Answers& a) {
  if (a.infile == a.outfile) return true;
  // Standard error on the deck (2>> DECK) would take the run-time error
  // reports into it, to be read back as its cards.
  if (System().SameOpenFile(sys::kStderr, a.in_path)) return true;
  if (a.outfile.empty() || !FileName(a.outfile, a.out_path)) return false;
  const char* node;
  return FindDevice(a.out_path, &node) == Device::kNone && System().SameFile(a.in_path, a.out_path);
}

// What the error report of a line of piped names that fails for its LF
// line ends adds (the deck's hint is made when it is connected).
constexpr std::string_view kNamesLfHint =
    "The line holds an LF with no CR before it: piped names need CR LF\n"
    "printf 'DECK\\r\\nREPORT\\r\\n' | oska, or name them: oska DECK REPORT";

// Unit 5 on the deck. A deck that has gone is 2015 at once; one that the
// system refuses to open is 3012 at its first read; one that another run is
// writing is 3014, before a byte of it is read.
void ConnectDeck(const Answers& a) {
  DeckOpened d = OpenDeck(a.in_path);
  if (d.opened.error == sys::OpenError::kNoSuchFile) IoError(kOpenDeck, errors::kFileGone);
  if (d.in_use) IoError(kOpenDeck, errors::kInUse);
  if (d.opened.error == sys::OpenError::kNone) {
    ConnectOpenDeck(a.in_path);
  } else {
    RefuseUnit5(errors::kCannotOpen);
  }
}

void WriteHeading(const Answers& a) {
  Write(kUnitOut, kWriteHeading, kHeading,
        {Value(VERSION), Value(std::string_view(a.RDATE, kStampWidth)),
         Value(std::string_view(a.RTIME, kStampWidth))});
}

// Unit 6 on the report at `path` (connect.h); a heading that cannot be
// built fails first, before a file is opened.
Connection ConnectReport(const Answers& a, const char* path, Device device, const char* node,
                         const char* deck_path, bool names_piped) {
  if (device == Device::kNone) {
    ConnectUnit6(&State().discard);
    WriteHeading(a);
    ConnectUnit6(nullptr);
  }
  return ConnectReportAt(path, device, node, deck_path, names_piped);
}

// Unit 6 on the report named in the dialogue. An all-blank name leaves it
// on standard output.
Connected ConnectReport(Answers& a) {
  if (a.outfile.empty()) return Connected::kYes;
  if (!FileName(a.outfile, a.out_path)) return Connected::kCannotOpen;
  const char* node = nullptr;
  Device device = FindDevice(a.out_path, &node);
  return ConnectReport(a, a.out_path, device, node, a.in_path, true).outcome;
}

// A name of the command line refused: "oska: <name><reason>" and the
// system's text for `code`, if any, on standard error; exit status 2.
// Nothing has been created or emptied, and unit 6 has had no record, so
// no line end is due.
// The line goes to standard error, or to `fd` when the refusal is that
// standard error is the deck (-1: to no stream, when standard output is the
// deck too).
[[noreturn]] void Refuse(std::string_view name, std::string_view reason, int code = 0, int fd = sys::kStderr) {
  std::string line = "oska: ";
  line.append(name).append(reason);
  if (code != 0) line.append(": ").append(System().DescribeError(code));
  line += '\n';
  if (fd >= 0) System().Write(fd, line.data(), static_cast<long>(line.size()));
  Stop(kExitUsage);
}

}  // namespace

void FormatRunTime(const sys::LocalTime& t, std::span<char, 16> date, std::span<char, 16> time) {
  WriteText(date, kWriteDate, kDate, {Value(t.month), Value(t.day), Value(t.year)});
  WriteText(time, kWriteTime, kTime,
            {Value(t.hour), Value(t.minute), Value(t.second), Value(t.hundredth)});
}

void ReadRunTime(std::span<char, 16> date, std::span<char, 16> time) {
  FormatRunTime(System().Now(), date, time);
}

void RunDialogue() {
  Answers a{};
  {
    UnitScope unit("SYSTIME", kCallSystime);
    ReadRunTime(a.RDATE, a.RTIME);
  }
  // A terminal's Enter sends LF alone; piped input keeps the CR LF rule.
  sys::Stream& keyboard = Keyboard();
  ConnectUnit5(&keyboard, System().IsTerminal(keyboard.Fd()), kNamesLfHint);
  for (;;) {
    ShowBanner();

    Write(kUnitOut, kPromptIn, kPromptInput, Values());
    a.infile = ReadName(State().typed_deck, kReadIn);
    FileName(a.infile, a.in_path);
    if (!System().IsRegularFile(a.in_path)) {
      AlertMissing();
      continue;
    }

    Write(kUnitOut, kPromptOut, kPromptOutput, Values());
    a.outfile = ReadName(State().typed_report, kReadOut);
    if (OutputIsDeck(a)) {
      AlertEqual();
      continue;
    }
    break;
  }

  ConnectUnit5(nullptr);
  ConnectUnit6(nullptr);  // ends the console's pending line
  ConnectDeck(a);
  switch (ConnectReport(a)) {
    case Connected::kYes: break;
    case Connected::kCannotOpen: IoError(kWriteHeading, errors::kCannotOpen);
    case Connected::kIsInput: IoError(kOpenReport, errors::kCannotOpen);
    case Connected::kInUse: IoError(kOpenReport, errors::kInUse);
  }
  WriteHeading(a);
}

void StartWithNames(const char* deck_name, const char* report_name) {
  Answers a{};
  {
    UnitScope unit("SYSTIME", kCallSystime);
    ReadRunTime(a.RDATE, a.RTIME);
  }
  // The deck: an existing regular file, open before the report is looked at.
  sys::Env& system = System();
  if (!system.IsRegularFile(deck_name)) {
    Refuse(deck_name, system.PathExists(deck_name) ? ": not a regular file" : ": no such file");
  }
  DeckOpened d = OpenDeck(deck_name);
  if (d.in_use) Refuse(deck_name, ": another run is writing it as its report");
  if (d.opened.error == sys::OpenError::kNoSuchFile) Refuse(deck_name, ": no such file");
  if (d.opened.error != sys::OpenError::kNone) Refuse(deck_name, ": cannot open", d.opened.code);
  ConnectOpenDeck(deck_name);

  // The report: standard output, a device, or a file.
  const char* node = nullptr;
  const Device device = report_name == nullptr ? Device::kConsole : FindDevice(report_name, &node);
  const bool stdout_is_deck = system.SameOpenFile(sys::kStdout, DeckFd());
  // Run-time errors go to standard error: on the deck, they would be
  // appended to it and read back as its cards. The refusal itself goes to
  // standard output, unless that is the deck too.
  if (system.SameOpenFile(sys::kStderr, DeckFd())) {
    Refuse("standard error", " is the deck", 0, stdout_is_deck ? -1 : sys::kStdout);
  }
  if (device == Device::kConsole && stdout_is_deck) {
    Refuse("standard output", " is the deck");
  }
  if (device == Device::kNone && system.SameFile(deck_name, report_name)) {
    Refuse(report_name, " is the deck");
  }
  if (report_name != nullptr) {
    Connection c = ConnectReport(a, report_name, device, node, deck_name, false);
    switch (c.outcome) {
      case Connected::kYes: break;
      case Connected::kCannotOpen:
        if (device == Device::kNone) Refuse(report_name, ": cannot create", c.code);
        Refuse(report_name, std::string(": cannot open ") + node, c.code);
      case Connected::kIsInput: Refuse(report_name, " is the deck");
      case Connected::kInUse: Refuse(report_name, ": another run is reading or writing it");
    }
  }
  WriteHeading(a);
}

}  // namespace oska

