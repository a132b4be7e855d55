#include "oskafit/app.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/fake_env.h"
#include "system/output_file.h"

namespace oskafit {
namespace {

int FitWith(oska::sys::FakeEnv& env, std::vector<const char*> args) {
  args.insert(args.begin(), "oska-fit");
  return RunFit(env, static_cast<int>(args.size()), args.data());
}

const char kTable[] = "series,duration,intensity\n"
                      "a,5,6.0\na,10,5.0\na,15,4.3\na,30,3.0\na,60,2.0\n"
                      "b,5,6.1\nb,10,5.0\nb,15,4.3\nb,30,3.0\nb,60,2.0\n";

TEST(App, DecksAreWrittenWholeAndNamed) {
  oska::sys::FakeEnv env;
  env.AddFile("in.csv", kTable);
  EXPECT_EQ(FitWith(env, {"--deck", "D.DAT", "--ebd", "E.DAT", "in.csv"}), kExitDone);
  EXPECT_EQ(env.ErrorText(), "");
  const std::string deck = env.FileText("D.DAT");
  EXPECT_EQ(deck.substr(0, 33), "$ series a\r\nRAIN\r\nT=5       I=6\r\n");
  EXPECT_EQ(deck.substr(deck.size() - 10), "RUN\r\nEND\r\n");
  EXPECT_NE(env.FileText("E.DAT").find("\r\nEBD\r\nE="), std::string::npos);
  EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "D.DAT", "E.DAT", "in.csv"}));
  EXPECT_NE(env.OutputText().find("series b (5 points, line 7)"), std::string::npos);
}

// A bad row, or an output that fills the disk, leaves no deck and no
// temporary file behind.
TEST(App, NothingIsLeftWhenTheRunFails) {
  {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", std::string(kTable) + "b,90,x\n");
    EXPECT_EQ(FitWith(env, {"--deck", "D.DAT", "in.csv"}), kExitBadInput);
    EXPECT_EQ(env.ErrorText(), "oska-fit: in.csv:12:6: intensity \"x\": not a number\n");
    EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "in.csv"}));
  }
}

// A deck's name that holds a FIFO, a device or a directory is refused
// before the table is read: renaming the deck onto it would put a file in
// the place of the device or the pipe another program reads.
TEST(App, ADeckNameThatIsNoFileIsRefused) {
  const oska::sys::FakeEnv::Kind kinds[] = {oska::sys::FakeEnv::Kind::kFifo,
                                            oska::sys::FakeEnv::Kind::kDevice,
                                            oska::sys::FakeEnv::Kind::kDirectory};
  for (const char* option : {"--deck", "--ebd"}) {
    for (const oska::sys::FakeEnv::Kind kind : kinds) {
      oska::sys::FakeEnv env;
      env.AddFile("in.csv", kTable);
      env.AddFile("OUT", "", kind);
      EXPECT_EQ(FitWith(env, {option, "OUT", "in.csv"}), kExitBadUsage) << option;
      EXPECT_EQ(env.ErrorText(),
                "oska-fit: OUT: not a regular file (a deck is written only as a file)\n"
                "Try 'oska-fit --help'.\n");
      ASSERT_TRUE(env.Exists("OUT"));
      EXPECT_EQ(env.Find("OUT")->kind, kind);
      EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "OUT", "in.csv"}));
      EXPECT_EQ(env.OutputText(), "");
    }
  }
}

// A close that reports the writes lost (a network disk, a quota) fails the
// run: the deck does not take its name and the old file stays.
TEST(App, ADeckLostAtItsCloseIsNotRenamed) {
  oska::sys::FakeEnv env;
  env.AddFile("in.csv", kTable);
  env.AddFile("D.DAT", "old");
  env.close_error = 5;  // EIO
  EXPECT_EQ(FitWith(env, {"--deck", "D.DAT", "in.csv"}), kExitBadInput);
  EXPECT_EQ(env.ErrorText(), "oska-fit: D.DAT: cannot be written\n");
  EXPECT_EQ(env.FileText("D.DAT"), "old");
  EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "D.DAT", "in.csv"}));
}

