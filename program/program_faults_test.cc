// The whole program, dialogue (or command line) and driver, in-process on a
// system in memory that fails the way disks and files do: the report or the
// console full at every point of interest, the deck changed between the
// existence test and the open, message files that cannot serve, a report or
// a deck that another run holds locked. Every case checks the exit status,
// the error report's first line and message line, what the report holds,
// and that the deck was never written.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "program/driver.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "system/fake_env.h"

namespace oska {
namespace {

using sys::FakeEnv;

constexpr const char* kMessagePath = "/opt/oska/bin/oska.msg";
constexpr const char* kNames = "DECK.DAT\r\nREPORT.TXT\r\n";
constexpr const char* kSmallDeck = "$ a deck of two cards\r\nEND\r\n";

// The message file the program ships.
std::string ShippedMessages() {
  std::ifstream in(std::string(OSKA_SOURCE_DIR) + "/program/oska.msg", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The text of `number` in the shipped file.
std::string MessageOf(int number) {
  std::string file = ShippedMessages();
  std::string head = std::to_string(number) + " ";
  for (size_t at = 0; at < file.size();) {
    size_t end = file.find('\n', at);
    if (end == std::string::npos) end = file.size();
    std::string line = file.substr(at, end - at);
    if (line.rfind(head, 0) == 0) {
      size_t text = line.find_first_not_of(' ', head.size());
      while (!line.empty() && line.back() == '\r') line.pop_back();
      return text == std::string::npos ? "" : line.substr(text);
    }
    at = end + 1;
  }
  ADD_FAILURE() << number << " is not in the shipped message file";
  return "";
}

// N comment cards and an end card.
std::string CommentCards(int n) {
  std::string deck;
  for (int k = 1; k <= n; ++k) deck += "$ comment card " + std::to_string(k) + "\r\n";
  return deck + "END\r\n";
}

// A system with the shipped message file beside the program, the deck
// DECK.DAT and the names typed.
struct System {
  explicit System(const std::string& deck, const std::string& names = kNames) {
    env.AddFile(kMessagePath, ShippedMessages());
    env.AddFile("DECK.DAT", deck);
    env.Type(names);
  }
  FakeEnv env;
};

struct Outcome {
  int status;
  std::string err;
};

Outcome RunOn(FakeEnv& env) {
  Session session(Settings{.env = &env});
  try {
    oska::RunProgram();
  } catch (const ProgramExit& end) {
    return {end.status, env.ErrorText()};
  }
  return {-1, env.ErrorText()};
}

// The report of `deck` when nothing fails.
std::string FullReport(const std::string& deck) {
  System s(deck);
  EXPECT_EQ(RunOn(s.env).status, kExitStop);
  return s.env.FileText("REPORT.TXT");
}

// The first line of a run-time error report: statement `stmt` of `unit`
// (0: an error outside input and output).
std::string FirstLine(int stmt, const std::string& unit, int number) {
  std::string padded = unit + std::string(unit.size() < 8 ? 8 - unit.size() : 0, ' ');
  std::string where = stmt > 0 ? "Error at line " + std::to_string(stmt) + " in " + padded
                               : "Error in " + padded;
  return where + "  Error number " + std::to_string(number);
}

// The report begins with the first line, one of `numbers`, and the message
// line that the shipped file holds for it.
void ExpectReport(const std::string& err, int stmt, const std::string& unit,
                  std::vector<int> numbers) {
  for (int number : numbers) {
    std::string want = "\r\n" + FirstLine(stmt, unit, number) + "\r\n      " + MessageOf(number) + "\r\n";
    if (err.compare(0, want.size(), want) == 0) return;
  }
  ADD_FAILURE() << "error report " << testing::PrintToString(err.substr(0, 200)) << ", want "
                << FirstLine(stmt, unit, numbers[0]);
}

// The report of a deck whose first card fails to be read: the heading,
// three empty records and the final line end.
constexpr const char* kHeadingOnly =
    "\r\nOSKA - Version: 1.00  RUN DATE: 03/07/2026       TIME: 14:05:09.37     \r\n\r\n\r\n\r\n";

// The deck's bytes are as they were and nothing was ever written to it.
void ExpectDeckKept(FakeEnv& env, const std::string& name, const std::string& deck) {
  FakeEnv::File* f = env.Find(name);
  ASSERT_NE(f, nullptr) << name;
  EXPECT_EQ(f->data, deck) << name;
  EXPECT_EQ(f->writes, 0) << name;
}

// Report layout: the heading record is CR LF and 71 characters, then three
// empty records; every card copy is CR LF and the 80 columns of the card.
constexpr long kHeading = 73;
constexpr long kCardsAt = 79;
constexpr long kCard = 82;

// A disk that fills up, byte-exact: the report keeps exactly the bytes
// that fitted, which are the beginning of the full report, and the error
// names the record that did not fit. A console that takes nothing fails
// the dialogue's first record.
TEST(ProgramFaults, ReportOnAFullDisk) {
  const std::string hundred = CommentCards(100);
  const std::string full = FullReport(hundred);
  struct Case {
    const char* label;
    long capacity;
    int stmt;  // 0: the final line end, outside input and output
    const char* unit;
    std::vector<int> numbers;
  } cases[] = {
      {"before the heading", 0, 39, "PCOSKA", {3032}},
      {"inside the heading's line control", 1, 39, "PCOSKA", {3032}},
      {"just after the heading's line control", 2, 39, "PCOSKA", {3033}},
      {"inside the heading", 40, 39, "PCOSKA", {3033}},
      {"inside the empty records after the heading", kHeading + 2, 39, "PCOSKA", {3032}},
      {"just before the 99th card copy", kCardsAt + 98 * kCard, 49, "OSKA", {3032}},
      {"inside its line control", kCardsAt + 98 * kCard + 1, 49, "OSKA", {3032}},
      {"just after its line control", kCardsAt + 98 * kCard + 2, 49, "OSKA", {3033}},
      {"inside the card", kCardsAt + 98 * kCard + 35, 49, "OSKA", {3033}},
      {"before the final line end", kCardsAt + 101 * kCard, 0, "OSKA", {3032}},
      {"inside the final line end", kCardsAt + 101 * kCard + 1, 0, "OSKA", {3032}},
      {"a disk of 8 kB", 8192, 49, "OSKA", {3032, 3033}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System s(hundred);
    s.env.AddFile("REPORT.TXT").capacity = c.capacity;
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, kExitError);
    ExpectReport(o.err, c.stmt, c.unit, c.numbers);
    EXPECT_EQ(s.env.FileText("REPORT.TXT"), full.substr(0, static_cast<size_t>(c.capacity)));
    ExpectDeckKept(s.env, "DECK.DAT", hundred);
  }

  // A device that takes nothing as the report, and standard output that
  // takes nothing with the report left on it.
  {
    System s(kSmallDeck, "DECK.DAT\r\n/dev/full\r\n");
    s.env.AddFile("/dev/full", "", FakeEnv::Kind::kDevice).capacity = 0;
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, kExitError);
    ExpectReport(o.err, 39, "PCOSKA", {3032});
    ExpectDeckKept(s.env, "DECK.DAT", kSmallDeck);
  }
  {
    System s(kSmallDeck, "DECK.DAT\r\n\r\n");
    s.env.StandardOutput().capacity = 0;
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, kExitError);
    ExpectReport(o.err, 20, "PCOSKA", {3032});
    EXPECT_EQ(s.env.OutputText(), "");
    ExpectDeckKept(s.env, "DECK.DAT", kSmallDeck);
  }
}

// The deck's name stops naming a readable file between the existence test
// and the open. Gone (renamed away, its directory now a file, a symbolic
// link loop in its place): 2015 when unit 5 is connected, no report
// created. A directory in its place opens but cannot be read: 3087 at the
// first card. Its directory closed to the user: the open is refused, 3012
// at the first card.
TEST(ProgramFaults, DeckChangedAfterTheCheck) {
  using Change = std::function<void(FakeEnv&)>;
  struct Case {
    const char* label;
    Change change;
    const char* moved;  // where the deck is afterwards
    int stmt;
    const char* unit;
    int number;
  } cases[] = {
      {"renamed", [](FakeEnv& e) { e.Rename("sub/DECK.DAT", "MOVED.DAT"); }, "MOVED.DAT", 36,
       "PCOSKA", 2015},
      {"its directory now a file",
       [](FakeEnv& e) {
         e.Rename("sub/DECK.DAT", "sub.old/DECK.DAT");
         e.AddFile("sub", "x");
       },
       "sub.old/DECK.DAT", 36, "PCOSKA", 2015},
      {"a link loop in its place",
       [](FakeEnv& e) {
         e.Rename("sub/DECK.DAT", "MOVED.DAT");
         e.AddFile("sub/DECK.DAT", "", FakeEnv::Kind::kLinkLoop);
       },
       "MOVED.DAT", 36, "PCOSKA", 2015},
      {"now a directory",
       [](FakeEnv& e) {
         e.Rename("sub/DECK.DAT", "MOVED.DAT");
         e.AddFile("sub/DECK.DAT", "", FakeEnv::Kind::kDirectory);
       },
       "MOVED.DAT", 47, "OSKA", 3087},
      {"its directory closed",
       [](FakeEnv& e) { e.Find("sub/DECK.DAT")->open_error = sys::OpenError::kRefused; },
       "sub/DECK.DAT", 47, "OSKA", 3012},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System s("", "sub/DECK.DAT\r\nREPORT.TXT\r\n");
    s.env.Remove("DECK.DAT");
    s.env.AddFile("sub/DECK.DAT", kSmallDeck);
    bool changed = false;
    s.env.before_open = [&](FakeEnv& env, const std::string&) {
      if (!changed) c.change(env);
      changed = true;
    };
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, kExitError);
    ExpectReport(o.err, c.stmt, c.unit, {c.number});
    if (c.number == 2015) {
      EXPECT_FALSE(s.env.Exists("REPORT.TXT"));
    } else {
      EXPECT_EQ(s.env.FileText("REPORT.TXT"), kHeadingOnly);
    }
    ExpectDeckKept(s.env, c.moved, kSmallDeck);
  }
}

// Only a regular file is a message file: a directory, a FIFO (which would
// wait for a writer) or a device (which would never end) counts as a file
// that cannot be opened. A regular file is read up to 1 MiB: a number
// beyond that is not found, however large the file. The deck's last line
// has no line end: error 3023 at the first card.
TEST(ProgramFaults, MessageFile) {
  const std::string shipped = ShippedMessages();
  const std::string bare = "\r\n" + FirstLine(47, "OSKA", 3023) + "\r\n";
  const std::string unreadable = "\r\nError in reading error messages file\r\n";
  std::string without_3023;
  for (size_t at = 0; at < shipped.size();) {
    size_t end = shipped.find('\n', at);
    end = end == std::string::npos ? shipped.size() : end + 1;
    if (shipped.compare(at, 5, "3023 ") != 0) without_3023 += shipped.substr(at, end - at);
    at = end;
  }
  const std::string line_3023 = "3023 " + MessageOf(3023) + "\n";
  constexpr long kMiB = 1 << 20;
  using Setup = std::function<void(FakeEnv&)>;
  const std::string kMessage = "MESSAGE";  // the report with its message line
  struct Case {
    const char* label;
    Setup setup;
    int status;
    std::string want;  // the whole of standard error, or kMessage
  } cases[] = {
      {"absent", [](FakeEnv& e) { e.Remove(kMessagePath); }, kExitError, bare},
      {"installed",
       [&](FakeEnv& e) {
         e.Remove(kMessagePath);
         e.AddFile("/opt/oska/bin/../share/oska/oska.msg", shipped);
       },
       kExitError, kMessage},
      {"a directory", [](FakeEnv& e) { e.AddFile(kMessagePath, "", FakeEnv::Kind::kDirectory); },
       kExitError, bare},
      {"a FIFO", [&](FakeEnv& e) { e.AddFile(kMessagePath, shipped, FakeEnv::Kind::kFifo); },
       kExitError, bare},
      {"a device", [](FakeEnv& e) { e.AddFile(kMessagePath, "", FakeEnv::Kind::kDevice); },
       kExitError, bare},
      {"not readable",
       [](FakeEnv& e) { e.Find(kMessagePath)->open_error = sys::OpenError::kRefused; },
       kExitError, bare},
      {"without the number", [&](FakeEnv& e) { e.AddFile(kMessagePath, without_3023); },
       kExitMessageFile, unreadable},
      {"empty", [](FakeEnv& e) { e.AddFile(kMessagePath, ""); }, kExitMessageFile, unreadable},
      {"the number beyond 1 MiB",
       [&](FakeEnv& e) { e.AddFile(kMessagePath, std::string(kMiB, '\0') + "\n" + line_3023); },
       kExitMessageFile, unreadable},
      {"the number within 1 MiB",
       [&](FakeEnv& e) { e.AddFile(kMessagePath, std::string(1000000, '\0') + "\n" + shipped); },
       kExitError, kMessage},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System s("END");
    c.setup(s.env);
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, c.status);
    if (c.want == kMessage) {
      ExpectReport(o.err, 47, "OSKA", {3023});
    } else {
      EXPECT_EQ(o.err, c.want);
    }
    EXPECT_EQ(s.env.FileText("REPORT.TXT"), kHeadingOnly);
    ExpectDeckKept(s.env, "DECK.DAT", "END");
    if (FakeEnv::File* f = s.env.Find(kMessagePath)) {
      EXPECT_LE(f->bytes_read, kMiB) << "read past the bound";
    }
  }
}

