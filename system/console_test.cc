#include <fcntl.h>
#include <gtest/gtest.h>
#include <iconv.h>
#include <poll.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "system/env.h"

namespace oska::sys {
namespace {

std::string Utf8Of(unsigned char c) {
  char out[3];
  int n = Cp437ToUtf8(c, out);
  return {out, static_cast<size_t>(n)};
}

TEST(Cp437Test, FrameCharacters) {
  EXPECT_EQ(Utf8Of(201), "╔");
  EXPECT_EQ(Utf8Of(203), "╦");
  EXPECT_EQ(Utf8Of(187), "╗");
  EXPECT_EQ(Utf8Of(186), "║");
  EXPECT_EQ(Utf8Of(205), "═");
  EXPECT_EQ(Utf8Of(200), "╚");
  EXPECT_EQ(Utf8Of(202), "╩");
  EXPECT_EQ(Utf8Of(188), "╝");
  EXPECT_EQ(Utf8Of('A'), "A");
  EXPECT_EQ(Utf8Of(7), "\a");
}

// Every character against the system's own converter.
TEST(Cp437Test, AgreesWithIconv) {
  iconv_t cd = iconv_open("UTF-8", "CP437");
  if (cd == reinterpret_cast<iconv_t>(-1)) GTEST_SKIP() << "iconv has no CP437 here";
  for (int c = 0; c < 256; ++c) {
    char in = static_cast<char>(c);
    char out[8];
    char* ip = &in;
    char* op = out;
    size_t il = 1, ol = sizeof out;
    ASSERT_NE(iconv(cd, &ip, &il, &op, &ol), static_cast<size_t>(-1)) << c;
    EXPECT_EQ(Utf8Of(static_cast<unsigned char>(c)), std::string(out, op)) << "character " << c;
  }
  iconv_close(cd);
}

// A pseudo-terminal in raw mode: what is written to `slave` is read back
// from `master` unchanged.
struct Pty {
  int master = -1, slave = -1;
  Pty() {
    master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) return;
    slave = open(ptsname(master), O_RDWR | O_NOCTTY);
    termios raw;
    tcgetattr(slave, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave, TCSANOW, &raw);
  }
  ~Pty() {
    if (slave >= 0) close(slave);
    if (master >= 0) close(master);
  }
  // Reads from the master until `n` bytes or a quiet second.
  std::string Read(size_t n) {
    std::string got;
    char buf[4096];
    while (got.size() < n) {
      pollfd p = {master, POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) break;
      ssize_t k = read(master, buf, sizeof buf);
      if (k <= 0) break;
      got.append(buf, static_cast<size_t>(k));
    }
    return got;
  }
};

// The console, on a descriptor of the test's choosing.
class ConsoleOn : public ConsoleOut {
 public:
  explicit ConsoleOn(int fd) : ConsoleOut(Env::Default()) { fd_ = fd; }
  // Writes go to `fd` from now on, shown as decided before.
  void Retarget(int fd) { fd_ = fd; }
};

// Sets or unsets the three locale variables for one test.
class Locale {
 public:
  Locale(std::optional<std::string> all, std::optional<std::string> ctype,
         std::optional<std::string> lang) {
    for (const char* v : kNames) {
      const char* old = getenv(v);
      saved_.push_back(old ? std::optional<std::string>(old) : std::nullopt);
    }
    Set("LC_ALL", all);
    Set("LC_CTYPE", ctype);
    Set("LANG", lang);
  }
  ~Locale() {
    for (size_t k = 0; k < 3; ++k) Set(kNames[k], saved_[k]);
  }

