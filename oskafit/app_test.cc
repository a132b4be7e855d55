#include "oskafit/app.h"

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