// A non-fatal error (the power of a run with d = -2.5) whose number the
// file lacks: exit 252 in the middle of the report, whose records so far
// are all there, followed by the final line end.
TEST(ProgramFaults, MessageFileWithoutTheMathNumber) {
  const std::string deck = "EBD\r\nE=0.75\r\nB=30\r\nD=-2.5\r\nRUN\r\nEND\r\n";
  std::string full;
  {
    System s(deck);
    Outcome o = RunOn(s.env);
    ASSERT_EQ(o.status, kExitStop);
    ASSERT_NE(o.err.find("Error number 1230"), std::string::npos) << "the deck no longer raises 1230";
    full = s.env.FileText("REPORT.TXT");
  }
  std::string shipped = ShippedMessages(), without;
  for (size_t at = 0; at < shipped.size();) {
    size_t end = shipped.find('\n', at);
    end = end == std::string::npos ? shipped.size() : end + 1;
    if (shipped.compare(at, 5, "1230 ") != 0) without += shipped.substr(at, end - at);
    at = end;
  }
  System s(deck);
  s.env.AddFile(kMessagePath, without);
  Outcome o = RunOn(s.env);
  EXPECT_EQ(o.status, kExitMessageFile);
  EXPECT_EQ(o.err, "\r\nError in reading error messages file\r\n");
  std::string got = s.env.FileText("REPORT.TXT");
  ASSERT_GE(got.size(), 2u);
  EXPECT_EQ(got.substr(got.size() - 2), "\r\n");
  EXPECT_EQ(full.compare(0, got.size() - 2, got, 0, got.size() - 2), 0)
      << "the report is not the beginning of the full report";
  EXPECT_NE(got.find("For use in the equation"), std::string::npos) << "it stops before its rows";
}