 private:
  static constexpr const char* kNames[3] = {"LC_ALL", "LC_CTYPE", "LANG"};
  static void Set(const char* name, const std::optional<std::string>& v) {
    if (v) {
      setenv(name, v->c_str(), 1);
    } else {
      unsetenv(name);
    }
  }
  std::vector<std::optional<std::string>> saved_;
};

const std::string kSample = "ab\xC9\xCD\xBB\r\n\a\xE0|\xBA\xCB\xCA\xC8\xBC\xC4";
const std::string kSampleUtf8 = "ab╔═╗\r\n\aα|║╦╩╚╝─";
// Only the double-line frame becomes ASCII; every other byte stays.
const std::string kSampleAscii = "ab+=+\r\n\a\xE0||++++\xC4";

TEST(ConsoleOutTest, ShowsWhatTheTerminalCan) {
  using V = std::optional<std::string>;
  struct Case {
    V all, ctype, lang;
    const std::string& want;
  } cases[] = {
      {"C.UTF-8", {}, {}, kSampleUtf8},
      {{}, {}, "en_US.utf8", kSampleUtf8},
      {{}, "de_DE.UTF-8", "C", kSampleUtf8},
      {"", "C.UTF-8", {}, kSampleUtf8},        // an empty LC_ALL does not count
      {"C", {}, "en_US.UTF-8", kSampleAscii},  // LC_ALL wins
      {{}, "POSIX", "C.UTF-8", kSampleAscii},  // LC_CTYPE wins over LANG
      {{}, {}, "en_US.ISO-8859-1", kSampleAscii},
      {{}, {}, "C", kSampleAscii},
      {{}, {}, {}, kSampleAscii},
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    Locale locale(c.all, c.ctype, c.lang);
    ConsoleOn console(pty.slave);
    console.Setup();
    ASSERT_TRUE(console.Write(kSample.data(), static_cast<long>(kSample.size())));
    EXPECT_EQ(pty.Read(c.want.size()), c.want)
        << "LC_ALL=" << c.all.value_or("-") << " LC_CTYPE=" << c.ctype.value_or("-")
        << " LANG=" << c.lang.value_or("-");
  }
}

// Exactly the eight frame characters have stand-ins.
TEST(FrameToAsciiTest, OnlyTheFrameChanges) {
  int changed = 0;
  for (int c = 0; c < 256; ++c) {
    char in = static_cast<char>(c);
    char out = FrameToAscii(in);
    if (out == in) continue;
    ++changed;
    const char want = c == 205 ? '=' : c == 186 ? '|' : '+';
    EXPECT_EQ(out, want) << "byte " << c;
    EXPECT_NE(std::string("\xC9\xCB\xBB\xC8\xCA\xBC\xCD\xBA").find(in), std::string::npos) << c;
  }
  EXPECT_EQ(changed, 8);
}

// More than the translation buffer holds, in one write.
TEST(ConsoleOutTest, TranslatesALongWriteWhole) {
  Pty pty;
  ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
  Locale locale("C.UTF-8", {}, {});
  std::string in, want;
  for (int k = 0; k < 3000; ++k) {
    in += (k % 3 == 0) ? 'x' : '\xCD';
    want += (k % 3 == 0) ? "x" : "═";
  }
  ConsoleOn console(pty.slave);
  console.Setup();
  std::string got;
  std::thread reader([&] { got = pty.Read(want.size()); });
  bool ok = console.Write(in.data(), static_cast<long>(in.size()));
  reader.join();
  EXPECT_TRUE(ok);
  EXPECT_EQ(got.size(), want.size());
  EXPECT_TRUE(got == want);
}

// A write that the system cuts short (a file size limit, in a child of its
// own): what reached the file is the beginning of the translation, and the
// count is of the bytes given whose whole translation went out, across the
// translation buffer's chunks too.
TEST(ConsoleOutTest, CountsTheBytesShownWhole) {
  std::string in;
  for (int k = 0; k < 600; ++k) in += "a\xCD\xE0";  // shown in 1, 3 and 2 bytes
  struct Case {
    const char* locale;
    long limit;
  };
  const Case cases[] = {
      {"C.UTF-8", 0},    {"C.UTF-8", 1},    {"C.UTF-8", 2},    {"C.UTF-8", 4},
      {"C.UTF-8", 5},    {"C.UTF-8", 6},    {"C.UTF-8", 1023}, {"C.UTF-8", 1024},
      {"C.UTF-8", 1025}, {"C.UTF-8", 3599}, {"C.UTF-8", 3600}, {"C", 5},
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_GE(pty.slave, 0) << "no pseudo-terminal";
    Locale locale(c.locale, {}, {});
    char name[] = "/tmp/oska-console-XXXXXX";
    int file = mkstemp(name);
    ASSERT_GE(file, 0);
    int result[2];
    ASSERT_EQ(pipe(result), 0);
    std::fflush(nullptr);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ConsoleOn console(pty.slave);
      console.Setup();
      console.Retarget(file);
      signal(SIGXFSZ, SIG_IGN);
      rlimit limit = {static_cast<rlim_t>(c.limit), static_cast<rlim_t>(c.limit)};
      setrlimit(RLIMIT_FSIZE, &limit);
      long put = console.Put(in.data(), static_cast<long>(in.size()));
      _exit(write(result[1], &put, sizeof put) == sizeof put ? 0 : 1);
    }
    close(result[1]);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    long put = -1;
    EXPECT_EQ(read(result[0], &put, sizeof put), static_cast<ssize_t>(sizeof put));
    close(result[0]);
    std::string shown, got;
    long whole = 0;  // the bytes given whose translation fits the limit
    for (char ch : in) {
      char out[3];
      int n = std::string(c.locale) == "C" ? (out[0] = FrameToAscii(ch), 1)
                                           : Cp437ToUtf8(static_cast<unsigned char>(ch), out);
      shown.append(out, static_cast<size_t>(n));
      if (static_cast<long>(shown.size()) <= c.limit) ++whole;
    }
    char buf[4096];
    for (ssize_t k; (k = pread(file, buf, sizeof buf, static_cast<off_t>(got.size()))) > 0;) {
      got.append(buf, static_cast<size_t>(k));
    }
    close(file);
    unlink(name);
    EXPECT_EQ(put, whole) << c.locale << " limit " << c.limit;
    EXPECT_TRUE(got == shown.substr(0, static_cast<size_t>(c.limit)))
        << c.locale << " limit " << c.limit << ": " << got.size() << " bytes";
  }
}

