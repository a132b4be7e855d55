#include "plot/outputs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "plot/test_util.h"
#include "system/fake_env.h"

namespace plot {
namespace {

namespace fs = std::filesystem;
using testing::ReadFile;

oska::sys::Env& Sys() { return oska::sys::Env::Default(); }

constexpr Outputs::Key kKey = {0x0706050403020100ull, 0x0f0e0d0c0b0a0908ull};

class OutputsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/oska-outputs.XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }

  std::string dir_;
};

// A temporary name is a hidden name in the same folder that begins as the
// final one does, exactly as long, and no two files of a report, or of two
// keys, share one.
TEST_F(OutputsTest, TemporaryNamesAreAsLongAsTheFinalOnesAndPerFile) {
  for (const std::string& name : {std::string("OSKA"), std::string(), std::string("d\xc3\xa6ta"), std::string(200, 'r')}) {
    Outputs outputs(Sys(), dir_, name, kKey);
    Outputs other(Sys(), dir_, name, {kKey[0] + 1, kKey[1]});
    std::set<std::string> seen;
    for (int run : {1, 2, 10, 123456}) {
      for (const char* ext : {"svg", "csv"}) {
        std::string final_name = outputs.FinalName(run, ext);
        std::string temp = outputs.TempName(run, ext);
        EXPECT_EQ(final_name, dir_ + "/" + name + "-run-" + std::to_string(run) + "." + ext);
        EXPECT_EQ(temp.size(), final_name.size()) << temp;
        EXPECT_EQ(temp.substr(0, temp.size() - 7), dir_ + "/." + final_name.substr(dir_.size() + 1, final_name.size() - dir_.size() - 9)) << temp;
        EXPECT_TRUE(seen.insert(temp).second) << "two files share " << temp;
        EXPECT_TRUE(seen.insert(other.TempName(run, ext)).second) << "two keys share " << temp;
      }
    }
    other.Abandon();
    outputs.Abandon();
  }
}

