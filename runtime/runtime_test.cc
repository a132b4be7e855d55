/*
 * Tests the run-time support end to end: the exact bytes of the error reports, the exit status of
 * each kind of end, and what unit 6 holds afterwards. Most tests run a piece of code through
 * Catch, which captures standard error and turns a thrown ProgramExit into a status. The fixture
 * gives them a current session with unit 6 on memory, so an open line and its final line end can
 * be read back. The end hook is tested with a thrown type of its own, and the console break in a
 * forked child, because its handler ends the process.
 */
#include "runtime/runtime.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "runtime/errors.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

using testutil::Catch;

// A file of the test's own, removed at the end.
class TempFile {
 public:
  explicit TempFile(const std::string& content = "") {
    // An array and not a pointer to a literal, because mkstemp writes the chosen name over the
    // X's.
    char name[] = "/tmp/oska-test-XXXXXX";
    int fd = mkstemp(name);
    path_ = name;
    EXPECT_EQ(write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
    close(fd);
  }
  ~TempFile() { unlink(path_.c_str()); }
  const std::string& path() const { return path_; }
  // Opens the file anew on each call, so it sees what a child process has written since.
  std::string Read() const {
    std::ifstream in(path_, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
  }

 private:
  std::string path_;
};

// Holds the session and the unit 6 buffer of one test. The session is optional so that a test can
// replace it, as MessageFileRules does for each case.
class RuntimeTest : public ::testing::Test {
 protected:
  void SetUp() override { Messages(""); }
  // A fresh session that reads the message file `path` ("" for none), with
  // unit 6 on an empty stream.
  void Messages(const std::string& path) {
    // Kept in a member because Settings holds only a pointer, and the text must outlive the
    // session. Being declared before session_, it is also destroyed after it.
    path_ = path;
    out_ = sys::MemoryStream({}, buf_, sizeof buf_);
    // The old session ends before the new one starts, so the new one is not nested in it and
    // inherits no open line.
    session_.reset();
    session_.emplace(Settings{.message_file = path_.c_str()});
    // Must follow the new session, since it connects unit 6 in whichever state is current.
    ConnectUnit6(&out_);
  }
  std::string Written() const { return std::string(out_.Written()); }
  // A record on unit 6, which leaves its line open.
  static void Write6() { EmitRecord(kUnitOut, 1, " x", 2); }

  std::string path_;
  std::optional<Session> session_;
  char buf_[256];
  sys::MemoryStream out_{{}, buf_, sizeof buf_};
};

// Near misses surround the wanted entries: 30230 begins with 3023, and a second 3023 comes later,
// so a report must match the whole number and take the first entry. One line ends in CR LF, and
// that CR must not be doubled in the report.
constexpr char kMessages[] =
    "# comment line\n"
    "\n"
    "30230 not this one\n"
    "3023 The deck's last line has no line end\r\n"
    "-1 End of file\n"
    "3023 a second line of 3023\n"
    "1012 Logarithm of a bad value\n"
    "2548";  // a last line without its line end, and without a text

// The expected texts fix the columns. A unit name fills 8 places, so SUB is followed by 5 blanks
// of padding and 2 more before "Error number". A call site has at least five upper-case hex
// digits: 0x29 prints as 0x00029.
TEST_F(RuntimeTest, ReportFormats) {
  TempFile messages(kMessages);
  Messages(messages.path());
  struct Case {
    const char* name;
    void (*raise)();
    std::string want;
  };
  const Case cases[] = {
      {"input-output error", [] { IoError(47, 3023); },
       "\r\nError at line 47 in OSKA      Error number 3023\r\n"
       "      The deck's last line has no line end\r\n"},
      {"negative number", [] { IoError(7, -1); },
       "\r\nError at line 7 in OSKA      Error number -1\r\n      End of file\r\n"},
      {"number with an empty text", [] { IoError(1, 2548); },
       "\r\nError at line 1 in OSKA      Error number 2548\r\n      \r\n"},
      {"call chain, innermost first",
       [] {
         // A site belongs to the caller: SUB was entered at 0x1A2B3 from PCOSKA, so that address
         // is printed beside PCOSKA, and 0x29 beside OSKA.
         UnitScope dialogue("PCOSKA", 0x29);
         UnitScope inner("SUB", 0x1A2B3);
         IoError(12, 3023);
       },
       "\r\nError at line 12 in SUB       Error number 3023\r\n"
       "      The deck's last line has no line end\r\n"
       "Called at PCOSKA   + 0x1A2B3\r\n"
       "Called at OSKA     + 0x00029\r\n"},
      {"the outermost unit entered by name has no caller",
       [] {
         UnitScope root("OSKA", 0);
         UnitScope dialogue("PCOSKA", 0x29);
         UnitError(1012);
       },
       "\r\nError in PCOSKA    Error number 1012\r\n      Logarithm of a bad value\r\n"
       "Called at OSKA     + 0x00029\r\n"},
      {"error outside input and output", [] { UnitError(-1); },
       "\r\nError in OSKA      Error number -1\r\n      End of file\r\n"},
  };
  for (const Case& c : cases) {
    // With no end hook the fatal error is thrown, and the unwinding runs the UnitScope destructors
    // inside the case. The check after the loop relies on this.
    testutil::Outcome o = Catch(c.raise);
    EXPECT_EQ(o.status, kExitError) << c.name;
    EXPECT_EQ(o.err, c.want) << c.name;
  }
  EXPECT_STREQ(CurrentUnit(), "OSKA");  // every scope left again
}

TEST_F(RuntimeTest, MathErrorGoesOn) {
  TempFile messages(kMessages);
  Messages(messages.path());
  Write6();
  testutil::Outcome o = Catch([] {
    // The function itself is never entered as a unit: its tag heads the report, and CALC, the
    // current unit, appears as its caller at 0xABCDE.
    UnitScope fit("CALC", 0x123);
    MathError("LG3", 1012, 0xABCDE);
  });
  // Catch gives -1 when the body returned, so the error did not end the program.
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err,
            "\r\nError in F@LG3     Error number 1012\r\n      Logarithm of a bad value\r\n"
            "Called at CALC     + 0xABCDE\r\n"
            "Called at OSKA     + 0x00123\r\n");
  EXPECT_EQ(Written(), "\r\nx");  // the report's line is left open
}

TEST_F(RuntimeTest, FatalErrorEndsTheReportLine) {
  Write6();
  testutil::Outcome o = Catch([] { IoError(49, 3033); });
  EXPECT_EQ(o.status, kExitError);
  EXPECT_EQ(o.err, "\r\nError at line 49 in OSKA      Error number 3033\r\n");
  EXPECT_EQ(Written(), "\r\nx\r\n");
}

// Separates two situations. Without a usable file the report merely lacks its message line and the
// status stays 255; a file that opens but lacks the number replaces the report and ends with 252,
// even for a mathematical error that would otherwise go on.
TEST_F(RuntimeTest, MessageFileRules) {
  // 3023 occurs three times, but never as an entry: inside a comment, run together with a letter,
  // and after a leading blank.
  TempFile without("1 one\n# 3023 in a comment\n3023x not a number\n 3023 leading blank\n");
  TempFile empty("");
  struct Case {
    const char* name;
    std::string path;
    bool math;
    int status;
    std::string want;
  };
  const std::string unreadable = "\r\nError in reading error messages file\r\n";
  const Case cases[] = {
      {"no file: no message line", "/nonexistent/oska.msg", false, kExitError,
       "\r\nError at line 5 in OSKA      Error number 3023\r\n"},
      {"no file set", "", false, kExitError,
       "\r\nError at line 5 in OSKA      Error number 3023\r\n"},
      {"number absent", without.path(), false, kExitMessageFile, unreadable},
      {"number absent, mathematical function", without.path(), true, kExitMessageFile, unreadable},
      {"empty file", empty.path(), false, kExitMessageFile, unreadable},
      // Only a regular file is a message file.
      {"a directory: no message line", "/tmp", false, kExitError,
       "\r\nError at line 5 in OSKA      Error number 3023\r\n"},
      {"a device: no message line", "/dev/zero", false, kExitError,
       "\r\nError at line 5 in OSKA      Error number 3023\r\n"},
  };
  for (const Case& c : cases) {
    Messages(c.path);
    Write6();
    testutil::Outcome o = Catch([&] {
      if (c.math)
        MathError("EX3", 3023, 1);
      else
        IoError(5, 3023);
    });
    EXPECT_EQ(o.status, c.status) << c.name;
    EXPECT_EQ(o.err, c.want) << c.name;
    EXPECT_EQ(Written(), "\r\nx\r\n") << c.name;  // the report's line ended
  }
}

// Lines longer than any buffer are skipped whole: text that follows a block
// boundary inside a line is never taken for the start of a line.
TEST_F(RuntimeTest, LongLinesInTheMessageFile) {
  // The sizes lie around 4096. With 4094, the "1 " before the filler makes 4096 bytes, so "3023
  // wrong" starts exactly at that offset, where a reader working in blocks of that size could
  // mistake it for a new line.
  for (size_t filler : {4090u, 4094u, 4095u, 4096u, 4097u, 9000u}) {
    std::string file = "1 " + std::string(filler, 'x') + "3023 wrong\n3023 right\n";
    TempFile messages(file);
    Messages(messages.path());
    testutil::Outcome o = Catch([] { IoError(1, 3023); });
    EXPECT_EQ(o.err, "\r\nError at line 1 in OSKA      Error number 3023\r\n      right\r\n")
        << filler;
  }
  std::string long_text(300, 'y');
  TempFile messages("3023 " + long_text + "\n");
  Messages(messages.path());
  testutil::Outcome o = Catch([] { IoError(1, 3023); });
  EXPECT_EQ(o.status, kExitError);
  // Only the start of the text is checked; how much of a 300-character message is printed is left
  // open.
  EXPECT_NE(o.err.find("\r\n      yyyy"), std::string::npos);
}

TEST_F(RuntimeTest, StopWhoseLineEndFails) {
  char tiny[3];
  sys::MemoryStream small({}, tiny, sizeof tiny);
  ConnectUnit6(&small);
  Write6();  // CR LF x fill it
  // The line end finds no room, so the stop becomes error 3032. FinalLineEnd clears the open-line
  // flag before it writes, so a further call while that error ends the program has nothing pending
  // and cannot fail again.
  testutil::Outcome o = Catch([] { Stop(); });
  EXPECT_EQ(o.status, kExitError);
  EXPECT_EQ(o.err, "\r\nError in OSKA      Error number 3032\r\n");
}

// The end hook takes every end of the program in place of the throw, with
// the exit status, once the final line end is written; without a hook the
// end is thrown again.
struct HookEnd {
  int status;
};
// Globals, because the hook is a plain function pointer and can capture nothing.
std::string* written_at_end = nullptr;
sys::MemoryStream* end_out = nullptr;
void RecordEnd(int status) {
  *written_at_end = std::string(end_out->Written());
  // A hook must not return, so it throws. The type differs from ProgramExit so that the test can
  // tell the hook's end from the default one.
  throw HookEnd{status};
}

TEST_F(RuntimeTest, EndHookTakesEveryEnd) {
  TempFile without_number("1 another number\n");
  struct Case {
    const char* what;
    void (*end)();
    int status;
  };
  const Case cases[] = {
      {"stop", [] { Stop(); }, kExitStop},
      {"refused", [] { Stop(kExitRefused); }, kExitRefused},
      {"io error", [] { IoError(49, 3033); }, kExitError},
      {"unit error", [] { UnitError(3070); }, kExitError},
      {"message file", [] { IoError(47, 3023); }, kExitMessageFile},
  };
  std::string seen;
  written_at_end = &seen;
  for (const Case& c : cases) {
    char buf[16];
    sys::MemoryStream out({}, buf, sizeof buf);
    end_out = &out;
    // Declared before the session, which keeps a pointer to its text.
    const std::string messages = c.status == kExitMessageFile ? without_number.path() : "";
    // Nested in the fixture's session, whose state is current again after each case.
    Session fresh(Settings{.message_file = messages.c_str()});
    ConnectUnit6(&out);
    Write6();
    SetProgramEnd(RecordEnd);
    int status = -1;
    // Captured by hand, since Catch handles only ProgramExit and would let HookEnd through.
    testutil::Capture err(2);
    try {
      c.end();
    } catch (const HookEnd& end) {
      status = end.status;
    } catch (const ProgramExit&) {
      ADD_FAILURE() << c.what << ": thrown past the hook";
    }
    err.Take();
    SetProgramEnd(nullptr);
    EXPECT_EQ(status, c.status) << c.what;
    // The copy was taken inside the hook, so it shows that the line end was written before the
    // hook ran.
    EXPECT_EQ(seen, "\r\nx\r\n") << c.what;
  }
  EXPECT_EQ(Catch([] { Stop(); }).status, kExitStop);
}

// Every number the program raises has its text in the shipped file.
TEST(MessageFile, ShippedFileKnowsEveryNumber) {
#ifdef OSKA_SOURCE_DIR
  const std::string path = std::string(OSKA_SOURCE_DIR) + "/program/oska.msg";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  std::set<int> numbers;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    size_t blank = line.find(' ');
    ASSERT_NE(blank, std::string::npos) << line;
    // Measures the text after the first blank: for "3023 abc" that is 8 - 4 - 1 = 3.
    EXPECT_LT(line.size() - blank - 1, 70u) << line;
    // The insertion reports false for a number already present, so a duplicate entry fails here.
    EXPECT_TRUE(numbers.insert(std::stoi(line.substr(0, blank))).second) << line;
  }
  for (int n : errors::kAll) EXPECT_EQ(numbers.count(n), 1u) << n;
  // and nothing the program cannot raise
  for (int n : numbers) EXPECT_NE(std::ranges::count(errors::kAll, n), 0) << n;
  Session session(Settings{.message_file = path.c_str()});
  testutil::Outcome o = Catch([] { UnitError(errors::kRecordLengthZero); });
  EXPECT_NE(o.err.find("Error number 3070\r\n      /R needs a record length"), std::string::npos)
      << o.err;
#else
  GTEST_SKIP() << "source directory unknown";
#endif
}

