// The fake system answers as the real one does: the same table of
// operations runs on the real system in a scratch directory and on the
// fake, and must give the same answers. The tests of everything above the
// system layer rest on this.
#include "system/env.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "system/fake_env.h"

namespace oska::sys {
namespace {

namespace fs = std::filesystem;
using Kind = FakeEnv::Kind;

// One system with a few files in it: on the real one they live in a
// scratch directory, on the fake one under the same names.
class World {
 public:
  // The real world gets a directory of its own from mkdtemp; the fake one gets a new FakeEnv,
  // whose file names need no directory.
  explicit World(bool real) : real_(real) {
    if (real_) {
      // mkdtemp writes the unique name over the six X's, so the template has to be a writable
      // array; dir_ is taken from it after the call.
      char tmpl[] = "/tmp/oska-env.XXXXXX";
      EXPECT_NE(mkdtemp(tmpl), nullptr);
      dir_ = tmpl;
    } else {
      fake_ = std::make_unique<FakeEnv>();
    }
  }
  // The real directory goes with all that the test left in it. The fake's files go with fake_.
  ~World() {
    if (real_) fs::remove_all(dir_);
  }

  Env& env() { return real_ ? Env::Default() : *fake_; }
  // The path to hand to env() for a short name. Without it the real system would look in the
  // current directory instead of the scratch one.
  std::string P(const std::string& name) { return real_ ? (dir_ / name).string() : name; }

