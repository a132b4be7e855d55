/*
 * Runs the default Env against real files, descriptors, environment variables and the real clock.
 * The file tests share a fixture that builds a new directory under /tmp before a test and deletes
 * it afterwards, so one test may empty or rewrite a file that another expects whole. Calls under
 * test go through Sys(); direct system calls and file streams then check the result from outside.
 * Some tests change the state of the whole process (descriptor 0 or 2, variables of the
 * environment) and put it back themselves, so the tests must not run at the same time in one
 * process.
 */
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

#include "system/env.h"

namespace oska::sys {
namespace {

namespace fs = std::filesystem;

Env& Sys() { return Env::Default(); }

// A scratch directory holding files, a directory, links and a FIFO.
class FilesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here ends the set-up, and gtest then skips the test body but still calls
  // TearDown.
  void SetUp() override {
    // mkdtemp writes the real name over the six X's, so this must be a writable array, and dir_ is
    // taken from it only after the call.
    char tmpl[] = "/tmp/oska-files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    // deck.dat and other.dat hold the same five bytes, so a same-file test that compared contents
    // would wrongly match them.
    Put("deck.dat", "END\r\n");
    Put("other.dat", "END\r\n");
    Put("empty.dat", "");
    fs::create_directory(dir_ / "sub");
    // A symbolic link's target is read from the directory the link stands in, so the bare name
    // works whatever the current directory is.
    fs::create_symlink("deck.dat", dir_ / "link.dat");
    fs::create_symlink("sub", dir_ / "link.dir");
    // gone.dat is never made, so following this link fails; a test that finds it later knows that
    // something created a file through the link.
    fs::create_symlink("gone.dat", dir_ / "dangling.dat");
    // A hard link needs the full path of its target, unlike the symbolic links above. It shares
    // deck.dat's inode, so a change through either name shows in both.
    fs::create_hard_link(dir_ / "deck.dat", dir_ / "hard.dat");
    ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) { return (dir_ / name).string(); }
  // The unnamed stream closes at the end of the statement, so the bytes have left its buffer
  // before the next call looks at the file.
  void Put(const std::string& name, const std::string& text) { std::ofstream(dir_ / name) << text; }
  // A missing file also gives an empty string, so comparing with "" does not show that the file
  // exists.
  std::string Get(const std::string& name) {
    std::ifstream in(dir_ / name);
    return {std::istreambuf_iterator<char>(in), {}};
  }