// Whatever stands at a deck's temporary name is left alone, and the deck is
// not made: the old file keeps its bytes. (The system in memory draws its
// random bytes from 0 up, so the key, and the name, are known.)
TEST(App, ATakenTemporaryNameIsLeftAlone) {
  std::string temp;
  {
    oska::sys::FakeEnv probe;
    oska::sys::OutputFiles files(probe, oska::sys::AtFinalName::kRegularFileOrLinkToOne);
    temp = files.TemporaryName(files.Create("D.DAT"));
  }
  oska::sys::FakeEnv env;
  env.AddFile("in.csv", kTable);
  env.AddFile(temp, "someone's");
  env.AddFile("D.DAT", "old");
  EXPECT_EQ(FitWith(env, {"--deck", "D.DAT", "in.csv"}), kExitBadInput);
  EXPECT_EQ(env.ErrorText(), "oska-fit: D.DAT: cannot be created\n");
  EXPECT_EQ(env.FileText(temp), "someone's");
  EXPECT_EQ(env.FileText("D.DAT"), "old");
  EXPECT_EQ(env.Names(), (std::vector<std::string>{temp, "/dev/null", "D.DAT", "in.csv"}));
}

// The two decks take their names together or not at all: a FIFO that
// comes to stand at the EBD deck's name while the table is read keeps the
// RAIN deck from replacing its old file too.
TEST(App, BothDecksOrNeither) {
  oska::sys::FakeEnv env;
  env.AddFile("in.csv", kTable);
  env.AddFile("D.DAT", "old D");
  int temporaries = 0;
  env.before_open = [&temporaries](oska::sys::FakeEnv& e, const std::string& name) {
    if (name[0] == '.' && ++temporaries == 2) e.AddFile("E.DAT", "", oska::sys::FakeEnv::Kind::kFifo);
  };
  EXPECT_EQ(FitWith(env, {"--deck", "D.DAT", "--ebd", "E.DAT", "in.csv"}), kExitBadInput);
  EXPECT_EQ(env.ErrorText(), "oska-fit: E.DAT: cannot be written\n");
  EXPECT_EQ(env.FileText("D.DAT"), "old D");
  EXPECT_EQ(env.Find("E.DAT")->kind, oska::sys::FakeEnv::Kind::kFifo);
  EXPECT_EQ(env.Names(), (std::vector<std::string>{"/dev/null", "D.DAT", "E.DAT", "in.csv"}));
}

// A table of many series of every kind: scattered points, points out of
// order, durations outside the report's table, series the program refuses
// (rising, too few durations), names that CSV must quote.
std::string ManySeries(int n) {
  std::string t = "series,duration,intensity\n";
  char row[96];
  for (int k = 0; k < n; ++k) {
    const double durations[] = {5, 10, 15, 30, 60, 90, 2};
    const int points = 5 + k % 3;
    for (int j = 0; j < points; ++j) {
      double d = durations[j], i = 40 / std::pow(d + 8, 0.75) * (1 + 0.03 * std::sin(k + 1.7 * j));
      if (k % 11 == 3) i = 1 + j;                // rising: the program refuses it
      if (k % 13 == 5 && j > 1) d = 15;          // too few durations
      if (k % 7 == 2 && j == 0) d = 20;          // out of order
      std::snprintf(row, sizeof row, k % 9 == 4 ? "\"s,%d\",%g,%.3f\n" : "s%d,%g,%.3f\n", k, d, i);
      t += row;
    }
  }
  return t;
}

// Series fitted on several threads come out as one thread writes them,
// byte for byte, in every format and in the decks.
TEST(App, ManyThreadsWriteWhatOneWrites) {
  const std::string table = ManySeries(300);
  const std::vector<std::vector<const char*>> variants = {
      {"--format", "table"}, {"--format", "csv"}, {"--format", "json", "--units", "mm"}};
  for (const auto& variant : variants) {
    std::string out[2], deck[2], ebd[2];
    int k = 0;
    for (const char* jobs : {"1", "5"}) {
      oska::sys::FakeEnv env;
      env.AddFile("in.csv", table);
      std::vector<const char*> args = variant;
      for (const char* a : {"--jobs", jobs, "--deck", "D.DAT", "--ebd", "E.DAT", "in.csv"}) args.push_back(a);
      // Some series are refused (rising, too few durations): status 3.
      ASSERT_EQ(FitWith(env, args), kExitRefused) << env.ErrorText();
      out[k] = env.OutputText(), deck[k] = env.FileText("D.DAT"), ebd[k] = env.FileText("E.DAT");
      ++k;
    }
    EXPECT_GT(out[0].size(), 30000u);
    EXPECT_TRUE(out[0] == out[1]) << variant[1];
    EXPECT_TRUE(deck[0] == deck[1]) << variant[1];
    EXPECT_TRUE(ebd[0] == ebd[1]) << variant[1];
  }
}

