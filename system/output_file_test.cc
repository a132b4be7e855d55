#include "system/output_file.h"

#include <errno.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "system/fake_env.h"

namespace oska::sys {
namespace {

namespace fs = std::filesystem;

constexpr OutputFiles::Key kKey = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};

Env& Sys() { return Env::Default(); }

class OutputFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/oska-output-files.XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string P(const std::string& name) const { return dir_ + "/" + name; }
  void Put(const std::string& name, const std::string& text) const { std::ofstream(P(name)) << text; }
  std::string Get(const std::string& name) const {
    std::ifstream in(P(name));
    return {std::istreambuf_iterator<char>(in), {}};
  }
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_;
};

// A temporary name is a hidden name in the final name's folder, as long as
// the final name (eight bytes when that is shorter), and begins as it does;
// a final name of 255 bytes, the most a folder's entry holds, is made.
TEST_F(OutputFilesTest, TemporaryNamesAreNoLongerThanTheFinalOnes) {
  const std::string long_name(255, 'r');
  struct Case {
    std::string name;
    size_t length;  // of the temporary name
    std::string begins;
  } cases[] = {
      {"a", 8, "."},
      {"rain.dat", 8, "."},
      {"rain.data", 9, ".r"},
      {"OSKA-run-1.svg", 14, ".OSKA-r"},
      {std::string(245, 'q'), 245, "." + std::string(237, 'q')},
      {long_name, 255, "." + std::string(247, 'r')},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.size());
    OutputFiles files(Sys(), AtFinalName::kRegularFile, kKey);
    const int file = files.Create(P(c.name));
    ASSERT_GE(file, 0) << files.Reason();
    const std::string temp = fs::path(files.TemporaryName(file)).filename().string();
    EXPECT_EQ(files.TemporaryName(file), P(temp));
    EXPECT_EQ(temp.size(), c.length);
    EXPECT_EQ(temp.substr(0, c.begins.size()), c.begins);
    EXPECT_EQ(Names(), std::set<std::string>{temp});
    ASSERT_TRUE(files.Write(file, "bytes") && files.Close(file) && files.Commit()) << files.Reason();
    EXPECT_EQ(Get(c.name), "bytes");
    EXPECT_EQ(Names(), std::set<std::string>{c.name});
    fs::remove(P(c.name));
  }
  // Numbered and named files of one set, and two keys, never share one.
  std::set<std::string> seen;
  for (uint64_t k : {uint64_t{0}, uint64_t{1}}) {
    OutputFiles files(Sys(), AtFinalName::kRegularFile, {kKey[0] + k, kKey[1]});
    files.NumberFiles(P("R-run-"), {".svg", ".csv"});
    for (long index = 0; index < 6; ++index) EXPECT_TRUE(seen.insert(files.NumberedTemporaryName(index)).second);
    for (int n = 0; n < 2; ++n) {
      const int file = files.Create(P("R-run-1.svg"));
      ASSERT_GE(file, 0);
      EXPECT_TRUE(seen.insert(files.TemporaryName(file)).second);
      files.Close(file);
    }
  }
}