// Another run's lock: on the report (another run writes it, or reads it as
// its deck), the report is refused before a byte of it changes, 3014 at
// its connection; on the deck (another run writes it as its report), the
// deck is refused before a byte of it is read, 3014 at its connection, and
// no report is made.
TEST(ProgramFaults, LockedByAnotherRun) {
  const std::string theirs = "another run's report\r\n";
  struct Case {
    const char* label;
    const char* locked;
    sys::Lock lock;
    int stmt;
  } cases[] = {
      {"the report, being written", "REPORT.TXT", sys::Lock::kExclusive, 37},
      {"the report, being read as a deck", "REPORT.TXT", sys::Lock::kShared, 37},
      {"the deck, being written as a report", "DECK.DAT", sys::Lock::kExclusive, 36},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System s(kSmallDeck);
    s.env.AddFile("REPORT.TXT", theirs);
    FakeEnv::File* held = s.env.Find(c.locked);
    held->locked_elsewhere = true;
    held->elsewhere = c.lock;
    Outcome o = RunOn(s.env);
    EXPECT_EQ(o.status, kExitError);
    ExpectReport(o.err, c.stmt, "PCOSKA", {3014});
    EXPECT_EQ(s.env.FileText("REPORT.TXT"), theirs);
    EXPECT_EQ(s.env.Find("REPORT.TXT")->writes, 0);
    ExpectDeckKept(s.env, "DECK.DAT", kSmallDeck);
    EXPECT_EQ(s.env.Find("DECK.DAT")->bytes_read, 0);
  }
}