// The break ends the process at once; it runs in a child of its own.
TEST(Break, EndsTheProgram) {
  // The destinations differ in what the handler can reach: a descriptor of its own, the console
  // attached by the first write, no open line at all, and a memory stream, which has no descriptor
  // to write to.
  enum Unit6 { kFile, kStandardOutput, kNeverWritten, kMemory };
  struct Case {
    Unit6 unit6;
    std::string out;     // standard output
    std::string report;  // the file on unit 6
  };
  const Case cases[] = {
      {kFile, "", "\r\nline\r\n"},
      {kStandardOutput, "\r\nline\r\n", ""},
      {kNeverWritten, "", ""},
      {kMemory, "", ""},
  };
  for (const Case& c : cases) {
    TempFile err, out, report;
    // Flushed before the fork, or text still buffered would exist in both processes and could be
    // written twice.
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      dup2(open(err.path().c_str(), O_WRONLY), 2);
      dup2(open(out.path().c_str(), O_WRONLY), 1);
      Session session;
      sys::FdStream file(sys::Env::Default(), open(report.path().c_str(), O_WRONLY));
      char mem[64];
      sys::MemoryStream memory({}, mem, sizeof mem);
      if (c.unit6 == kFile) ConnectUnit6(&file);
      if (c.unit6 == kMemory) ConnectUnit6(&memory);
      if (c.unit6 != kNeverWritten) EmitRecord(kUnitOut, 1, " line", 5);
      sys::Env::Default().InstallSignals(OnBreak);
      raise(SIGINT);
      // Reached only if the handler returned; status 1 then fails the check against kExitBreak.
      // _exit also skips the destructors, which would remove the files the parent still has to
      // read.
      _exit(1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // False if the signal itself killed the child, as it would without a handler installed.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), kExitBreak) << c.unit6;
    EXPECT_EQ(err.Read(), "\r\nExecution terminated because of CTRL-BREAK\r\n") << c.unit6;
    EXPECT_EQ(out.Read(), c.out) << c.unit6;
    EXPECT_EQ(report.Read(), c.report) << c.unit6;
  }
}

}  // namespace
}  // namespace oska