  // Puts a file in place without going through the Env under test. On the real system the data
  // matters for a regular file alone; the other kinds ignore it.
  void Make(const std::string& name, const std::string& data, Kind kind = Kind::kRegular) {
    if (!real_) {
      fake_->AddFile(name, data, kind);
      return;
    }
    switch (kind) {
      case Kind::kDirectory: fs::create_directory(dir_ / name); break;
      case Kind::kFifo: EXPECT_EQ(mkfifo(P(name).c_str(), 0600), 0); break;
      // The link's target is its own name, relative to its directory, so following it never ends
      // and the system gives up with ELOOP.
      case Kind::kLinkLoop: fs::create_symlink(name, dir_ / name); break;
      // The stream is a temporary, closed at the end of the statement, so the data is on the file
      // before the test goes on.
      default: std::ofstream(dir_ / name, std::ios::binary) << data; break;
    }
  }
  void Link(const std::string& name, const std::string& alias) {
    if (real_) {
      fs::create_hard_link(dir_ / name, dir_ / alias);
    } else {
      fake_->Link(name, alias);
    }
  }
  // Reads the contents past the Env under test, so that an error in its Read cannot hide one in
  // its Write. A name that does not exist gives an empty text in both worlds, so an empty answer
  // does not prove that the file is there.
  std::string Text(const std::string& name) {
    if (!real_) return fake_->FileText(name);
    std::ifstream in(dir_ / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }

 private:
  bool real_;
  fs::path dir_;
  std::unique_ptr<FakeEnv> fake_;
};

// Each test runs once for each parameter, true for the real system and false for the fake, and
// gets a new World each time, so changes to the files do not reach the next test.
class EnvTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    world_ = std::make_unique<World>(GetParam());
    world_->Make("deck.dat", "END\r\n");
    world_->Make("other.dat", "old text");
    world_->Make("sub", "", Kind::kDirectory);
    world_->Make("fifo", "", Kind::kFifo);
    world_->Make("loop", "", Kind::kLinkLoop);
    // The link comes after deck.dat exists: the fake ignores a link to an unknown name, and the
    // real call would throw.
    world_->Link("deck.dat", "hard.dat");
  }
  Env& env() { return world_->env(); }
  std::string P(const std::string& name) { return world_->P(name); }
  std::unique_ptr<World> world_;
};

// No case creates or changes a file, so their order does not matter. The FIFO is opened with
// kReadRegular alone, since a plain blocking open for reading would wait for a writer that never
// comes.
TEST_P(EnvTest, OpensAsTheSystemDoes) {
  struct Case {
    const char* name;
    Open how;
    OpenError error;
  } cases[] = {
      {"deck.dat", Open::kRead, OpenError::kNone},
      {"deck.dat", Open::kReadRegular, OpenError::kNone},
      {"missing.dat", Open::kRead, OpenError::kNoSuchFile},
      {"missing.dat", Open::kReadRegular, OpenError::kNoSuchFile},
      {"missing.dat", Open::kWrite, OpenError::kNoSuchFile},
      {"loop", Open::kRead, OpenError::kNoSuchFile},
      {"loop", Open::kCreate, OpenError::kNoSuchFile},
      {"sub", Open::kRead, OpenError::kNone},  // opens; its reads fail
      {"sub", Open::kReadRegular, OpenError::kRefused},
      {"sub", Open::kCreate, OpenError::kRefused},
      {"fifo", Open::kReadRegular, OpenError::kRefused},
      {"deck.dat", Open::kCreateNew, OpenError::kRefused},
      {"loop", Open::kCreateNew, OpenError::kRefused},  // never through a link
  };
  for (const Case& c : cases) {
    Opened o = env().OpenFile(P(c.name).c_str(), c.how);
    EXPECT_EQ(o.error, c.error) << c.name << " " << static_cast<int>(c.how);
    // Holds in both directions: success must give a descriptor above the standard three, and a
    // refusal must not.
    EXPECT_EQ(o.fd > 2, c.error == OpenError::kNone) << c.name;
    if (o.fd >= 0) env().CloseFile(o.fd);
  }
}

TEST_P(EnvTest, ReadsWritesAndEmpties) {
  char buf[16];
  int fd = env().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  // The five bytes of "END\r\n" fit in the buffer, so one read takes them all and the next meets
  // the end.
  EXPECT_EQ(env().Read(fd, buf, sizeof buf), 5);
  EXPECT_EQ(env().Read(fd, buf, sizeof buf), 0);
  env().CloseFile(fd);
  fd = env().OpenFile(P("sub").c_str(), Open::kRead).fd;
  // A directory opens for reading but its bytes cannot be read: a failure, -1, not an end of file,
  // 0.
  EXPECT_EQ(env().Read(fd, buf, sizeof buf), -1);
  env().CloseFile(fd);

  // kCreate never empties; EmptyFile does.
  fd = env().OpenFile(P("other.dat").c_str(), Open::kCreate).fd;
  EXPECT_EQ(world_->Text("other.dat"), "old text");
  // Nothing has been written through fd yet, so its position is still 0 and "new" lands at the
  // start of the emptied file.
  EXPECT_TRUE(env().EmptyFile(fd));
  EXPECT_EQ(env().Write(fd, "new", 3), 3);
  env().CloseFile(fd);
  EXPECT_EQ(world_->Text("other.dat"), "new");
  fd = env().OpenFile(P("created.dat").c_str(), Open::kCreate).fd;
  EXPECT_GT(fd, 2);
  env().CloseFile(fd);
  // Asked before the text, because Text would be empty for a missing file too.
  EXPECT_TRUE(env().IsRegularFile(P("created.dat").c_str()));
  EXPECT_EQ(world_->Text("created.dat"), "");

  // A temporary file created new, then renamed over an old file; removed.
  fd = env().OpenFile(P("temp.dat").c_str(), Open::kCreateNew).fd;
  EXPECT_GT(fd, 2);
  EXPECT_EQ(env().Write(fd, "whole", 5), 5);
  EXPECT_TRUE(env().CloseFile(fd));
  EXPECT_TRUE(env().RenameFile(P("temp.dat").c_str(), P("other.dat").c_str()));
  EXPECT_FALSE(env().IsRegularFile(P("temp.dat").c_str()));
  EXPECT_EQ(world_->Text("other.dat"), "whole");
  // The first rename used up the name temp.dat, so the second has no source and must leave
  // other.dat alone.
  EXPECT_FALSE(env().RenameFile(P("temp.dat").c_str(), P("other.dat").c_str()));
  EXPECT_TRUE(env().RemoveFile(P("other.dat").c_str()));
  EXPECT_FALSE(env().IsRegularFile(P("other.dat").c_str()));
  EXPECT_FALSE(env().RemoveFile(P("other.dat").c_str()));
}

TEST_P(EnvTest, KnowsFilesAndSameFiles) {
  struct Case {
    const char* name;
    bool regular;
  } cases[] = {{"deck.dat", true}, {"hard.dat", true}, {"sub", false},
               {"fifo", false},    {"loop", false},    {"missing.dat", false}};
  for (const Case& c : cases) EXPECT_EQ(env().IsRegularFile(P(c.name).c_str()), c.regular) << c.name;

  EXPECT_TRUE(env().SameFile(P("deck.dat").c_str(), P("hard.dat").c_str()));
  EXPECT_FALSE(env().SameFile(P("deck.dat").c_str(), P("other.dat").c_str()));
  // Equal names are not enough: the file has to exist.
  EXPECT_FALSE(env().SameFile(P("missing.dat").c_str(), P("missing.dat").c_str()));
  int deck = env().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
  int hard = env().OpenFile(P("hard.dat").c_str(), Open::kWrite).fd;
  int other = env().OpenFile(P("other.dat").c_str(), Open::kRead).fd;
  EXPECT_TRUE(env().SameOpenFile(deck, hard));
  EXPECT_FALSE(env().SameOpenFile(deck, other));
  EXPECT_TRUE(env().SameOpenFile(deck, P("hard.dat").c_str()));
  EXPECT_FALSE(env().SameOpenFile(deck, P("missing.dat").c_str()));
  EXPECT_TRUE(env().IsFileOrPipe(deck));
  EXPECT_FALSE(env().IsDevice(deck));
  for (int fd : {deck, hard, other}) env().CloseFile(fd);
  // Not passed through P: the fake holds a device under this same absolute name from its
  // construction.
  int null = env().OpenFile("/dev/null", Open::kWrite).fd;
  EXPECT_TRUE(env().IsDevice(null));
  EXPECT_FALSE(env().IsFileOrPipe(null));
  EXPECT_EQ(env().Write(null, "gone", 4), 4);
  env().CloseFile(null);
}

// Shared locks go together; an exclusive one excludes any other, whichever
// name opened the file, until it is closed.
TEST_P(EnvTest, LocksExcludeAsTheyShould) {
  struct Case {
    Lock first, second;
    bool second_had;
  } cases[] = {
      {Lock::kShared, Lock::kShared, true},
      {Lock::kShared, Lock::kExclusive, false},
      {Lock::kExclusive, Lock::kShared, false},
      {Lock::kExclusive, Lock::kExclusive, false},
  };
  for (const Case& c : cases) {
    int a = env().OpenFile(P("deck.dat").c_str(), Open::kRead).fd;
    int b = env().OpenFile(P("hard.dat").c_str(), Open::kRead).fd;
    int other = env().OpenFile(P("other.dat").c_str(), Open::kRead).fd;
    // The descriptor a takes its lock first, then b asks through the other name of the same file.
    // The exclusive lock on other.dat must succeed whatever happened on deck.dat, since locks
    // belong to a file.
    EXPECT_TRUE(env().LockFile(a, c.first));
    EXPECT_EQ(env().LockFile(b, c.second), c.second_had);
    EXPECT_TRUE(env().LockFile(other, Lock::kExclusive));
    env().CloseFile(a);
    // Closing a gave up its lock, so b now gets what it asked for; in the shared pair it merely
    // takes again what it holds.
    EXPECT_TRUE(env().LockFile(b, c.second));
    env().CloseFile(b);
    env().CloseFile(other);
  }
}

TEST_P(EnvTest, FindsVariables) {
  if (GetParam()) {
    // These go into the environment of the test process itself, which outlives the test, hence the
    // unsetenv calls at the end.
    setenv("OSKAENVTESTVAR", "upper", 1);
    setenv("oskaenvtestvar", "lower", 1);
  } else {
    static_cast<FakeEnv&>(env()).SetEnvironment({"OSKAENVTESTVAR=upper", "oskaenvtestvar=lower"});
  }
  EXPECT_STREQ(env().FindEnv("OSKAENVTESTVAR"), "upper");
  EXPECT_EQ(env().FindEnv("OskaEnvTestVar"), nullptr);
  // A mere beginning of a name must not match: after these 11 letters the entry has 'V', not '='.
  EXPECT_EQ(env().FindEnv("OSKAENVTEST"), nullptr);
  // The exact spelling wins even where the upper-case entry stands first.
  EXPECT_STREQ(env().FindEnvCaseless("oskaenvtestvar"), "lower");
  // Neither entry is spelt this way, so the first in the environment wins. Their order on the real
  // system is not fixed here, so either value passes.
  EXPECT_NE(env().FindEnvCaseless("OskaEnvTestVar"), nullptr);
  EXPECT_EQ(env().FindEnvCaseless("OSKAENVTESTVA"), nullptr);
  if (GetParam()) {
    unsetenv("OSKAENVTESTVAR");
    unsetenv("oskaenvtestvar");
  }
}

INSTANTIATE_TEST_SUITE_P(RealAndFake, EnvTest, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Real" : "Fake"; });

// What only the fake does: the faults a test sets.
TEST(FakeEnvTest, FailsAsTheTestSays) {
  FakeEnv env;
  FakeEnv::File& full = env.AddFile("full.txt");
  // With room for 5 bytes, "abc" leaves 2, so "defg" stops after "de" and "h" finds no room.
  full.capacity = 5;
  int fd = env.OpenFile("full.txt", Open::kCreate).fd;
  EXPECT_EQ(env.Write(fd, "abc", 3), 3);
  EXPECT_EQ(env.Write(fd, "defg", 4), 2);  // a write that stops partway
  EXPECT_EQ(env.Write(fd, "h", 1), 0);
  EXPECT_EQ(env.FileText("full.txt"), "abcde");
  env.CloseFile(fd);

  // A close that reports a failure: only of a descriptor open for writing,
  // which is released all the same.
  env.close_error = EIO;
  // Opened beside the writer to show that close_error spares a descriptor that only reads.
  int reader = env.OpenFile("full.txt", Open::kRead).fd;
  fd = env.OpenFile("full.txt", Open::kWrite).fd;
  errno = 0;
  EXPECT_FALSE(env.CloseFile(fd));
  EXPECT_EQ(errno, EIO);
  EXPECT_TRUE(env.CloseFile(reader));
  // The failed close has released its descriptor too; the three standard ones do not count.
  EXPECT_EQ(env.open_descriptors(), 0);
  env.close_error = 0;

  env.AddFile("held.txt").locked_elsewhere = true;
  fd = env.OpenFile("held.txt", Open::kWrite).fd;
  EXPECT_FALSE(env.LockFile(fd, Lock::kShared));
  // The same outside holder now has a shared lock, which lets another shared one in but still
  // keeps an exclusive one out.
  env.Find("held.txt")->elsewhere = Lock::kShared;
  EXPECT_TRUE(env.LockFile(fd, Lock::kShared));
  EXPECT_FALSE(env.LockFile(fd, Lock::kExclusive));
  env.CloseFile(fd);

  env.AddFile("gone.txt", "x");
  // The hook runs at the start of OpenFile, so the check below still sees the file and the open
  // after it does not.
  env.before_open = [](FakeEnv& e, const std::string& name) { e.Remove(name); };
  EXPECT_TRUE(env.IsRegularFile("gone.txt"));
  EXPECT_EQ(env.OpenFile("gone.txt", Open::kRead).error, OpenError::kNoSuchFile);
  EXPECT_EQ(env.open_descriptors(), 0);

  EXPECT_THROW(env.ExitNow(3), FakeEnv::Exit);
  // Pause sleeps only when standard output is a terminal, which it is not until this line.
  env.StandardOutput().kind = Kind::kTerminal;
  env.Pause();
  EXPECT_EQ(env.seconds_slept(), 1);
}

}  // namespace
}  // namespace oska::sys
