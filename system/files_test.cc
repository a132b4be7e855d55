#include <errno.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>

#include "system/platform.h"

namespace oska::sys {
namespace {

namespace fs = std::filesystem;

// A scratch directory holding files, a directory, links and a FIFO.
class FilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/oska-files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    Put("deck.dat", "END\r\n");
    Put("other.dat", "END\r\n");
    Put("empty.dat", "");
    fs::create_directory(dir_ / "sub");
    fs::create_symlink("deck.dat", dir_ / "link.dat");
    fs::create_symlink("sub", dir_ / "link.dir");
    fs::create_symlink("gone.dat", dir_ / "dangling.dat");
    fs::create_hard_link(dir_ / "deck.dat", dir_ / "hard.dat");
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) { return (dir_ / name).string(); }
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(FilesTest, OnlyRegularFilesExist) {
  struct Case {
    std::string path;
    bool regular;
  } cases[] = {
      {P("deck.dat"), true},      {P("empty.dat"), true},     {P("link.dat"), true},
      {P("hard.dat"), true},      {P("sub"), false},          {P("link.dir"), false},
      {P("dangling.dat"), false}, {P("pipe"), false},         {P("missing.dat"), false},
      {P("deck.dat/x"), false},   {"/dev/null", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsRegularFile(c.path.c_str()), c.regular) << c.path;
}

TEST_F(FilesTest, SameFileSeesThroughSpellingsAndLinks) {
  struct Case {
    std::string a, b;
    bool same;
  } cases[] = {
      {P("deck.dat"), P("deck.dat"), true},
      {P("deck.dat"), P("sub/../deck.dat"), true},
      {P("deck.dat"), P("./deck.dat"), true},
      {P("deck.dat"), P("link.dat"), true},
      {P("hard.dat"), P("link.dat"), true},
      {P("deck.dat"), P("other.dat"), false},
      {P("deck.dat"), P("missing.dat"), false},
      {P("missing.dat"), P("missing.dat"), false},
      {P("deck.dat"), P("dangling.dat"), false},
      {P("sub"), P("link.dir"), true},
      {P("deck.dat"), "", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameFile(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
}

TEST_F(FilesTest, OpensForReadingCreatingAndWriting) {
  int fd = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  ASSERT_GE(fd, 0);
  char buf[8];
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  EXPECT_EQ(write(fd, "x", 1), -1);  // read only
  close(fd);

  Opened missing = OpenFile(P("missing.dat").c_str(), Open::kRead);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, OpenError::kNoSuchFile);

  // kCreate creates a new file but never empties an existing one:
  // EmptyFile does, once the caller has looked at the open file.
  fd = OpenFile(P("other.dat").c_str(), Open::kCreate).fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Get("other.dat"), "END\r\n");
  EXPECT_TRUE(EmptyFile(fd));
  EXPECT_EQ(Get("other.dat"), "");
  EXPECT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(Get("other.dat"), "new");
  fd = OpenFile(P("new.dat").c_str(), Open::kCreate).fd;
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.dat"));

  // kWrite neither creates nor empties.
  Opened nothing = OpenFile(P("nothing.dat").c_str(), Open::kWrite);
  EXPECT_EQ(nothing.fd, -1);
  EXPECT_EQ(nothing.error, OpenError::kNoSuchFile);
  EXPECT_FALSE(fs::exists(dir_ / "nothing.dat"));
  fd = OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(Get("deck.dat"), "END\r\n");

  // A directory cannot be created or written.
  Opened dir = OpenFile(P("sub").c_str(), Open::kCreate);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_EQ(dir.error, OpenError::kRefused);
  fd = OpenFile("/dev/null", Open::kWrite).fd;
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(IsDevice(fd));
  EXPECT_TRUE(EmptyFile(fd));  // a device is left as it is
  close(fd);
}

// kReadRegular opens only a regular file, and never waits for a FIFO's
// writer.
TEST_F(FilesTest, ReadRegularOpensOnlyRegularFiles) {
  ASSERT_EQ(mkfifo(P("fifo").c_str(), 0600), 0);
  struct Case {
    std::string path;
    OpenError error;
  } cases[] = {
      {P("deck.dat"), OpenError::kNone},      {P("link.dat"), OpenError::kNone},
      {P("sub"), OpenError::kRefused},        {P("fifo"), OpenError::kRefused},
      {"/dev/null", OpenError::kRefused},     {P("missing.dat"), OpenError::kNoSuchFile},
      {P("missing/x"), OpenError::kNoSuchFile}, {P("deck.dat/x"), OpenError::kNoSuchFile},
  };
  for (const Case& c : cases) {
    Opened o = OpenFile(c.path.c_str(), Open::kReadRegular);
    EXPECT_EQ(o.error, c.error) << c.path;
    EXPECT_EQ(o.fd >= 0, c.error == OpenError::kNone) << c.path;
    if (o.fd >= 0) {
      char buf[8];
      EXPECT_EQ(read(o.fd, buf, sizeof buf), 5) << c.path;
      close(o.fd);
    }
  }
}

// With standard error closed, a file opened takes descriptor 3 or above,
// never 2, and descriptor 2 stays closed.
TEST_F(FilesTest, NothingOpenedTakesTheStandardStreams) {
  int saved = dup(2);
  ASSERT_GE(saved, 0);
  close(2);
  int fd = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int err = errno;
  bool two_closed = fcntl(2, F_GETFD) == -1;
  Opened missing = OpenFile(P("missing.dat").c_str(), Open::kRead);
  dup2(saved, 2);
  close(saved);
  EXPECT_GT(fd, 2) << err;
  EXPECT_TRUE(two_closed);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, OpenError::kNoSuchFile);
  char buf[8];
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
}

// The same file, whatever name or descriptor opened it.
TEST_F(FilesTest, SameOpenFileComparesTheFiles) {
  int deck = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int hard = OpenFile(P("hard.dat").c_str(), Open::kWrite).fd;
  int other = OpenFile(P("other.dat").c_str(), Open::kRead).fd;
  ASSERT_TRUE(deck >= 0 && hard >= 0 && other >= 0);
  std::string by_fd = "/proc/self/fd/" + std::to_string(deck);
  int again = OpenFile(by_fd.c_str(), Open::kCreate).fd;
  ASSERT_GE(again, 0);
  EXPECT_TRUE(SameOpenFile(deck, hard));
  EXPECT_TRUE(SameOpenFile(deck, again));
  EXPECT_FALSE(SameOpenFile(deck, other));
  EXPECT_FALSE(SameOpenFile(deck, -1));
  EXPECT_TRUE(SameOpenFile(deck, P("link.dat").c_str()));
  EXPECT_FALSE(SameOpenFile(deck, P("missing.dat").c_str()));
  EXPECT_EQ(Get("deck.dat"), "END\r\n");  // opened for writing, never emptied
  EXPECT_TRUE(IsFileOrPipe(deck));
  EXPECT_FALSE(IsDevice(deck));
  for (int fd : {deck, hard, other, again}) close(fd);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_TRUE(IsFileOrPipe(pipe_fds[0]));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  int null = OpenFile("/dev/null", Open::kWrite).fd;
  EXPECT_FALSE(IsFileOrPipe(null));
  close(null);
  EXPECT_FALSE(IsFileOrPipe(-1));
}

// The lock belongs to one open file: a second open of the file, under any
// name, cannot have it until the first is closed.
TEST_F(FilesTest, LockFileIsExclusive) {
  int first = OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  int second = OpenFile(P("hard.dat").c_str(), Open::kWrite).fd;
  int other = OpenFile(P("other.dat").c_str(), Open::kWrite).fd;
  ASSERT_TRUE(first >= 0 && second >= 0 && other >= 0);
  EXPECT_TRUE(LockFile(first));
  EXPECT_FALSE(LockFile(second));
  EXPECT_TRUE(LockFile(other));
  close(first);
  EXPECT_TRUE(LockFile(second));
  close(second);
  close(other);
}

// Readers share their lock; a writer's lock excludes readers and readers
// exclude a writer.
TEST_F(FilesTest, SharedLocksExcludeTheExclusiveOne) {
  int reader = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int second_reader = OpenFile(P("hard.dat").c_str(), Open::kRead).fd;
  int writer = OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  ASSERT_TRUE(reader >= 0 && second_reader >= 0 && writer >= 0);
  EXPECT_TRUE(LockFileShared(reader));
  EXPECT_TRUE(LockFileShared(second_reader));
  EXPECT_FALSE(LockFile(writer));
  close(reader);
  close(second_reader);
  EXPECT_TRUE(LockFile(writer));
  int late_reader = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  EXPECT_FALSE(LockFileShared(late_reader));
  close(writer);
  EXPECT_TRUE(LockFileShared(late_reader));
  close(late_reader);
}

// The descriptors the program opens are not passed on to other programs.
TEST_F(FilesTest, DescriptorsCloseOnExec) {
  int fd = OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
}

TEST(FindEnvCaselessTest, FindsNamesInAnyCase) {
  setenv("OskaTestVar", "mixed", 1);
  setenv("OSKATESTVAR", "upper", 1);
  setenv("OSKA_ONLY_UPPER", " value", 1);
  EXPECT_STREQ(FindEnvCaseless("OskaTestVar"), "mixed");  // the exact spelling wins
  EXPECT_STREQ(FindEnvCaseless("OSKATESTVAR"), "upper");
  const char* any = FindEnvCaseless("oskatestvar");
  ASSERT_NE(any, nullptr);
  EXPECT_TRUE(std::string(any) == "mixed" || std::string(any) == "upper");
  EXPECT_STREQ(FindEnvCaseless("oska_only_upper"), " value");
  EXPECT_EQ(FindEnvCaseless("OSKA_ONLY_UPPE"), nullptr);
  EXPECT_EQ(FindEnvCaseless("OSKA_ONLY_UPPERS"), nullptr);
  EXPECT_EQ(FindEnvCaseless(""), nullptr);
  EXPECT_EQ(FindEnvCaseless("OSKA_ONLY_UPPER= value"), nullptr);
  unsetenv("OskaTestVar");
  unsetenv("OSKATESTVAR");
  unsetenv("OSKA_ONLY_UPPER");
  EXPECT_EQ(FindEnvCaseless("oska_only_upper"), nullptr);
}

// The bounds are read from the clock that Now() reads: time() may lag it by
// a tick and fall in the second before.
time_t RealtimeSeconds() {
  timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  return now.tv_sec;
}

TEST(NowTest, IsTheLocalTimeOfTheCall) {
  time_t before = RealtimeSeconds();
  LocalTime t = Now();
  time_t after = RealtimeSeconds();
  tm b, a;
  localtime_r(&before, &b);
  localtime_r(&after, &a);
  bool matches = false;
  for (const tm& x : {b, a}) {
    matches = matches || (t.year == x.tm_year + 1900 && t.month == x.tm_mon + 1 &&
                          t.day == x.tm_mday && t.hour == x.tm_hour && t.minute == x.tm_min &&
                          t.second == x.tm_sec);
  }
  EXPECT_TRUE(matches) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                       << t.minute << ":" << t.second;
  EXPECT_GE(t.hundredth, 0);
  EXPECT_LE(t.hundredth, 99);
}

}  // namespace
}  // namespace oska::sys
