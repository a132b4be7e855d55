// oska-plot whole, in-process on a system in memory: the files it leaves,
// its summary, its messages and its exit status.
#include "plot/app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plot/test_util.h"
#include "system/fake_env.h"

namespace plot {
namespace {

using oska::sys::FakeEnv;
using testing::ReadFile;
using testing::SourcePath;

const std::string& SampleReport() {
  static const std::string report = ReadFile(SourcePath("tests/decks/rain-then-ebd/expected.report"));
  return report;
}

struct Outcome {
  int status;
  std::string out, err;
};

Outcome PlotOn(FakeEnv& env, std::vector<const char*> args) {
  args.insert(args.begin(), "oska-plot");
  const int status = RunPlot(env, static_cast<int>(args.size()), args.data());
  return {status, env.OutputText(), env.ErrorText()};
}

TEST(RunPlot, WritesEveryRunsFilesAndTheSummary) {
  FakeEnv env;
  env.AddFile("OSKA.TXT", SampleReport());
  const Outcome got = PlotOn(env, {"OSKA.TXT"});
  EXPECT_EQ(got.status, kExitDone) << got.err;
  EXPECT_EQ(got.err, "");
  for (const char* name : {"./OSKA-run-1.svg", "./OSKA-run-1.csv", "./OSKA-run-2.svg", "./OSKA-run-2.csv"}) {
    EXPECT_TRUE(env.Exists(name)) << name;
  }
  EXPECT_NE(got.out.find("   1  RAIN         0.563        21.4       3.8"), std::string::npos) << got.out;
  EXPECT_EQ(env.FileText("OSKA.TXT"), SampleReport());
  EXPECT_EQ(env.open_descriptors(), 0);
}

// Every output that is the report, whatever name leads to it, and a
// summary CSV that is another output: exit 2, one line naming both, the
// report as it was and no file written.
TEST(RunPlot, RefusesAnOutputThatIsTheReportOrAnotherOutput) {
  struct Case {
    const char* name;
    const char* alias;  // another name of the report, or null
    std::vector<const char*> args;
    const char* message;
  } cases[] = {
      {"the summary CSV", nullptr, {"--summary-csv", "OSKA.TXT", "OSKA.TXT"},
       "oska-plot: cannot write OSKA.TXT: it is the report being read (OSKA.TXT)\n"},
      {"the page, by another name", "out/OSKA.html", {"-o", "out", "--html", "OSKA.TXT"},
       "oska-plot: cannot write out/OSKA.html: it is the report being read (OSKA.TXT)\n"},
      {"a run's chart", "out/OSKA-run-2.svg", {"-o", "out", "OSKA.TXT"},
       "oska-plot: cannot write out/OSKA-run-2.svg: it is the report being read (OSKA.TXT)\n"},
      {"the summary CSV on a run's table", nullptr, {"-o", "out", "--summary-csv", "out/OSKA-run-1.csv", "OSKA.TXT"},
       "oska-plot: cannot write the summary CSV to out/OSKA-run-1.csv: it is the table of run 1 "
       "(out/OSKA-run-1.csv)\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeEnv env;
    env.AddFile("OSKA.TXT", SampleReport());
    if (c.alias != nullptr) env.Link("OSKA.TXT", c.alias);
    const Outcome got = PlotOn(env, c.args);
    EXPECT_EQ(got.status, kExitBadUsage);
    EXPECT_EQ(got.err, c.message);
    EXPECT_EQ(got.out, "");
    EXPECT_EQ(env.FileText("OSKA.TXT"), SampleReport());
    for (const char* name : {"out/OSKA-run-1.svg", "out/OSKA-run-1.csv", "./OSKA-run-1.svg", "out/OSKA-run-2.csv"}) {
      EXPECT_FALSE(env.Exists(name)) << name;
    }
    EXPECT_EQ(env.open_descriptors(), 0);
  }
}

TEST(RunPlot, ShortHelpIsTheHelp) {
  FakeEnv a, b;
  EXPECT_EQ(PlotOn(a, {"-h"}).status, kExitDone);
  EXPECT_EQ(PlotOn(b, {"--help"}).status, kExitDone);
  EXPECT_EQ(a.OutputText(), kUsageText);
  EXPECT_EQ(b.OutputText(), kUsageText);
}

}  // namespace
}  // namespace plot