// Anything standing at a temporary name, a link above all, is neither
// followed nor replaced nor removed: the write fails naming the final file.
TEST_F(OutputsTest, NothingIsWrittenThroughOrOverWhatHoldsATemporaryName) {
  const std::string victim = dir_ + "/victim";
  {
    std::FILE* f = std::fopen(victim.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("victim\n", f);
    std::fclose(f);
  }
  struct Row {
    const char* what;
    bool link;
  } rows[] = {{"a link to a file", true}, {"a file", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Outputs outputs(Sys(), dir_, "OSKA", kKey);
    outputs.Write(1, "svg", "chart\n");
    const std::string planted = outputs.TempName(1, "csv");
    if (row.link) {
      ASSERT_EQ(::symlink(victim.c_str(), planted.c_str()), 0);
    } else {
      fs::copy_file(victim, planted);
    }
    try {
      outputs.Write(1, "csv", "table\n");
      ADD_FAILURE() << "written over " << planted;
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), "cannot write " + outputs.FinalName(1, "csv") + ": its temporary name is taken");
    }
    outputs.Abandon();
    EXPECT_EQ(ReadFile(victim), "victim\n");
    EXPECT_EQ(fs::is_symlink(planted), row.link);
    EXPECT_EQ(ReadFile(planted), "victim\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"victim", fs::path(planted).filename().string()}));
    fs::remove(planted);
  }
}

// The files are created with mode 0666 less the umask, and committed under
// their final names with exactly the bytes written.
TEST_F(OutputsTest, CommittedFilesHaveTheirBytesAndTheUmasksMode) {
  for (mode_t mask : {022, 077, 0}) {
    SCOPED_TRACE(mask);
    mode_t was = ::umask(mask);
    Outputs outputs(Sys(), dir_, "OSKA", kKey);
    outputs.Write(1, "svg", "chart 1\n");
    outputs.Write(1, "csv", "table 1\n");
    outputs.Write(2, "svg", std::string(100000, 'x'));
    outputs.Commit();
    ::umask(was);
    EXPECT_EQ(Names(), (std::set<std::string>{"OSKA-run-1.svg", "OSKA-run-1.csv", "OSKA-run-2.svg"}));
    EXPECT_EQ(ReadFile(dir_ + "/OSKA-run-1.csv"), "table 1\n");
    EXPECT_EQ(ReadFile(dir_ + "/OSKA-run-2.svg"), std::string(100000, 'x'));
    struct stat st;
    ASSERT_EQ(::stat((dir_ + "/OSKA-run-1.svg").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
    for (const auto& e : fs::directory_iterator(dir_)) fs::remove(e.path());
  }
}

// On a system in memory: a final name that holds anything but a regular
// file fails the commit before any file is renamed; every old file keeps
// its bytes, and no temporary file is left.
// The files of the report as a whole go in with the runs' files: nothing
// at their names until the commit, their bytes whole after it, a scratch
// file's bytes copied whole, and nothing left when the outputs are given
// up. Their temporary names are taken new like the others.
TEST_F(OutputsTest, ExtraFilesCommitAndAbandonWithTheOthers) {
  const std::string page = dir_ + "/OSKA.html", csv = dir_ + "/summary.csv";
  {
    Outputs outputs(Sys(), dir_, "OSKA", kKey);
    outputs.Write(1, "svg", "<svg/>");
    outputs.Write(1, "csv", "table\n");
    outputs.BeginExtra(page);
    outputs.AppendText("<html>");
    oska::sys::Opened scratch = Sys().OpenScratchFile();
    ASSERT_GE(scratch.fd, 0);
    const std::string big(100000, 'x');
    ASSERT_EQ(Sys().Write(scratch.fd, big.data(), static_cast<long>(big.size())), static_cast<long>(big.size()));
    outputs.AppendFile(scratch.fd);
    Sys().CloseFile(scratch.fd);
    outputs.AppendText("</html>");
    outputs.EndExtra();
    outputs.BeginExtra(csv);
    outputs.AppendText("run\n");
    outputs.EndExtra();
    EXPECT_FALSE(fs::exists(page));
    EXPECT_EQ(Names().size(), 4u);  // all under temporary names
    outputs.Commit();
    EXPECT_EQ(ReadFile(page), "<html>" + big + "</html>");
    EXPECT_EQ(ReadFile(csv), "run\n");
    EXPECT_EQ(Names(), (std::set<std::string>{"OSKA-run-1.svg", "OSKA-run-1.csv", "OSKA.html", "summary.csv"}));
  }
  {
    Outputs outputs(Sys(), dir_, "OSKA", kKey);
    outputs.BeginExtra(dir_ + "/other.html");
    outputs.AppendText("new");
    outputs.EndExtra();
    // The same key: the same temporary name, taken, and refused.
    Outputs twin(Sys(), dir_, "OSKA", kKey);
    EXPECT_THROW(twin.BeginExtra(dir_ + "/other.html"), OutputError);
    twin.Abandon();
    outputs.Abandon();
  }
  EXPECT_EQ(Names(), (std::set<std::string>{"OSKA-run-1.svg", "OSKA-run-1.csv", "OSKA.html", "summary.csv"}));
  EXPECT_EQ(ReadFile(page).size(), 100013u);
}

TEST(OutputsOnAFakeSystem, AFinalNameThatIsNoFileRenamesNothing) {
  using Kind = oska::sys::FakeEnv::Kind;
  struct Row {
    const char* name;
    Kind kind;
    const char* message;
  } rows[] = {
      {"d/OSKA-run-2.csv", Kind::kDirectory, "cannot write d/OSKA-run-2.csv: Is a directory"},
      {"d/OSKA-run-1.svg", Kind::kFifo, "cannot write d/OSKA-run-1.svg: not a regular file"},
      {"d/OSKA-run-2.svg", Kind::kDevice, "cannot write d/OSKA-run-2.svg: not a regular file"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    oska::sys::FakeEnv env;
    for (const char* old : {"d/OSKA-run-1.svg", "d/OSKA-run-1.csv", "d/OSKA-run-2.svg", "d/OSKA-run-2.csv"}) {
      env.AddFile(old, std::string("old ") + old);
    }
    env.AddFile(row.name, "", row.kind);
    Outputs outputs(env, "d", "OSKA");
    for (int run : {1, 2}) {
      outputs.Write(run, "svg", "chart");
      outputs.Write(run, "csv", "table");
    }
    try {
      outputs.Commit();
      ADD_FAILURE() << "committed";
    } catch (const OutputError& e) {
      EXPECT_EQ(std::string(e.what()), row.message);
    }
    outputs.Abandon();
    for (const char* old : {"d/OSKA-run-1.svg", "d/OSKA-run-1.csv", "d/OSKA-run-2.svg", "d/OSKA-run-2.csv"}) {
      if (std::string(old) != row.name) {
        EXPECT_EQ(env.FileText(old), std::string("old ") + old);
      }
    }
    EXPECT_EQ(env.Find(row.name)->kind, row.kind);
    for (int run : {1, 2}) {
      for (const char* ext : {"svg", "csv"}) EXPECT_FALSE(env.Exists(outputs.TempName(run, ext)));
    }
  }
}

// On a system in memory: a write that the system refuses only when the
// file is closed (a network disk, a quota) fails the run like any failed
// write, naming the final file, whichever file it strikes; the old files
// keep their bytes and no temporary file is left.
TEST(OutputsOnAFakeSystem, AFailedCloseFailsTheRun) {
  struct Row {
    int run;
    const char* ext;
    int error;
    const char* message;
  } rows[] = {
      {1, "svg", EIO, "cannot write d/OSKA-run-1.svg: Input/output error"},
      {2, "csv", EDQUOT, "cannot write d/OSKA-run-2.csv: Disk quota exceeded"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.message);
    oska::sys::FakeEnv env;
    const char* olds[] = {"d/OSKA-run-1.svg", "d/OSKA-run-1.csv", "d/OSKA-run-2.svg", "d/OSKA-run-2.csv"};
    for (const char* old : olds) env.AddFile(old, std::string("old ") + old);
    std::vector<std::string> temporaries;
    {
      Outputs outputs(env, "d", "OSKA");
      try {
        for (int run : {1, 2}) {
          for (const char* ext : {"svg", "csv"}) {
            temporaries.push_back(outputs.TempName(run, ext));
            if (run == row.run && std::string(ext) == row.ext) env.close_error = row.error;
            outputs.Write(run, ext, "new");
          }
        }
        outputs.Commit();
        ADD_FAILURE() << "committed";
      } catch (const OutputError& e) {
        EXPECT_EQ(std::string(e.what()), row.message);
      }
    }
    for (const char* old : olds) EXPECT_EQ(env.FileText(old), std::string("old ") + old);
    for (const std::string& temp : temporaries) EXPECT_FALSE(env.Exists(temp)) << temp;
    EXPECT_EQ(env.open_descriptors(), 0);
  }
}

}  // namespace
}  // namespace plot