TEST(ConsoleOutTest, PassesBytesToAPipe) {
  Locale locale("C.UTF-8", {}, {});
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  ConsoleOn console(p[1]);
  console.Setup();
  ASSERT_TRUE(console.Write(kSample.data(), static_cast<long>(kSample.size())));
  close(p[1]);
  char buf[64];
  ssize_t n = read(p[0], buf, sizeof buf);
  close(p[0]);
  EXPECT_EQ(std::string(buf, n > 0 ? static_cast<size_t>(n) : 0), kSample);
}

TEST(IsTerminalTest, TellsTerminalsFromOthers) {
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  EXPECT_TRUE(Env::Default().IsTerminal(pty.slave));
  int p[2];
  ASSERT_EQ(pipe(p), 0);
  EXPECT_FALSE(Env::Default().IsTerminal(p[0]));
  close(p[0]);
  close(p[1]);
  EXPECT_FALSE(Env::Default().IsTerminal(-1));
}

// Pause() on standard output as `fd`: its length in seconds.
double PauseOn(int fd) {
  fflush(stdout);
  int saved = dup(1);
  dup2(fd, 1);
  auto start = std::chrono::steady_clock::now();
  Env::Default().Pause();
  std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
  dup2(saved, 1);
  close(saved);
  return took.count();
}

// The pause is one second; the bounds leave room for a loaded machine
// (tests run side by side) while no pause at all and a pause of a second
// stay far apart.
TEST(PauseTest, WaitsOnlyAtATerminal) {
  int null = open("/dev/null", O_WRONLY);
  ASSERT_GE(null, 0);
  EXPECT_LT(PauseOn(null), 0.5);
  close(null);
  Pty pty;
  ASSERT_GE(pty.slave, 0);
  double took = PauseOn(pty.slave);
  EXPECT_GE(took, 0.9);
  EXPECT_LT(took, 3.0);
}

}  // namespace
}  // namespace oska::sys