// What stands at a final name: nothing or a regular file takes the file; a
// directory, a FIFO or a link does not, unless the set lets a link to a
// regular file be replaced (the link goes, the file it leads to stays).
// A refusal renames nothing, and leaves no temporary file.
TEST_F(OutputFilesTest, FinalNamesTakeOnlyWhatTheRuleAllows) {
  Put("target", "target");
  struct Case {
    const char* what;
    AtFinalName rule;
    bool taken;
    const char* reason;
  } cases[] = {
      {"nothing", AtFinalName::kRegularFile, true, ""},
      {"file", AtFinalName::kRegularFile, true, ""},
      {"link", AtFinalName::kRegularFile, false, "not a regular file"},
      {"dangling", AtFinalName::kRegularFile, false, "not a regular file"},
      {"fifo", AtFinalName::kRegularFile, false, "not a regular file"},
      {"dir", AtFinalName::kRegularFile, false, "Is a directory"},
      {"link", AtFinalName::kRegularFileOrLinkToOne, true, ""},
      {"dangling", AtFinalName::kRegularFileOrLinkToOne, true, ""},
      {"fifo", AtFinalName::kRegularFileOrLinkToOne, false, "not a regular file"},
      {"linked-fifo", AtFinalName::kRegularFileOrLinkToOne, false, "not a regular file"},
      {"dir", AtFinalName::kRegularFileOrLinkToOne, false, "Is a directory"},
  };
  for (const Case& c : cases) {
    const std::string what = c.what;
    SCOPED_TRACE(what + (c.rule == AtFinalName::kRegularFile ? " (regular only)" : " (or a link)"));
    Put("old", "old");
    const std::string name = P("out");
    if (what == "file") Put("out", "old out");
    if (what == "link") fs::create_symlink("target", name);
    if (what == "dangling") fs::create_symlink("gone", name);
    if (what == "fifo") {
      ASSERT_EQ(mkfifo(name.c_str(), 0600), 0);
    }
    if (what == "linked-fifo") {
      ASSERT_EQ(mkfifo(P("pipe").c_str(), 0600), 0);
      fs::create_symlink("pipe", name);
    }
    if (what == "dir") fs::create_directory(name);
    const std::set<std::string> before = Names();
    {
      OutputFiles files(Sys(), c.rule, kKey);
      const int old = files.Create(P("old"));
      const int out = files.Create(name);
      ASSERT_TRUE(files.Write(old, "new") && files.Write(out, "new out") && files.Close(old) && files.Close(out));
      EXPECT_EQ(files.Commit(), c.taken);
      if (!c.taken) {
        EXPECT_EQ(files.FailedName(), name);
        EXPECT_EQ(files.Reason(), c.reason);
      }
    }
    EXPECT_EQ(Get("target"), "target");
    if (c.taken) {
      EXPECT_EQ(Get("old"), "new");
      EXPECT_EQ(fs::symlink_status(name).type(), fs::file_type::regular);
      EXPECT_EQ(Get("out"), "new out");
    } else {
      EXPECT_EQ(Get("old"), "old");
      EXPECT_EQ(Names(), before);
    }
    fs::remove_all(name);
    fs::remove(P("pipe"));
  }
}

// Anything at a temporary name, a link above all, is neither followed nor
// replaced nor removed: the file fails, naming its final name.
TEST_F(OutputFilesTest, ATakenTemporaryNameIsLeftAlone) {
  Put("victim", "victim");
  std::string temp;
  {
    OutputFiles probe(Sys(), AtFinalName::kRegularFile, kKey);
    const int file = probe.Create(P("deck.dat"));
    temp = probe.TemporaryName(file);
  }
  fs::create_symlink(P("victim"), temp);
  OutputFiles files(Sys(), AtFinalName::kRegularFile, kKey);
  EXPECT_EQ(files.Create(P("deck.dat")), -1);
  EXPECT_EQ(files.FailedName(), P("deck.dat"));
  EXPECT_EQ(files.Reason(), "its temporary name is taken");
  files.Abandon();
  EXPECT_TRUE(fs::is_symlink(temp));
  EXPECT_EQ(Get("victim"), "victim");
  EXPECT_EQ(Names(), (std::set<std::string>{"victim", fs::path(temp).filename().string()}));
}

// On a system in memory: several files open at once and written in turn;
// a write, a close or a rename that fails takes every file of the set with
// it, names the file, and leaves the old files and no temporary one.
TEST(OutputFilesOnAFakeSystem, ASetIsWrittenWholeOrNotAtAll) {
  struct Case {
    const char* what;
    const char* failed;
    const char* reason;
  } cases[] = {
      {"nothing fails", "", ""},
      {"a full disk", "d/B", "No space left on device"},
      {"a close", "d/A", "Disk quota exceeded"},
      {"a directory at a numbered name", "d/N-2.csv", "Is a directory"},
  };
  for (const Case& c : cases) {
    const std::string what = c.what;
    SCOPED_TRACE(what);
    FakeEnv env;
    env.AddFile("d/A", "old A");
    env.AddFile("d/B", "old B");
    if (what == "a directory at a numbered name") env.AddFile("d/N-2.csv", "", FakeEnv::Kind::kDirectory);
    const std::vector<std::string> before = env.Names();
    bool ok = true;
    {
      OutputFiles files(env);
      files.NumberFiles("d/N-", {".svg", ".csv"});
      const int a = files.Create("d/A"), b = files.Create("d/B");
      ASSERT_TRUE(a >= 0 && b >= 0);
      for (long index = 0; index < 4; ++index) ok = ok && files.WriteNumbered(index, "numbered");
      if (what == "a full disk") {
        ok = ok && files.Write(a, "new A");
        env.Find(files.TemporaryName(b))->capacity = 3;
        ok = ok && files.Write(b, "new B");
      } else {
        ok = ok && files.Write(a, "new ") && files.Write(b, "new B") && files.Write(a, "A");
      }
      if (what == "a close") env.close_error = EDQUOT;
      ok = ok && files.Close(a);
      env.close_error = 0;
      ok = ok && (what == "a full disk" || files.Close(b)) && files.Commit();
      EXPECT_EQ(files.FailedName(), c.failed);
      EXPECT_EQ(files.Reason(), c.reason);
    }
    EXPECT_EQ(ok, what == "nothing fails");
    if (ok) {
      EXPECT_EQ(env.FileText("d/A"), "new A");
      EXPECT_EQ(env.FileText("d/B"), "new B");
      EXPECT_EQ(env.FileText("d/N-2.svg"), "numbered");
      EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "d/A", "d/B", "d/N-1.csv", "d/N-1.svg",
                                                       "d/N-2.csv", "d/N-2.svg"}));
    } else {
      EXPECT_EQ(env.FileText("d/A"), "old A");
      EXPECT_EQ(env.FileText("d/B"), "old B");
      EXPECT_EQ(env.Names(), before);
    }
    EXPECT_EQ(env.open_descriptors(), 0);
  }
}