// A bad row far into the table: on any number of threads, the series
// before it are written, then the error; no deck is left. Standard output
// that fills stops the run on every thread, with its error.
TEST(App, ManyThreadsStopAsOneDoes) {
  const std::string table = ManySeries(200) + "zz,90,x\n";
  std::string out[2];
  int k = 0;
  for (const char* jobs : {"1", "4"}) {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", table);
    EXPECT_EQ(FitWith(env, {"--jobs", jobs, "--format", "csv", "--deck", "D.DAT", "in.csv"}), kExitBadInput);
    EXPECT_EQ(env.ErrorText(), "oska-fit: in.csv:1201:7: intensity \"x\": not a number\n");
    EXPECT_FALSE(env.Exists("D.DAT"));
    EXPECT_FALSE(env.Exists("D.DAT.oska-fit-0"));
    out[k++] = env.OutputText();
  }
  EXPECT_GT(out[0].size(), 100000u);
  EXPECT_TRUE(out[0] == out[1]);

  oska::sys::FakeEnv env;
  env.AddFile("in.csv", ManySeries(300));
  env.StandardOutput().capacity = 70000;
  EXPECT_EQ(FitWith(env, {"--jobs", "4", "--format", "csv", "--deck", "D.DAT", "in.csv"}), kExitBadInput);
  EXPECT_EQ(env.ErrorText(), "oska-fit: standard output cannot be written\n");
  EXPECT_FALSE(env.Exists("D.DAT"));
  EXPECT_FALSE(env.Exists("D.DAT.oska-fit-0"));
}

// --columns keeps the columns named, in the record's order, in CSV and in
// JSON; a name that is no column, b_mm without mm, and the table format are
// refused before anything is read.
TEST(App, ColumnsChooseTheFields) {
  {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", kTable);
    ASSERT_EQ(FitWith(env, {"--format", "csv", "--columns", "d,fit,e,series", "in.csv"}), kExitDone);
    const std::string out = env.OutputText();
    EXPECT_EQ(out.substr(0, out.find('\n') + 1), "series,fit,e,d\r\n");
    EXPECT_EQ(out.substr(out.find('\n') + 1, 22), "a,program,0.563,3.8\r\na");
    EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 5);
    for (size_t at = 0; at < out.size(); at = out.find('\n', at) + 1) {
      const std::string line = out.substr(at, out.find('\n', at) - at);
      EXPECT_EQ(std::count(line.begin(), line.end(), ','), 3) << line;
    }
  }
  {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", kTable);
    ASSERT_EQ(FitWith(env, {"--format", "json", "--units", "mm", "--columns", "b_mm,fit", "in.csv"}), kExitDone);
    const std::string out = env.OutputText();
    EXPECT_NE(out.find("\"fits\":[{\"fit\":\"program\",\"b_mm\":"), std::string::npos) << out.substr(0, 300);
    EXPECT_EQ(out.find("band_lo"), std::string::npos);
    EXPECT_NE(out.find("{\"series\":\"b\""), std::string::npos);
  }
  struct Refused {
    std::vector<const char*> args;
    const char* error;
  } refused[] = {
      {{"--format", "csv", "--columns", "e,x"}, "oska-fit: --columns: no column 'x' (the columns: series,fit,"},
      {{"--format", "csv", "--columns", "e,,b"}, "oska-fit: --columns: an empty column name (the columns:"},
      {{"--format", "csv", "--columns", "b_mm"}, "oska-fit: --columns: b_mm is a column only with --units mm\n"},
      {{"--columns", "e"}, "oska-fit: --columns chooses columns of --format csv or json\n"},
  };
  for (const Refused& r : refused) {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", kTable);
    std::vector<const char*> args = r.args;
    args.push_back("in.csv");
    EXPECT_EQ(FitWith(env, args), kExitBadUsage) << r.error;
    EXPECT_EQ(env.ErrorText().substr(0, std::string(r.error).size()), r.error);
    EXPECT_EQ(env.OutputText(), "");
  }
}

TEST(App, StatusesOfTheCommandLine) {
  struct Case {
    std::vector<const char*> args;
    int status;
  } cases[] = {
      {{"--version"}, kExitDone},
      {{"--help"}, kExitDone},
      {{"--units"}, kExitBadUsage},
      {{"--format", "yaml", "in.csv"}, kExitBadUsage},
      {{"missing.csv"}, kExitBadInput},
      {{"--jobs", "0", "in.csv"}, kExitBadUsage},
      {{"--jobs", "two", "in.csv"}, kExitBadUsage},
      {{"--jobs", "257", "in.csv"}, kExitBadUsage},
      {{"--jobs=3", "in.csv"}, kExitDone},
      {{"--columns", "", "--format", "csv", "in.csv"}, kExitBadUsage},
      {{"in.csv"}, kExitDone},
  };
  for (const Case& c : cases) {
    oska::sys::FakeEnv env;
    env.AddFile("in.csv", kTable);
    EXPECT_EQ(FitWith(env, c.args), c.status) << c.args[0];
  }
}

}  // namespace
}  // namespace oskafit
