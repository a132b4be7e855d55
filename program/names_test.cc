#include "program/names.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace oska {
namespace {

class FileNameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("OSKA_TEST_DECK", "   cards/rain.dat  ", 1);
    setenv("oska_test_out", "report.txt", 1);
    setenv("OSKA_TEST_EMPTY", "", 1);
  }
  void TearDown() override {
    unsetenv("OSKA_TEST_DECK");
    unsetenv("oska_test_out");
    unsetenv("OSKA_TEST_EMPTY");
  }
};

// A typed name as the dialogue reads it: blank-padded (here to 64 columns).
std::string Typed(const std::string& s) { return s + std::string(64 - s.size(), ' '); }

TEST_F(FileNameTest, TrimsAndSubstitutes) {
  struct Case {
    std::string typed;
    std::string path;
  } cases[] = {
      {Typed("abc.dat"), "abc.dat"},
      {Typed(""), ""},
      {Typed("  lead.dat"), "  lead.dat"},          // leading blanks of a name stay
      {Typed("a b.dat"), "a b.dat"},
      {Typed("OSKA_TEST_DECK"), "cards/rain.dat  "},  // only the value's leading blanks go
      {Typed("oska_test_deck"), "cards/rain.dat  "},
      {Typed("Oska_Test_Out"), "report.txt"},
      {Typed("OSKA_TEST_EMPTY"), ""},
      {Typed("OSKA_TEST_DEC"), "OSKA_TEST_DEC"},    // a prefix of a name is not it
      {Typed("OSKA_TEST_DECKS"), "OSKA_TEST_DECKS"},
      {Typed(" OSKA_TEST_DECK"), " OSKA_TEST_DECK"},
      {Typed(std::string(64, 'n')), std::string(64, 'n')},
  };
  for (const Case& c : cases) {
    char path[128];
    ASSERT_TRUE(FileName(c.typed, path)) << c.typed;
    EXPECT_EQ(std::string(path), c.path) << "typed '" << c.typed << "'";
  }
}

TEST_F(FileNameTest, RefusesWhatDoesNotFit) {
  char path[8];
  EXPECT_TRUE(FileName(Typed("1234567"), path));
  EXPECT_EQ(std::string(path), "1234567");
  EXPECT_FALSE(FileName(Typed("12345678"), path));
  EXPECT_EQ(path[0], '\0');
  EXPECT_FALSE(FileName(Typed("OSKA_TEST_DECK"), path));  // the value is too long
  EXPECT_EQ(path[0], '\0');
}

// A NUL byte anywhere in the name: the system would read the name only up
// to it, so the name names no file.
TEST_F(FileNameTest, RefusesANulByte) {
  using namespace std::string_literals;
  for (const std::string& typed : {Typed("GAUGE.DAT\0junk"s), Typed("GAUGE.DAT\0"s), Typed("\0"s),
                                   Typed("OSKA_TEST_DECK\0"s)}) {
    char path[128];
    std::memset(path, 'x', sizeof path);
    EXPECT_FALSE(FileName(typed, path)) << typed;
    EXPECT_EQ(path[0], '\0');
  }
}

// The system's own variables, in any case, and every name with one of
// their prefixes; a user's name that merely contains one is not.
TEST(SystemVariableTest, KnowsTheSystemsNames) {
  struct Case {
    const char* name;
    bool system;
  } cases[] = {
      {"SHELL", true},          {"shell", true},      {"Home", true},
      {"user", true},           {"mail", true},       {"EDITOR", true},
      {"_", true},              {"LC_ALL", true},     {"lc_numeric", true},
      {"xdg_runtime_dir", true}, {"SSH_AUTH_SOCK", true}, {"sudo_user", true},
      {"DBUS_SESSION_BUS_ADDRESS", true},             {"ls_colors", true},
      {"RAINDECK", false},      {"raindeck", false},  {"SHELLS", false},
      {"MYHOME", false},        {"LC", false},        {"XDG", false},
      {"__", false},            {"", false},          {"ALC_X", false},
  };
  for (const Case& c : cases) EXPECT_EQ(IsSystemVariable(c.name), c.system) << c.name;
}

// A typed name equal to a system variable names the file of that name,
// while a user's variable still stands for its value.
TEST_F(FileNameTest, SystemVariablesAreNoAliases) {
  setenv("XDG_OSKA_TEST", "elsewhere.dat", 1);
  setenv("Sudo_Oska_Test", "elsewhere.dat", 1);
  struct Case {
    std::string typed;
    std::string path;
  } cases[] = {
      {Typed("XDG_OSKA_TEST"), "XDG_OSKA_TEST"},
      {Typed("xdg_oska_test"), "xdg_oska_test"},
      {Typed("sudo_oska_test"), "sudo_oska_test"},
      {Typed("oska_test_deck"), "cards/rain.dat  "},
  };
  for (const Case& c : cases) {
    char path[128];
    ASSERT_TRUE(FileName(c.typed, path)) << c.typed;
    EXPECT_EQ(std::string(path), c.path) << "typed '" << c.typed << "'";
  }
  unsetenv("XDG_OSKA_TEST");
  unsetenv("Sudo_Oska_Test");
}

}  // namespace
}  // namespace oska