// A stopping signal removes the temporary files of every set alive, the
// named and the numbered, but no file that has its final name; then the
// program ends by the signal.
TEST(OutputFilesOnAFakeSystem, AStopRemovesEveryTemporaryFile) {
  FakeEnv env;
  OutputFiles::CatchStops(env);
  ASSERT_NE(env.stop_handler(), nullptr);
  env.AddFile("kept", "kept");
  OutputFiles committed(env), deck(env), charts(env);
  const int k = committed.Create("kept");
  ASSERT_TRUE(committed.Write(k, "new") && committed.Close(k) && committed.Commit());
  ASSERT_GE(deck.Create("deck.dat"), 0);
  charts.NumberFiles("out/R-run-", {".svg", ".csv"});
  for (long index = 0; index < 3; ++index) ASSERT_TRUE(charts.WriteNumbered(index, "chart"));
  EXPECT_EQ(env.Names().size(), 6u);
  try {
    env.stop_handler()(SIGTERM);
    ADD_FAILURE() << "the program went on";
  } catch (const FakeEnv::Exit& exit) {
    EXPECT_EQ(exit.status, 128 + SIGTERM);
  }
  EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "kept"}));
  EXPECT_EQ(env.FileText("kept"), "new");
}

// A whole file in one call: it replaces the old one, or the old one stays.
TEST(OutputFilesOnAFakeSystem, WriteWholeFile) {
  FakeEnv env;
  env.AddFile("tables.tsv", "old");
  EXPECT_TRUE(WriteWholeFile(env, "tables.tsv", "new"));
  EXPECT_EQ(env.FileText("tables.tsv"), "new");
  env.close_error = EIO;
  std::string reason;
  EXPECT_FALSE(WriteWholeFile(env, "tables.tsv", "newer", &reason));
  EXPECT_EQ(reason, "Input/output error");
  EXPECT_EQ(env.FileText("tables.tsv"), "new");
  EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "tables.tsv"}));
}

// Two outputs that would end as one file, however their folders are
// spelled, and two that would not.
TEST(SameDestination, FoldersSpelledApartAreOne) {
  struct Case {
    const char *a, *b;
    bool same;
  } cases[] = {
      {"out.csv", "out.csv", true},          {"out.csv", "./out.csv", true},
      {"a//b/./c.csv", "a/b/c.csv", true},   {"a/c.csv/", "a/c.csv", true},
      {"/c.csv", "//c.csv", true},           {"a/c.csv", "b/c.csv", false},
      {"a/c.csv", "a/d.csv", false},         {"/a/c.csv", "a/c.csv", false},
  };
  FakeEnv env;
  for (const Case& c : cases) {
    EXPECT_EQ(SameDestination(env, c.a, c.b), c.same) << c.a << " ~ " << c.b;
    EXPECT_EQ(SameDestination(env, c.b, c.a), c.same) << c.b << " ~ " << c.a;
  }
  // Folders that both exist are compared as files (x and y are two); where
  // one does not, as spellings.
  env.AddFile("x/one.csv", "");
  env.AddFile("x", "", FakeEnv::Kind::kDirectory);
  env.AddFile("y", "", FakeEnv::Kind::kDirectory);
  EXPECT_TRUE(SameDestination(env, "x/one.csv", "./x/one.csv"));
  EXPECT_FALSE(SameDestination(env, "x/one.csv", "y/one.csv"));
}

}  // namespace
}  // namespace oska::sys