// The deck and the report named on the command line, on the same system:
// the same report, on the file or on standard output, and nothing read
// from the console; a name that cannot serve is one line on standard error
// and exit status 2, with no report created and nothing read or written;
// a failure once both are connected is the dialogue's run-time error.
TEST(ProgramFaults, CommandLine) {
  const std::string full = FullReport(kSmallDeck);
  using Setup = std::function<void(FakeEnv&)>;
  struct Case {
    const char* label;
    const char* report;  // null: standard output
    Setup setup;
    int status;
    std::string err;     // the whole of standard error, or a run-time error's first line
    bool created;        // REPORT.TXT exists afterwards
  } cases[] = {
      {"to a file", "REPORT.TXT", [](FakeEnv&) {}, kExitStop, "", true},
      {"to standard output", nullptr, [](FakeEnv&) {}, kExitStop, "", false},
      {"the deck gone after the check", "REPORT.TXT",
       [](FakeEnv& e) {
         e.before_open = [](FakeEnv& env, const std::string& name) {
           if (name == "DECK.DAT" && env.Exists("DECK.DAT")) env.Rename("DECK.DAT", "MOVED.DAT");
         };
       },
       kExitUsage, "oska: DECK.DAT: no such file\n", false},
      {"the deck refused", "REPORT.TXT",
       [](FakeEnv& e) { e.Find("DECK.DAT")->open_error = sys::OpenError::kRefused; }, kExitUsage,
       "oska: DECK.DAT: cannot open: Permission denied\n", false},
      {"the deck being written by another run", "REPORT.TXT",
       [](FakeEnv& e) { e.Find("DECK.DAT")->locked_elsewhere = true; }, kExitUsage,
       "oska: DECK.DAT: another run is writing it as its report\n", false},
      {"the report being read by another run", "REPORT.TXT",
       [](FakeEnv& e) {
         FakeEnv::File& f = e.AddFile("REPORT.TXT", "theirs\r\n");
         f.locked_elsewhere = true;
         f.elsewhere = sys::Lock::kShared;
       },
       kExitUsage, "oska: REPORT.TXT: another run is reading or writing it\n", true},
      {"the report a name of the deck", "DECK2.DAT",
       [](FakeEnv& e) { e.Link("DECK.DAT", "DECK2.DAT"); }, kExitUsage,
       "oska: DECK2.DAT is the deck\n", false},
      {"the report on a full disk", "REPORT.TXT",
       [](FakeEnv& e) { e.AddFile("REPORT.TXT").capacity = 0; }, kExitError,
       "\r\n" + FirstLine(39, "PCOSKA", 3032) + "\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    System s(kSmallDeck, "");
    c.setup(s.env);
    const std::string before = s.env.FileText("REPORT.TXT");
    Session session(Settings{.env = &s.env});
    int status = -1;
    try {
      RunProgram("DECK.DAT", c.report);
    } catch (const ProgramExit& end) {
      status = end.status;
    }
    EXPECT_EQ(status, c.status);
    const std::string err = s.env.ErrorText();
    if (c.status == kExitError) {
      EXPECT_EQ(err.compare(0, c.err.size(), c.err), 0) << err;
    } else {
      EXPECT_EQ(err, c.err);
    }
    EXPECT_EQ(s.env.Exists("REPORT.TXT"), c.created);
    EXPECT_EQ(s.env.StandardInput().bytes_read, 0);
    if (c.status == kExitStop) {
      EXPECT_EQ(c.report != nullptr ? s.env.FileText("REPORT.TXT") : s.env.OutputText(), full);
    } else {
      EXPECT_EQ(s.env.OutputText(), "");
      if (c.status == kExitUsage) {
        EXPECT_EQ(s.env.FileText("REPORT.TXT"), before);
      }
    }
    if (s.env.Exists("DECK.DAT")) ExpectDeckKept(s.env, "DECK.DAT", kSmallDeck);
  }
}

}  // namespace
}  // namespace oska
