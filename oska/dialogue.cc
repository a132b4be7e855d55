// The start-up dialogue (unit PCOSKA in the error reports): the screen
// cleared, the banner, the names of the deck and the report asked until both
// are accepted, the units connected, the report heading written.
// ReadRunTime (unit SYSTIME) gives the run date and time. The start from the
// command line (StartWithNames) is the same unit: the names given, checked
// as the dialogue checks them, the units connected, the heading written.
#include "oska/dialogue.h"

#include <limits.h>

#include <algorithm>
#include <string>

#include "format/report_format.h"
#include "runtime/errors.h"
#include "runtime/lines.h"
#include "runtime/record.h"
#include "runtime/record_length.h"
#include "runtime/runtime.h"
#include "runtime/state.h"
#include "runtime/units.h"
#include "system/ascii.h"
#include "system/env.h"

namespace oska {
namespace {

// Statement numbers of the dialogue, printed by run-time error reports.
constexpr int kWriteDate = 7;  // in SYSTIME
constexpr int kWriteTime = 8;
constexpr int kCallSystime = 18;  // PCOSKA: the call of ReadRunTime (a call site)
constexpr int kClearScreen = 20;
constexpr int kWriteBanner = 21;
constexpr int kPromptIn = 22;
constexpr int kReadIn = 23;
constexpr int kAlertMissing = 25;
constexpr int kWriteMissing = 26;
constexpr int kPromptOut = 28;
constexpr int kReadOut = 29;
constexpr int kAlertEqual = 31;
constexpr int kWriteEqual = 32;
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

// The banner: a frame of code page 437 double lines around a left panel of
// 34 columns and a right panel of 26.
constexpr int kBannerWidth = 64;
constexpr int kLeftPanel = 34;
constexpr int kRightPanel = 26;
constexpr char kHorizontal = '\xCD';
constexpr char kVertical = '\xBA';

struct BannerText {
  char c[kBannerWidth];
};

constexpr BannerText Rule(char left, char middle, char right) {
  BannerText b{};
  for (char& ch : b.c) ch = kHorizontal;
  b.c[0] = left;
  b.c[1 + kLeftPanel] = middle;
  b.c[2 + kLeftPanel + kRightPanel] = right;
  b.c[kBannerWidth - 1] = ' ';
  return b;
}

// `left` fills its panel; `right` is centred in its own.
constexpr BannerText Panels(std::string_view left, std::string_view right) {
  if (left.size() != kLeftPanel || right.size() > kRightPanel) throw "panel text of the wrong width";
  BannerText b{};
  for (char& ch : b.c) ch = ' ';
  b.c[0] = b.c[1 + kLeftPanel] = b.c[2 + kLeftPanel + kRightPanel] = kVertical;
  for (size_t k = 0; k < left.size(); ++k) b.c[1 + k] = left[k];
  size_t at = 2 + kLeftPanel + (kRightPanel - right.size()) / 2;
  for (size_t k = 0; k < right.size(); ++k) b.c[at + k] = right[k];
  return b;
}

constexpr BannerText BANNER[11] = {
    Rule('\xC9', '\xCB', '\xBB'),
    Panels("             O S K A              ", "      Version: 1.00       "),
    Panels("  Rainfall Intensity - Duration   ", ""),
    Panels("            Equations             ", ""),
    Panels("                                  ", "Ridgeline Hydro Software"),
    Panels("  This program calculates the     ", "410 Culvert Lane"),
    Panels("  e, b, d coefficients for        ", "Suite 12"),
    Panels("  use in the DOVANE computer      ", "Millbrook, OR 97000"),
    Panels("  program. See OSKA.DAT for       ", ""),
    Panels("  input format specifications.    ", "(555) 014-2290"),
    Rule('\xC8', '\xCA', '\xBC'),
};

constexpr Item kClear[] = {Group(15), Slash(), End()};
constexpr Item kBanner[] = {Slash(),  Group(11), Blank(5), Text(kBannerWidth),
                            Slash(),  End(),     Slash(),  Slash()};
constexpr Item kAlert[] = {Blank(1), Lit("\a")};

constexpr Item kMissing[] = {
    Group(12), Blank(1), Slash(), End(), Slash(),
    Blank(29), Lit("::::::::::::::::::::::"), Slash(),
    Blank(29), Lit("::                  ::"), Slash(),
    Blank(29), Lit("::  FILE NOT FOUND  ::"), Slash(),
    Blank(29), Lit("::     RE-ENTER     ::"), Slash(),
    Blank(29), Lit("::                  ::"), Slash(),
    Blank(29), Lit("::::::::::::::::::::::"), Slash(),
    Group(6), Blank(1), Slash(), End(), Slash(),
};

constexpr Item kEqual[] = {
    Group(12), Blank(1), Slash(), End(), Slash(),
    Blank(29), Lit(":::::::::::::::::::"), Slash(),
    Blank(29), Lit("::               ::"), Slash(),
    Blank(29), Lit("::  INPUT FILE   ::"), Slash(),
    Blank(29), Lit("::    EQUALS     ::"), Slash(),
    Blank(29), Lit("::  OUTPUT FILE  ::"), Slash(),
    Blank(29), Lit("::               ::"), Slash(),
    Blank(29), Lit(":::::::::::::::::::"), Slash(),
    Group(6), Blank(1), Slash(), End(), Slash(),
};

constexpr Item kDate[] = {Int(2, 2), Lit("/"), Int(2, 2), Lit("/"), Int(4), Blank(6)};
constexpr Item kTime[] = {Int(2, 2), Lit(":"), Int(2, 2), Lit(":"), Int(2, 2),
                          Lit("."),  Int(2, 2), Blank(5)};

// The two names as typed, whole (only the typed characters are stored).
char INFILE[kNameWidth];
char OUTFILE[kNameWidth];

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

// Takes every byte and keeps none: the heading is written here first, so
// that a heading that cannot be built fails before the report is touched.
class Discard : public sys::Stream {
 public:
  long Read(char*, long) override { return -1; }
  long Put(const char*, long n) override { return n; }
};

// The deck and the report, which the units read and write until the
// program ends. While the names are read both units are on the console;
// unit 6 is left unconnected for it.
sys::FdStream deck;
sys::FdStream report;
Discard discard;

std::string_view Line(const BannerText& line) { return {line.c, kBannerWidth}; }

// Reads a name into `name`; returns it without its trailing blanks.
std::string_view ReadName(char (&name)[kNameWidth], int stmt) {
  const long n = ReadLineText(Unit5(), name, stmt);
  if (n < 0) IoError(stmt, errors::kEndOfInput);
  std::string_view typed(name, static_cast<size_t>(n));
  size_t end = typed.find_last_not_of(' ');
  return end == std::string_view::npos ? std::string_view() : typed.substr(0, end + 1);
}

void Message(int alert_stmt, int stmt, Layout frame) {
  Write(kUnitOut, alert_stmt, kAlert, Values());
  Write(kUnitOut, stmt, frame, Values());
  System().Pause();
}

// The output would be the deck itself: the same name, or another name of
// the same file. Devices and the console never are.
bool OutputIsDeck(Answers& a) {
  if (a.infile == a.outfile) return true;
  if (a.outfile.empty() || !FileName(a.outfile, a.out_path)) return false;
  const char* node;
  return FindDevice(a.out_path, &node) == Device::kNone && System().SameFile(a.in_path, a.out_path);
}

// What the error report of a line that fails for its LF line ends adds:
// for the names piped to the dialogue, and for the deck, whose conversion
// names it (built when it is connected).
constexpr std::string_view kNamesLfHint =
    "The line holds an LF with no CR before it: piped names need CR LF\n"
    "printf 'DECK\\r\\nREPORT\\r\\n' | oska, or name them: oska DECK REPORT";
std::string deck_lf_hint;

// `name` as a shell reads it back: bare when the shell takes every
// character of it literally, else in single quotes; "./" before a leading
// "-", so that no command takes it for an option.
std::string ShellWord(std::string_view name) {
  constexpr std::string_view kPlain =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789._-+/,:@%=";
  std::string word = !name.empty() && name[0] == '-' ? "./" : "";
  if (!name.empty() && name.find_first_not_of(kPlain) == std::string_view::npos) {
    return word.append(name);
  }
  word += '\'';
  for (char c : name) {
    if (c == '\'') {
      word += "'\\''";
    } else {
      word += c;
    }
  }
  return word += '\'';
}

// What opening the deck met: the system's answer, or the exclusive lock of
// another run that is writing it as its report.
struct DeckOpened {
  sys::Opened opened;
  bool in_use = false;
};

// Opens the deck at `path` for reading, into `deck`, under the shared lock,
// which it holds until the program ends, so that no other run takes it for
// its report. A deck that another run holds under the exclusive lock is
// that run's report, being written: it is closed again, unread.
DeckOpened OpenDeck(const char* path) {
  sys::Env& system = System();
  sys::Opened opened = system.OpenFile(path, sys::Open::kRead);
  if (opened.error == sys::OpenError::kNone && !system.LockFile(opened.fd, sys::Lock::kShared)) {
    system.CloseFile(opened.fd);
    return {{-1, sys::OpenError::kNone}, true};
  }
  deck = sys::FdStream(system, opened.fd);
  return {opened};
}

// Unit 5 on the open deck at `path`.
void ConnectOpenDeck(const char* path) {
  deck_lf_hint =
      "The line holds an LF with no CR before it: a deck needs CR LF\n"
      "Convert it: sed -i 's/$/\\r/' ";
  deck_lf_hint += ShellWord(path);
  ConnectUnit5(&deck, false, deck_lf_hint);
}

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

// True when the open output `fd` is a file the program reads: the deck at
// `deck_path` (whatever name, link or descriptor led to it), or standard
// input when the names are read from it and it is a file or a pipe.
bool OutputIsInput(const char* deck_path, int fd, bool names_piped) {
  const bool deck_open = deck.Fd() >= 0;
  sys::Env& system = System();
  if (deck_open ? system.SameOpenFile(fd, deck.Fd()) : system.SameOpenFile(fd, deck_path)) {
    return true;
  }
  const int in = Keyboard().Fd();
  return names_piped && system.IsFileOrPipe(in) && system.SameOpenFile(fd, in);
}

enum class Connected { kYes, kCannotOpen, kIsInput, kInUse };

// How connecting the report went; `code` is the system's error number when
// the file or device could not be opened (0 when it was something else).
struct Connection {
  Connected outcome;
  int code = 0;
};

// Unit 6 on the console (CON).
Connection ConnectConsole() {
  sys::ConsoleOut& console = Console();
  console.Setup();
  ConnectUnit6(&console);
  return {Connected::kYes};
}

// Unit 6 on the report at `path`: a file, or the device `node` found by
// FindDevice. A file is opened without being emptied; only once it is
// known not to be an input of the program, and its lock is held, is it
// emptied.
Connection ConnectReportAt(const Answers& a, const char* path, Device device, const char* node,
                           const char* deck_path, bool names_piped) {
  if (device == Device::kConsole) return ConnectConsole();
  if (device == Device::kNone) {
    // A heading that cannot be built fails here, before the file is opened.
    ConnectUnit6(&discard);
    WriteHeading(a);
    ConnectUnit6(nullptr);
  }
  const bool file = device == Device::kNone;
  sys::Env& system = System();
  sys::Opened opened =
      system.OpenFile(file ? path : node, file ? sys::Open::kCreate : sys::Open::kWrite);
  if (opened.error != sys::OpenError::kNone) return {Connected::kCannotOpen, opened.code};
  const int fd = opened.fd;
  Connected refused = Connected::kYes;
  if (OutputIsInput(deck_path, fd, names_piped)) {
    refused = Connected::kIsInput;
  } else if (!system.IsDevice(fd) && !system.LockFile(fd, sys::Lock::kExclusive)) {
    refused = Connected::kInUse;
  } else if (!system.EmptyFile(fd)) {
    refused = Connected::kCannotOpen;
  }
  if (refused != Connected::kYes) {
    system.CloseFile(fd);
    return {refused};
  }
  report = sys::FdStream(system, fd);
  ConnectUnit6(&report);
  return {Connected::kYes};
}

// Unit 6 on the report named in the dialogue. An all-blank name leaves it
// on standard output.
Connected ConnectReport(Answers& a) {
  if (a.outfile.empty()) return Connected::kYes;
  if (!FileName(a.outfile, a.out_path)) return Connected::kCannotOpen;
  const char* node = nullptr;
  Device device = FindDevice(a.out_path, &node);
  return ConnectReportAt(a, a.out_path, device, node, a.in_path, true).outcome;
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

// The variables that the system and the login session set for every
// program, whoever runs it: never aliases of a typed name, so that a typed
// `shell`, `mail` or `home` names a file of that name and not the shell,
// the mailbox or the home folder. A variable a user sets for the program
// (RAINDECK=decks/storm.dat) is none of them. The README and the manual
// page list the same names.
constexpr std::string_view kSystemVariables[] = {
    // Described for every program by POSIX.
    "HOME", "LANG", "LOGNAME", "PATH", "PWD", "SHELL", "TERM", "TMPDIR", "TZ", "USER",
    "COLUMNS", "LINES", "MSGVERBS", "NLSPATH", "DATEMSK",
    // Set by login shells and terminals.
    "OLDPWD", "SHLVL", "_", "MAIL", "MAILPATH", "HOSTNAME", "HOSTTYPE", "EDITOR", "VISUAL",
    "PAGER", "BROWSER", "DISPLAY", "WAYLAND_DISPLAY", "COLORTERM", "LS_COLORS", "XAUTHORITY",
};
// Every name that begins so (LC_ALL, LC_CTYPE, ... among them).
constexpr std::string_view kSystemPrefixes[] = {"XDG_", "SSH_", "SUDO_", "DBUS_", "LC_"};

}  // namespace

bool IsSystemVariable(std::string_view name) {
  for (std::string_view v : kSystemVariables) {
    if (EqualCaseless(name, v)) return true;
  }
  for (std::string_view p : kSystemPrefixes) {
    if (name.size() >= p.size() && EqualCaseless(name.substr(0, p.size()), p)) return true;
  }
  return false;
}

std::span<const std::string_view> SystemVariables() { return kSystemVariables; }
std::span<const std::string_view> SystemVariablePrefixes() { return kSystemPrefixes; }

void FormatRunTime(const sys::LocalTime& t, std::span<char, 16> date, std::span<char, 16> time) {
  WriteText(date, kWriteDate, kDate, {Value(t.month), Value(t.day), Value(t.year)});
  WriteText(time, kWriteTime, kTime,
            {Value(t.hour), Value(t.minute), Value(t.second), Value(t.hundredth)});
}

void ReadRunTime(std::span<char, 16> date, std::span<char, 16> time) {
  FormatRunTime(System().Now(), date, time);
}

bool FileName(std::string_view typed, std::span<char> path) {
  size_t end = typed.find_last_not_of(' ');
  std::string_view name = end == std::string_view::npos ? std::string_view() : typed.substr(0, end + 1);
  if (path.empty()) return false;
  // A NUL would end the name early for the system: such a name names no file.
  if (name.find('\0') != std::string_view::npos) {
    path[0] = '\0';
    return false;
  }
  const char* value = IsSystemVariable(name) ? nullptr : System().FindEnvCaseless(name);
  if (value != nullptr) {
    while (*value == ' ') ++value;
    name = value;
  }
  if (name.size() >= path.size()) {
    path[0] = '\0';
    return false;
  }
  std::copy(name.begin(), name.end(), path.begin());
  path[name.size()] = '\0';
  return true;
}

Device FindDevice(std::string_view name, const char** node) {
  static constexpr struct {
    std::string_view name;
    Device device;
    const char* node;
  } kDevices[] = {
      {"CON", Device::kConsole, nullptr},  {"NUL", Device::kNull, "/dev/null"},
      {"PRN", Device::kPrinter, "/dev/lp0"}, {"LPT1", Device::kPrinter, "/dev/lp0"},
      {"LPT2", Device::kPrinter, "/dev/lp1"}, {"LPT3", Device::kPrinter, "/dev/lp2"},
  };
  for (const auto& d : kDevices) {
    if (EqualCaseless(name, d.name)) {
      *node = d.node;
      return d.device;
    }
  }
  return Device::kNone;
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
    Write(kUnitOut, kClearScreen, kClear, Values());
    Value lines[11] = {
        Line(BANNER[0]), Line(BANNER[1]), Line(BANNER[2]), Line(BANNER[3]),
        Line(BANNER[4]), Line(BANNER[5]), Line(BANNER[6]), Line(BANNER[7]),
        Line(BANNER[8]), Line(BANNER[9]), Line(BANNER[10]),
    };
    Write(kUnitOut, kWriteBanner, kBanner, Values(lines));

    Write(kUnitOut, kPromptIn, kPromptInput, Values());
    a.infile = ReadName(INFILE, kReadIn);
    FileName(a.infile, a.in_path);
    if (!System().IsRegularFile(a.in_path)) {
      Message(kAlertMissing, kWriteMissing, kMissing);
      continue;
    }

    Write(kUnitOut, kPromptOut, kPromptOutput, Values());
    a.outfile = ReadName(OUTFILE, kReadOut);
    if (OutputIsDeck(a)) {
      Message(kAlertEqual, kWriteEqual, kEqual);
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
  const bool stdout_is_deck = system.SameOpenFile(sys::kStdout, deck.Fd());
  // Run-time errors go to standard error: on the deck, they would be
  // appended to it and read back as its cards. The refusal itself goes to
  // standard output, unless that is the deck too.
  if (system.SameOpenFile(sys::kStderr, deck.Fd())) {
    Refuse("standard error", " is the deck", 0, stdout_is_deck ? -1 : sys::kStdout);
  }
  if (device == Device::kConsole && stdout_is_deck) {
    Refuse("standard output", " is the deck");
  }
  if (device == Device::kNone && system.SameFile(deck_name, report_name)) {
    Refuse(report_name, " is the deck");
  }
  if (report_name != nullptr) {
    Connection c = ConnectReportAt(a, report_name, device, node, deck_name, false);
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
