#include "plot/report_reader.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>

#include "program/driver.h"
#include "plot/csv.h"
#include "plot/test_util.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "system/fake_env.h"

namespace plot {
namespace {

using testing::DeckFixtures;
using testing::ReadAll;
using testing::ReadFile;
using testing::SourcePath;

std::string Expected(const std::string& fixture) {
  return ReadFile(SourcePath("tests/decks/" + fixture + "/expected.report"));
}

// What each fixture's report holds: its runs ("RAIN", "EBD", or "refused:"
// and the method) and the deck error that ends it outside a run.
struct Shape {
  std::vector<std::string> runs;
  std::string deck_error;
};

std::string Describe(const plot::Run& run) {
  std::string s = run.refused ? "refused " : "";
  return s + MethodName(run.method);
}

TEST(ReportReader, ReadsEveryDeckFixture) {
  const std::string duration = "Durations must be >= 0 and <= 60 and rounded to nearest minute - ABORT";
  const std::string card = "Preceeding Card not recognized - ABORT";
  const std::map<std::string, Shape> shapes = {
      {"bad-duration-61", {{}, duration}},
      {"ebd-d-minus-1", {{"EBD"}, ""}},
      {"ebd-d-minus-2.5", {{"EBD"}, ""}},
      {"ebd-too-wide", {{"EBD", "EBD"}, ""}},
      {"ebd-two-runs", {{"EBD", "EBD"}, ""}},
      {"empty", {{}, ""}},
      {"no-method", {{"refused -"}, ""}},
      {"not-recognised-blank-card", {{}, card}},
      {"rain-intensity-zero", {{"refused RAIN"}, ""}},
      {"rain-missing-60", {{"refused RAIN"}, ""}},
      {"rain-no-trial-fits", {{"refused RAIN"}, ""}},
      {"rain-second-run-no-points", {{"RAIN", "refused RAIN"}, ""}},
      {"rain-standard", {{"RAIN"}, ""}},
      {"rain-then-ebd", {{"RAIN", "EBD"}, ""}},
      {"too-many-points", {{}, "Too Many Points - ABORT"}},
  };
  int checked = 0;
  for (const std::string& name : DeckFixtures()) {
    SCOPED_TRACE(name);
    std::string report = Expected(name);
    if (report.empty()) continue;  // the program refused to start
    testing::Read got;
    ASSERT_NO_THROW(got = ReadAll(report));
    for (size_t k = 0; k < got.runs.size(); ++k) EXPECT_EQ(got.runs[k].number, static_cast<int>(k + 1));
    auto it = shapes.find(name);
    if (it == shapes.end()) continue;
    ++checked;
    std::vector<std::string> runs;
    for (const plot::Run& r : got.runs) runs.push_back(Describe(r));
    EXPECT_EQ(runs, it->second.runs);
    EXPECT_EQ(got.deck_error, it->second.deck_error);
  }
  EXPECT_EQ(checked, static_cast<int>(shapes.size()));
}

TEST(ReportReader, RunOfTheSampleDeck) {
  testing::Read got = ReadAll(Expected("rain-then-ebd"));
  ASSERT_EQ(got.runs.size(), 2u);
  const plot::Run& rain = got.runs[0];
  EXPECT_EQ(rain.e, "0.563");
  EXPECT_EQ(rain.b, "21.4");
  EXPECT_EQ(rain.d, "3.8");
  ASSERT_TRUE(rain.coefficients_known);
  EXPECT_EQ(rain.ev, 0.563f);
  ASSERT_EQ(rain.npoints, 5);
  const float t[] = {5, 10, 15, 30, 60}, i[] = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(rain.points[k].t, t[k]);
    EXPECT_EQ(rain.points[k].i, i[k]);
    const Row& row = rain.rows[static_cast<int>(t[k]) - 1];
    EXPECT_TRUE(row.matched);
  }
  EXPECT_EQ(rain.rows[0].tc, "1.");
  EXPECT_EQ(rain.rows[0].calc, "8.85");
  EXPECT_TRUE(rain.rows[0].given.empty());
  EXPECT_EQ(rain.rows[4].given, "6.00");
  EXPECT_EQ(rain.rows[4].pct, "4.84");
  EXPECT_EQ(rain.rows[59].pct, "3.10");
  // The EBD run takes the fit's coefficients and shows no points.
  const plot::Run& ebd = got.runs[1];
  EXPECT_EQ(ebd.method, Method::kEbd);
  EXPECT_EQ(ebd.e, "0.563");
  EXPECT_EQ(ebd.npoints, 0);
}

// The fields of every table row, split on blanks: the report's own reading
// of what the CSV must hold, the duration as a whole number ("5." is 5).
std::vector<std::string> RowsBySplitting(const std::string& report) {
  std::vector<std::string> rows;
  size_t at = 0;
  const std::string head = "   (minutes)";
  while ((at = report.find(head, at)) != std::string::npos) {
    at = report.find("\r\n", at) + 2;  // the empty line
    for (int r = 0; r < 60; ++r) {
      at = report.find("\r\n", at) + 2;
      size_t end = report.find_first_of("\r\f", at);
      std::istringstream fields(report.substr(at, end - at));
      std::vector<std::string> f;
      for (std::string w; fields >> w;) f.push_back(w);
      if (!f.empty() && f[0].size() > 1 && f[0].back() == '.') f[0].pop_back();
      if (f.size() == 2) {
        rows.push_back(f[0] + "," + f[1] + ",,");
      } else if (f.size() == 6 && f[3] == "%" && f[4] == "DIFFERENCE=") {
        rows.push_back(f[0] + "," + f[1] + "," + f[2] + "," + f[5]);
      } else {
        rows.push_back("unexpected row " + report.substr(at, end - at));
      }
      at = end;
    }
  }
  return rows;
}

TEST(ReportReader, CsvHoldsTheReportsRowsForEveryFixture) {
  int tables = 0;
  for (const std::string& name : DeckFixtures()) {
    SCOPED_TRACE(name);
    std::string report = Expected(name);
    if (report.empty()) continue;
    std::vector<std::string> from_csv;
    for (const plot::Run& run : ReadAll(report).runs) {
      if (run.refused) continue;
      std::istringstream csv(TableCsv(run));
      std::string line;
      std::getline(csv, line);
      EXPECT_EQ(line, "duration (minutes),calculated (inches/hr),given (inches/hr),% difference");
      while (std::getline(csv, line)) from_csv.push_back(line);
      ++tables;
    }
    EXPECT_EQ(from_csv, RowsBySplitting(report));
  }
  EXPECT_GE(tables, 10);
}

// The program, in-process on a system in memory holding `deck` as
// DECK.DAT and the message file it ships, with `answers` typed at its
// dialogue; its system afterwards.
std::unique_ptr<oska::sys::FakeEnv> RunProgramOn(const std::string& deck, const std::string& answers) {
  auto env = std::make_unique<oska::sys::FakeEnv>();
  env->AddFile(std::string(env->ExeDir()) + "/oska.msg", ReadFile(SourcePath("program/oska.msg")));
  env->AddFile("DECK.DAT", deck);
  env->Type(answers);
  oska::Session session(oska::Settings{.env = env.get()});
  try {
    oska::RunProgram();
  } catch (const oska::ProgramExit&) {
    // a refused deck ends the program as well: its report is what is read
  }
  return env;
}

// The report of `fixture`'s deck as the program writes it to standard
// output, after the dialogue; `answers` are the typed lines.
std::string ReportOnStdout(const std::string& fixture, const std::string& answers) {
  return RunProgramOn(ReadFile(SourcePath("tests/decks/" + fixture + "/deck")), answers)->OutputText();
}

// The report the program writes of `deck` (its bytes).
std::string ReportOfDeck(const std::string& deck) {
  return RunProgramOn(deck, "DECK.DAT\r\nOUT.TXT\r\n")->FileText("OUT.TXT");
}

// A run's label is its first comment card with any text, since the run
// before: blank comments are passed over, later ones do not count, and a
// run without comments has none.
TEST(ReportReader, RunLabelsFromTheirFirstCommentCard) {
  const std::string points =
      "T=5       I=6.0\r\nT=10      I=5.0\r\nT=15      I=4.3\r\nT=30      I=3.0\r\nT=60      I=2.0\r\n";
  const std::string deck = "$\r\n$    2-year   \r\n$ a second comment\r\nRAIN\r\n" + points + "RUN\r\n" +
                           "RAIN\r\n" + points + "RUN\r\n" +
                           "EBD\r\n$ 100-year, given\r\nRUN\r\nEND\r\n";
  testing::Read got = ReadAll(ReportOfDeck(deck));
  ASSERT_EQ(got.runs.size(), 3u);
  EXPECT_EQ(got.runs[0].label, "2-year");
  EXPECT_EQ(got.runs[1].label, "");
  EXPECT_EQ(got.runs[2].label, "100-year, given");
}

TEST(ReportReader, ReportOnStandardOutputAfterTheDialogue) {
  struct Case {
    const char* fixture;
    const char* answers;
  } cases[] = {
      {"rain-then-ebd", "DECK.DAT\r\n\r\n"},
      // a missing deck and equal names first: the dialogue repeats
      {"rain-second-run-no-points", "NOPE.DAT\r\nDECK.DAT\r\nDECK.DAT\r\nDECK.DAT\r\n\r\n"},
      {"too-many-points", "DECK.DAT\r\n\r\n"},
      {"empty", "DECK.DAT\r\n\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fixture);
    std::string out = ReportOnStdout(c.fixture, c.answers);
    ASSERT_NE(out.find("Enter Output File or Device"), std::string::npos);
    ASSERT_NE(out.find('\xC9'), std::string::npos);  // the banner's frame, code page 437
    testing::Read on_stdout, in_file;
    ASSERT_NO_THROW(on_stdout = ReadAll(out));
    in_file = ReadAll(Expected(c.fixture));
    ASSERT_EQ(on_stdout.runs.size(), in_file.runs.size());
    for (size_t k = 0; k < in_file.runs.size(); ++k) {
      EXPECT_EQ(Describe(on_stdout.runs[k]), Describe(in_file.runs[k]));
      if (!in_file.runs[k].refused) {
        EXPECT_EQ(TableCsv(on_stdout.runs[k]), TableCsv(in_file.runs[k]));
      }
    }
    EXPECT_EQ(on_stdout.deck_error, in_file.deck_error);
  }
}

// Line of `what` thrown while reading `report`, or 0 when it reads.
long BadLine(const std::string& report, std::string* what = nullptr) {
  try {
    ReadAll(report);
  } catch (const BadReport& e) {
    if (what != nullptr) *what = e.what();
    return e.line;
  }
  return 0;
}

TEST(ReportReader, EveryCutOfTheSampleReportIsCutShortOrComplete) {
  const std::string full = Expected("rain-then-ebd");
  const std::string deck = ReadFile(SourcePath("tests/decks/rain-then-ebd/deck"));
  int cards = 0, run_cards = 0;
  for (size_t at = 0; at < deck.size(); at = deck.find("\r\n", at) + 2) {
    ++cards;
    if (deck.compare(at, 3, "RUN") == 0) ++run_cards;
  }
  int complete = 0;
  for (size_t len = 0; len < full.size(); ++len) {
    std::string what;
    long line = BadLine(full.substr(0, len), &what);
    if (line == 0) {
      // A deck may end after any card but a RUN card (its report follows),
      // or after a run's page eject: the cut is then a complete report.
      ++complete;
      EXPECT_EQ(full.substr(len - 2, 2), "\r\n") << len;
      continue;
    }
    if (len == 0) continue;
    EXPECT_NE(what.find("cut short"), std::string::npos) << len << ": " << what;
  }
  // After the heading (an empty deck), after each card but the RUN cards
  // and END (the full report), after each run's page eject.
  EXPECT_EQ(complete, 1 + (cards - run_cards - 1) + run_cards);
}

std::string Replace(std::string s, const std::string& from, const std::string& to) {
  size_t at = s.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  if (at != std::string::npos) s.replace(at, from.size(), to);
  return s;
}

TEST(ReportReader, RefusesWhatIsNotAnOskaReport) {
  const std::string good = Expected("rain-then-ebd");
  std::string lf_only;
  for (char c : good) {
    if (c != '\r') lf_only += c;
  }
  const std::string row5 = "        5.              6.29                 6.00   % DIFFERENCE=  4.84";
  struct Case {
    const char* name;
    std::string input;
    long line;
  } cases[] = {
      {"empty input", "", 1},
      {"the deck itself", ReadFile(SourcePath("OSKA.DAT")), 1},
      {"text", "hello\r\nworld\r\n", 1},
      {"line ends after the text", lf_only, 1},
      {"a heading of another program", Replace(good, "OSKA - Version: ", "OSKB - Version: "), 2},
      {"a short card copy", Replace(good, "RAIN                                                                            ", "RAIN"), 6},
      {"a matched row made plain", Replace(good, row5, "        5.              6.29           "), 34},
      {"a given intensity not the card's", Replace(good, "6.00   % DIFFERENCE=  4.84", "6.10   % DIFFERENCE=  4.84"), 34},
      {"a method the deck did not choose", Replace(good, "EBD  - e,b,d given", "RAIN - Calculated e,b,d"), 94},
      {"a card after END", good + "\r\nEND" + std::string(77, ' ') + "\r\n", 170},
      {"a deck-error record after END", good.substr(0, good.size() - 2) + "\r\n No method specified - ABORT\r\n", 170},
      {"a 61st row", Replace(good, "\f\r", "\r\n       61.              2.06           \f\r"), 90},
      {"a row out of order", Replace(good, "        2.              7.95", "        3.              7.95"), 31},
      {"an EBD e that is not the deck's", Replace(Expected("ebd-standard"), "e =     0.750", "e =     0.751"), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string what;
    long line = BadLine(c.input, &what);
    EXPECT_GT(line, 0) << "read without complaint";
    if (c.line > 0) {
      EXPECT_EQ(line, c.line) << what;
    }
    EXPECT_EQ(what.find("cut short"), std::string::npos) << what;
  }
}

// A number field holds what the program prints there and nothing else:
// bytes that would reach a terminal, a chart or a spreadsheet as anything
// but a figure are refused at their line, and so is a figure in a form the
// program's editing never gives.
TEST(ReportReader, RefusesFieldsTheProgramNeverPrints) {
  const std::string good = Expected("rain-then-ebd");
  const std::string plain1 = "        1.              8.85           ";
  struct Case {
    const char* name;
    std::string input;
    long line;
    const char* what;
  } cases[] = {
      {"an escape sequence in e", Replace(good, "e =     0.563", "e =\x1b[2J 0.563"), 18, "after \"e =\""},
      {"code page 437 bytes in b", Replace(good, "b =    21.4", "b =\xb0\xb1\xb2\xdb" "21.4"), 19, "after \"b =\""},
      {"a tab in d", Replace(good, "d =     3.8", "d =\t    3.8"), 20, "after \"d =\""},
      // NUL bytes are no fill character, whatever a C string would make of them.
      {"eight NUL bytes in b", Replace(good, "b =    21.4", std::string("b =") + std::string(8, '\0')), 19,
       "after \"b =\""},
      {"NUL bytes for a calculated intensity",
       Replace(good, plain1, "        1.        " + std::string(10, '\0') + "           "), 30,
       "calculated intensity in row 1"},
      {"a formula for the calculated intensity", Replace(good, plain1, "        1.        =cmd|'/C'!           "), 30,
       "calculated intensity in row 1"},
      {"a plus sign", Replace(good, "6.00   % DIFFERENCE=  4.84", "6.00   % DIFFERENCE= +4.84"), 34,
       "% difference in row 5"},
      {"three decimals for two", Replace(good, "6.00   % DIFFERENCE=  4.84", "6.00   % DIFFERENCE= 4.840"), 34,
       "% difference in row 5"},
      {"no leading zero where there is room", Replace(good, plain1, "        1.               .85           "), 30,
       "calculated intensity in row 1"},
      {"a signed zero", Replace(good, plain1, "        1.             -0.00           "), 30,
       "calculated intensity in row 1"},
      {"a fill of two characters", Replace(good, plain1, "        1.        *****?????           "), 30,
       "calculated intensity in row 1"},
      {"an escape sequence in a deck-error record",
       Replace(Expected("no-method"), " No method specified", " No method \x1b[31mspecified"), 8,
       "a deck-error record the program never writes"},
      {"a deck-error record of another program",
       Replace(Expected("no-method"), " No method specified", " No method given"), 8,
       "a deck-error record the program never writes"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string what;
    EXPECT_EQ(BadLine(c.input, &what), c.line) << what;
    EXPECT_EQ(what.find("not an OSKA report: "), 0u) << what;
    EXPECT_NE(what.find(c.what), std::string::npos) << what;
  }
  // The fills of the program's editing are its own: a table of them reads.
  std::string fills = Replace(good, plain1, "        1.        **********           ");
  fills = Replace(fills, "        2.              7.95", "        2.        ??????????");
  fills = Replace(fills, "        3.              7.27", "        3.        ++++++++++");
  fills = Replace(fills, "        4.              6.73", "        4.        ----------");
  EXPECT_NO_THROW(ReadAll(fills));
}

TEST(ReportReader, Code437BytesPassUnchanged) {
  std::string report = Expected("rain-then-ebd");
  // In the heading's date and time texts, and in the remarks of a card.
  report = Replace(report, "MM/DD/YYYY      ", "\xB3\xC4\xDA\xBF\xC0\xD9\xC3\xB4\xC2\xC1\xC5\xDB\xDC\xDD\xDE\xDF");
  report = Replace(report, "HH:MM:SS.hh     ", "\xC9\xCD\xBB\xBA\xC8\xBC\x80\x81\x82\x83\x84\xE1\xF8\xFB\xFD\xFE");
  std::string remark = "RAIN  \xB0\xB1\xB2 \xF8" "C \xE6" "m \xAB\xAC";
  remark += std::string(80 - remark.size(), ' ');
  report = Replace(report, "RAIN" + std::string(76, ' '), remark);
  testing::Read got;
  ASSERT_NO_THROW(got = ReadAll(report));
  testing::Read plain = ReadAll(Expected("rain-then-ebd"));
  ASSERT_EQ(got.runs.size(), plain.runs.size());
  EXPECT_EQ(TableCsv(got.runs[0]), TableCsv(plain.runs[0]));

  // A heading of the right length with a frame character in a literal is not
  // the program's.
  std::string wrong = Replace(Expected("rain-then-ebd"), "  RUN DATE: ", "\xBA RUN DATE: ");
  EXPECT_EQ(BadLine(wrong), 2);
}

}  // namespace
}  // namespace plot

namespace plot {
namespace {

// Damaged reports: a byte changed, dropped or doubled, or a line-control
// byte put in, anywhere. The reader either reads a report or says where it
// is not one; it never fails in any other way.
TEST(ReportReader, DamagedReportsAreReadOrRefused) {
  const std::string good = testing::ReadFile(testing::SourcePath("tests/decks/rain-then-ebd/expected.report"));
  uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1664525u + 1013904223u; };
  int refused = 0;
  for (int k = 0; k < 3000; ++k) {
    std::string s = good;
    size_t at = next() % s.size();
    switch (next() % 4) {
      case 0: s[at] = static_cast<char>(next() >> 24); break;
      case 1: s.erase(at, 1); break;
      case 2: s.insert(at, 1, s[at]); break;
      default: s.insert(at, 1, "\r\n\f"[next() % 3]); break;
    }
    try {
      testing::ReadAll(s);
    } catch (const BadReport& e) {
      ++refused;
      EXPECT_GE(e.line, 1);
      EXPECT_LE(e.line, 1 + static_cast<long>(std::count(s.begin(), s.end(), '\n')));
    }
  }
  // Most damage shows (2882 of these 3000); a changed blank in a card
  // copy's remarks or in the heading's date does not.
  EXPECT_GT(refused, 2400);
}

}  // namespace
}  // namespace plot