  fs::path dir_;
};

TEST_F(FilesTest, OnlyRegularFilesExist) {
  // Links are followed: link.dat counts by its target, while dangling.dat has none. "deck.dat/x"
  // fails because a regular file stands where a directory is needed.
  struct Case {
    std::string path;
    bool regular;
  } cases[] = {
      {P("deck.dat"), true},      {P("empty.dat"), true},     {P("link.dat"), true},
      {P("hard.dat"), true},      {P("sub"), false},          {P("link.dir"), false},
      {P("dangling.dat"), false}, {P("pipe"), false},         {P("missing.dat"), false},
      {P("deck.dat/x"), false},   {"/dev/null", false},       {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Sys().IsRegularFile(c.path.c_str()), c.regular) << c.path;
}

TEST_F(FilesTest, SameFileSeesThroughSpellingsAndLinks) {
  // Two equal names are not enough: missing.dat does not match itself, since there is no file to
  // compare. Directories do match, as sub and link.dir show.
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
  for (const Case& c : cases) EXPECT_EQ(Sys().SameFile(c.a.c_str(), c.b.c_str()), c.same) << c.a << " " << c.b;
}

TEST_F(FilesTest, ExistsForAnythingButNothing) {
  struct Case {
    std::string path;
    bool exists;
  } cases[] = {
      {P("deck.dat"), true},     {P("sub"), true},          {P("link.dat"), true},
      {"/dev/null", true},       {P("missing.dat"), false}, {P("dangling.dat"), false},
      {P("deck.dat/x"), false},  {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(Sys().PathExists(c.path.c_str()), c.exists) << c.path;
}

TEST_F(FilesTest, OpensForReadingCreatingAndWriting) {
  int fd = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  ASSERT_GE(fd, 0);
  char buf[8];
  // Eight bytes are asked for and five come back, the length of "END\r\n"; the spare room would
  // show a file that is too long.
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  EXPECT_EQ(write(fd, "x", 1), -1);  // read only
  close(fd);

  Opened missing = Sys().OpenFile(P("missing.dat").c_str(), Open::kRead);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, OpenError::kNoSuchFile);
  // The code keeps the exact errno, while kNoSuchFile also stands for other failures, such as a
  // path that runs through a regular file.
  EXPECT_EQ(missing.code, ENOENT);
  EXPECT_STREQ(Sys().DescribeError(missing.code), "No such file or directory");

  // kCreate creates a new file but never empties an existing one:
  // EmptyFile does, once the caller has looked at the open file.
  fd = Sys().OpenFile(P("other.dat").c_str(), Open::kCreate).fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(Get("other.dat"), "END\r\n");
  EXPECT_TRUE(Sys().EmptyFile(fd));
  EXPECT_EQ(Get("other.dat"), "");
  // Nothing has been read or written through fd yet, so its position is still 0 and the file
  // becomes exactly "new", with no gap before it.
  EXPECT_EQ(write(fd, "new", 3), 3);
  close(fd);
  EXPECT_EQ(Get("other.dat"), "new");
  fd = Sys().OpenFile(P("new.dat").c_str(), Open::kCreate).fd;
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_TRUE(fs::is_regular_file(dir_ / "new.dat"));

  // kWrite neither creates nor empties.
  Opened nothing = Sys().OpenFile(P("nothing.dat").c_str(), Open::kWrite);
  EXPECT_EQ(nothing.fd, -1);
  EXPECT_EQ(nothing.error, OpenError::kNoSuchFile);
  EXPECT_FALSE(fs::exists(dir_ / "nothing.dat"));
  fd = Sys().OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  ASSERT_GE(fd, 0);
  close(fd);
  EXPECT_EQ(Get("deck.dat"), "END\r\n");

  // A directory cannot be created or written.
  Opened dir = Sys().OpenFile(P("sub").c_str(), Open::kCreate);
  EXPECT_EQ(dir.fd, -1);
  EXPECT_EQ(dir.error, OpenError::kRefused);
  EXPECT_EQ(dir.code, EISDIR);
  fd = Sys().OpenFile("/dev/null", Open::kWrite).fd;
  EXPECT_GE(fd, 0);
  EXPECT_TRUE(Sys().IsDevice(fd));
  EXPECT_TRUE(Sys().EmptyFile(fd));  // a device is left as it is
  close(fd);
}

// kCreateNew makes a new file and nothing else: whatever has the name (a
// file, a link to one, a dangling link, a directory, a FIFO) is refused and
// left as it was.
TEST_F(FilesTest, CreateNewRefusesEveryNameInUse) {
  for (const char* name : {"deck.dat", "link.dat", "dangling.dat", "sub", "pipe", "link.dir"}) {
    Opened o = Sys().OpenFile(P(name).c_str(), Open::kCreateNew);
    EXPECT_EQ(o.fd, -1) << name;
    // errno is read straight after the open; another system call put in between could overwrite
    // it.
    EXPECT_EQ(errno, EEXIST) << name;
  }
  EXPECT_EQ(Get("deck.dat"), "END\r\n");
  // Creating without the demand for a new name would follow dangling.dat and make gone.dat.
  EXPECT_FALSE(fs::exists(dir_ / "gone.dat"));
  int fd = Sys().OpenFile(P("fresh.dat").c_str(), Open::kCreateNew).fd;
  ASSERT_GE(fd, 0);
  EXPECT_EQ(write(fd, "new", 3), 3);
  Sys().CloseFile(fd);
  EXPECT_EQ(Get("fresh.dat"), "new");
}

// KindOf tells what stands at a name without following a link at its end.
TEST_F(FilesTest, KindOfDoesNotFollowTheLastLink) {
  // Only the last part of the path is left unfollowed. In "link.dir/x" the link is followed into
  // sub, where x is absent, so the answer is kNothing; "deck.dat/x" cannot be looked up at all and
  // gives kUnknown.
  struct Case {
    std::string path;
    PathKind kind;
  } cases[] = {
      {P("deck.dat"), PathKind::kRegular},    {P("hard.dat"), PathKind::kRegular},
      {P("link.dat"), PathKind::kOther},      {P("dangling.dat"), PathKind::kOther},
      {P("sub"), PathKind::kDirectory},       {P("link.dir"), PathKind::kOther},
      {P("pipe"), PathKind::kOther},          {P("missing.dat"), PathKind::kNothing},
      {P("link.dir/x"), PathKind::kNothing},  {P("deck.dat/x"), PathKind::kUnknown},
  };
  for (const Case& c : cases) EXPECT_EQ(Sys().KindOf(c.path.c_str()), c.kind) << c.path;
}

// The scratch file has no name, reads back what was written after Rewind,
// and, like every file opened, takes no standard descriptor.
TEST_F(FilesTest, ScratchFileReadsBackAndTakesNoStandardDescriptor) {
  auto entries = [&] {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir_)) ++n;
    return n;
  };
  const size_t before = entries();
  int saved = dup(0);
  ASSERT_GE(saved, 0);
  // An open takes the lowest free number, so with 0 closed a plain open would land on standard
  // input.
  close(0);
  // With TMPDIR naming the directory that entries() counts, a scratch file that kept a name there
  // would raise the count.
  setenv("TMPDIR", dir_.c_str(), 1);
  Opened scratch = Sys().OpenScratchFile();
  // Looked at while 0 is still closed, but checked only after dup2 has restored it: a failed
  // ASSERT returns at once and would leave the process without standard input.
  bool zero_closed = fcntl(0, F_GETFD) == -1;
  unsetenv("TMPDIR");
  dup2(saved, 0);
  close(saved);
  ASSERT_GT(scratch.fd, 2);
  EXPECT_TRUE(zero_closed);
  EXPECT_EQ(write(scratch.fd, "summary", 7), 7);
  // The write left the position at 7, the end of the file; without Rewind the read below would get
  // 0 bytes.
  EXPECT_TRUE(Sys().Rewind(scratch.fd));
  char buf[16];
  EXPECT_EQ(read(scratch.fd, buf, sizeof buf), 7);
  EXPECT_EQ(std::string(buf, 7), "summary");
  // Counted once with the file open and once after its close, so neither a name in use nor one
  // left behind goes unseen.
  EXPECT_EQ(entries(), before);  // no name in the folder
  close(scratch.fd);
  EXPECT_EQ(entries(), before);
}

// kReadRegular opens only a regular file, and never waits for a FIFO's
// writer.
TEST_F(FilesTest, ReadRegularOpensOnlyRegularFiles) {
  // Nobody opens this FIFO for writing, so an open that waited would hang the test rather than
  // fail it.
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
    Opened o = Sys().OpenFile(c.path.c_str(), Open::kReadRegular);
    EXPECT_EQ(o.error, c.error) << c.path;
    // A descriptor comes back exactly when the error is kNone; a refused file must not hand one
    // out.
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
  // From here until dup2 a failure message could not reach standard error, so results are stored
  // and checked only after the stream is back.
  close(2);
  int fd = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  // Saved at once, because the calls that follow may change errno before the message is printed.
  int err = errno;
  bool two_closed = fcntl(2, F_GETFD) == -1;
  Opened missing = Sys().OpenFile(P("missing.dat").c_str(), Open::kRead);
  dup2(saved, 2);
  close(saved);
  EXPECT_GT(fd, 2) << err;
  EXPECT_TRUE(two_closed);
  EXPECT_EQ(missing.fd, -1);
  EXPECT_EQ(missing.error, OpenError::kNoSuchFile);
  char buf[8];
  EXPECT_EQ(read(fd, buf, sizeof buf), 5);
  // Moving a descriptor to a higher number with a plain dup would lose the close-on-exec flag, so
  // it is checked on the moved one too.
  EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
  close(fd);
}

// The same file, whatever name or descriptor opened it.
TEST_F(FilesTest, SameOpenFileComparesTheFiles) {
  int deck = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int hard = Sys().OpenFile(P("hard.dat").c_str(), Open::kWrite).fd;
  int other = Sys().OpenFile(P("other.dat").c_str(), Open::kRead).fd;
  ASSERT_TRUE(deck >= 0 && hard >= 0 && other >= 0);
  // On Linux, opening this name opens the descriptor's file afresh, which gives a second open file
  // under a name outside the scratch directory.
  std::string by_fd = "/proc/self/fd/" + std::to_string(deck);
  int again = Sys().OpenFile(by_fd.c_str(), Open::kCreate).fd;
  ASSERT_GE(again, 0);
  EXPECT_TRUE(Sys().SameOpenFile(deck, hard));
  EXPECT_TRUE(Sys().SameOpenFile(deck, again));
  EXPECT_FALSE(Sys().SameOpenFile(deck, other));
  // No file stands behind -1, so the answer is false rather than an error.
  EXPECT_FALSE(Sys().SameOpenFile(deck, -1));
  EXPECT_TRUE(Sys().SameOpenFile(deck, P("link.dat").c_str()));
  EXPECT_FALSE(Sys().SameOpenFile(deck, P("missing.dat").c_str()));
  EXPECT_EQ(Get("deck.dat"), "END\r\n");  // opened for writing, never emptied
  EXPECT_TRUE(Sys().IsFileOrPipe(deck));
  EXPECT_FALSE(Sys().IsDevice(deck));
  for (int fd : {deck, hard, other, again}) close(fd);

  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  EXPECT_TRUE(Sys().IsFileOrPipe(pipe_fds[0]));
  close(pipe_fds[0]);
  close(pipe_fds[1]);
  int null = Sys().OpenFile("/dev/null", Open::kWrite).fd;
  EXPECT_FALSE(Sys().IsFileOrPipe(null));
  close(null);
  // A descriptor without a file has no mode, so it is neither a file nor a pipe.
  EXPECT_FALSE(Sys().IsFileOrPipe(-1));
}

// The lock belongs to one open file: a second open of the file, under any
// name, cannot have it until the first is closed.
TEST_F(FilesTest, LockFileIsExclusive) {
  int first = Sys().OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  int second = Sys().OpenFile(P("hard.dat").c_str(), Open::kWrite).fd;
  int other = Sys().OpenFile(P("other.dat").c_str(), Open::kWrite).fd;
  ASSERT_TRUE(first >= 0 && second >= 0 && other >= 0);
  EXPECT_TRUE(Sys().LockFile(first, Lock::kExclusive));
  // The refusal must come at once: a call that waited would never return, since this same thread
  // holds the first lock.
  EXPECT_FALSE(Sys().LockFile(second, Lock::kExclusive));
  EXPECT_TRUE(Sys().LockFile(other, Lock::kExclusive));
  // No duplicate of first exists, so this close drops the lock.
  close(first);
  EXPECT_TRUE(Sys().LockFile(second, Lock::kExclusive));
  close(second);
  close(other);
}

// Readers share their lock; a writer's lock excludes readers and readers
// exclude a writer.
TEST_F(FilesTest, SharedLocksExcludeTheExclusiveOne) {
  int reader = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int second_reader = Sys().OpenFile(P("hard.dat").c_str(), Open::kRead).fd;
  int writer = Sys().OpenFile(P("deck.dat").c_str(), Open::kWrite).fd;
  ASSERT_TRUE(reader >= 0 && second_reader >= 0 && writer >= 0);
  EXPECT_TRUE(Sys().LockFile(reader, Lock::kShared));
  EXPECT_TRUE(Sys().LockFile(second_reader, Lock::kShared));
  // One shared lock is enough to refuse the writer, so both readers are closed before it tries
  // again.
  EXPECT_FALSE(Sys().LockFile(writer, Lock::kExclusive));
  close(reader);
  close(second_reader);
  EXPECT_TRUE(Sys().LockFile(writer, Lock::kExclusive));
  int late_reader = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  EXPECT_FALSE(Sys().LockFile(late_reader, Lock::kShared));
  close(writer);
  // The earlier refusal leaves the descriptor usable, and the same one gets its lock once the
  // writer is closed.
  EXPECT_TRUE(Sys().LockFile(late_reader, Lock::kShared));
  close(late_reader);
}

// The descriptors the program opens are not passed on to other programs.
TEST_F(FilesTest, DescriptorsCloseOnExec) {
  int fd = Sys().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  ASSERT_GE(fd, 0);
  EXPECT_TRUE(fcntl(fd, F_GETFD) & FD_CLOEXEC);
  close(fd);
}

TEST(FindEnvCaselessTest, FindsNamesInAnyCase) {
  setenv("OskaTestVar", "mixed", 1);
  setenv("OSKATESTVAR", "upper", 1);
  setenv("OSKA_ONLY_UPPER", " value", 1);
  EXPECT_STREQ(Sys().FindEnvCaseless("OskaTestVar"), "mixed");  // the exact spelling wins
  EXPECT_STREQ(Sys().FindEnvCaseless("OSKATESTVAR"), "upper");
  // Neither spelling is exact here, so the first entry in the environment wins; setenv promises no
  // order, so either value passes.
  const char* any = Sys().FindEnvCaseless("oskatestvar");
  ASSERT_NE(any, nullptr);
  EXPECT_TRUE(std::string(any) == "mixed" || std::string(any) == "upper");
  EXPECT_STREQ(Sys().FindEnvCaseless("oska_only_upper"), " value");
  // The whole name must match up to the "=". Here 14 letters match but the entry goes on with "R";
  // in the next case the entry ends after 15 letters with one of the name still to match.
  EXPECT_EQ(Sys().FindEnvCaseless("OSKA_ONLY_UPPE"), nullptr);
  EXPECT_EQ(Sys().FindEnvCaseless("OSKA_ONLY_UPPERS"), nullptr);
  EXPECT_EQ(Sys().FindEnvCaseless(""), nullptr);
  EXPECT_EQ(Sys().FindEnvCaseless("OSKA_ONLY_UPPER= value"), nullptr);
  // Done after the last use of any, which may point into the environment and need not outlive a
  // change to it.
  unsetenv("OskaTestVar");
  unsetenv("OSKATESTVAR");
  unsetenv("OSKA_ONLY_UPPER");
  EXPECT_EQ(Sys().FindEnvCaseless("oska_only_upper"), nullptr);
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
  LocalTime t = Sys().Now();
  time_t after = RealtimeSeconds();
  tm b, a;
  localtime_r(&before, &b);
  localtime_r(&after, &a);
  bool matches = false;
  // All fields must match one of the two bounds together. If the call falls between 10:59:59 and
  // 11:00:00, either time passes, but a mixture such as 10:00:00 does not.
  for (const tm& x : {b, a}) {
    matches = matches || (t.year == x.tm_year + 1900 && t.month == x.tm_mon + 1 &&
                          t.day == x.tm_mday && t.hour == x.tm_hour && t.minute == x.tm_min &&
                          t.second == x.tm_sec);
  }
  EXPECT_TRUE(matches) << t.year << "-" << t.month << "-" << t.day << " " << t.hour << ":"
                       << t.minute << ":" << t.second;
  // The bounds carry whole seconds only, so the hundredths can be checked for range alone:
  // 999,999,999 nanoseconds divided by 10,000,000 gives 99, the highest value.
  EXPECT_GE(t.hundredth, 0);
  EXPECT_LE(t.hundredth, 99);
}

}  // namespace
}  // namespace oska::sys
