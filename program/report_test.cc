#include "program/report.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "program/deck.h"
#include "runtime/runtime.h"
#include "runtime/session.h"
#include "runtime/test_util.h"
#include "runtime/units.h"
#include "system/env.h"

namespace oska {
namespace {

constexpr std::string_view kHead1 = "                Calculated               Given";
constexpr std::string_view kHead2 = "Duration     Rainfall Intensity     Rainfall Intensity";
constexpr std::string_view kHead3 = "(minutes)       (inches/hr)           (inches/hr)";

std::string Padded(std::string_view text) {
  std::string s(text);
  s.resize(64, ' ');
  return s;
}

// The records of unit 6 bytes, rebuilt with their first column: a CR LF
// prefix gives a record beginning with a blank (an empty record when nothing
// follows it), FF CR one beginning with "1".
std::vector<std::string> Records(std::string_view bytes) {
  std::vector<std::string> records;
  size_t pos = 0;
  while (pos < bytes.size()) {
    std::string rec;
    if (bytes.substr(pos, 2) == "\r\n") {
      rec = " ";
    } else if (bytes.substr(pos, 2) == "\f\r") {
      rec = "1";
    } else {
      ADD_FAILURE() << "no line control at byte " << pos;
      return records;
    }
    pos += 2;
    size_t end = bytes.find_first_of("\r\f", pos);
    if (end == std::string_view::npos) end = bytes.size();
    rec += bytes.substr(pos, end - pos);
    if (rec == " ") rec.clear();
    records.push_back(rec);
    pos = end;
  }
  return records;
}

// Byte offsets where each record's line control begins.
std::vector<size_t> RecordStarts(std::string_view bytes) {
  std::vector<size_t> starts;
  for (size_t pos = 0; pos + 1 < bytes.size(); ++pos) {
    if (bytes.substr(pos, 2) == "\r\n" || bytes.substr(pos, 2) == "\f\r") {
      starts.push_back(pos);
      ++pos;
    }
  }
  return starts;
}

int Count(std::string_view text, std::string_view part) {
  int n = 0;
  for (size_t pos = text.find(part); pos != std::string_view::npos;
       pos = text.find(part, pos + part.size())) {
    ++n;
  }
  return n;
}

// A table row of whole-number duration and given intensity: the fields of
// real(10.0) and real(10.2) for values that printf shows exactly.
std::string Whole(int tc) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "%9d.", tc);
  return buf;
}
std::string Fixed2(double v) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%10.2f", v);
  return buf;
}

std::string PlainRow(int tc, std::string_view calc) {
  return " " + Whole(tc) + std::string(8, ' ') + std::string(calc) + std::string(11, ' ');
}
std::string MatchedRow(int tc, std::string_view calc, std::string_view given,
                       std::string_view pct) {
  return " " + Whole(tc) + std::string(8, ' ') + std::string(calc) + std::string(11, ' ') +
         std::string(given) + "   % DIFFERENCE=" + std::string(pct);
}

struct Point {
  float t, i;
};

class ReportTest : public ::testing::Test {
 protected:

  void Coefficients(float e, float b, float d) {
    deck_.E = e;
    deck_.B = b;
    deck_.D = d;
  }
  void Points(std::initializer_list<Point> points) {
    deck_.N = 0;
    for (const Point& p : points) {
      ++deck_.N;
      deck_.T[deck_.N] = p.t;
      deck_.I[deck_.N] = p.i;
    }
  }

  // The bytes of a report on a fresh unit 6.
  std::string ReportBytes() {
    session_.emplace();
    out_ = sys::MemoryStream({}, buf_, sizeof buf_);
    ConnectUnit6(&out_);
    table_ = MakeReport(deck_);
    return std::string(out_.Written());
  }
  std::vector<std::string> Report() { return Records(ReportBytes()); }

  // The table rows of a report: records 18 to 77, so row(tc) is [tc - 1].
  std::vector<std::string> Rows() {
    std::vector<std::string> recs = Report();
    EXPECT_EQ(recs.size(), 78u);
    if (recs.size() != 78u) return std::vector<std::string>(60);
    return {recs.begin() + 17, recs.begin() + 77};
  }

  std::optional<Session> session_{std::in_place};
  Deck deck_;
  TableValues table_;  // as the last report left them
  char buf_[8192];
  sys::MemoryStream out_{{}, buf_, sizeof buf_};
};

// An EBD report, byte for byte: e = 0 makes every calculated intensity b.
// The points of the deck do not show.
TEST_F(ReportTest, EbdReportBytes) {
  deck_.METHOD = kMethodEbd;
  Coefficients(0.0f, -3.0f, 0.5f);
  Points({{5, 1}, {10, 2}, {15, 3}, {30, 4}, {60, 5}});

  std::string want =
      "\r\n\r\n"
      "\r\nMethod Specified = EBD  - e,b,d given"
      "\r\n\r\n"
      "\r\ne =     0.000"
      "\r\nb =    -3.0"
      "\r\nd =     0.5"
      "\r\n\r\n"
      "\r\nFor use in the equation: I = b / (tc+d)**e"
      "\r\n\r\n";
  want += "\r\n    " + Padded(kHead1);
  want += "\r\n   " + Padded(kHead2);
  want += "\r\n   " + Padded(kHead3);
  want += "\r\n";
  for (int tc = 1; tc <= 60; ++tc) {
    want += "\r\n" + Whole(tc) + "        " + "     -3.00" + "           ";
  }
  want += "\f\r";
  EXPECT_EQ(ReportBytes(), want);
}

// The record structure: 78 records, the method line of each method, the
// heading indents, every EBD row 40 columns with its trailing blanks.
TEST_F(ReportTest, RecordStructure) {
  Coefficients(0.75f, 30.0f, 10.0f);
  Points({{5, 3.9f}, {60, 1.2f}});
  for (int32_t method : {kMethodRain, kMethodEbd}) {
    SCOPED_TRACE(method);
    deck_.METHOD = method;
    std::vector<std::string> recs = Report();
    ASSERT_EQ(recs.size(), 78u);
    for (int r : {0, 1, 3, 4, 8, 9, 11, 12, 16}) EXPECT_EQ(recs[r], "") << "record " << r + 1;
    EXPECT_EQ(recs[2], method == kMethodRain ? " Method Specified = RAIN - Calculated e,b,d"
                                             : " Method Specified = EBD  - e,b,d given");
    EXPECT_EQ(recs[5], " e =     0.750");
    EXPECT_EQ(recs[6], " b =    30.0");
    EXPECT_EQ(recs[7], " d =    10.0");
    EXPECT_EQ(recs[10], " For use in the equation: I = b / (tc+d)**e");
    EXPECT_EQ(recs[13], "     " + Padded(kHead1));
    EXPECT_EQ(recs[14], "    " + Padded(kHead2));
    EXPECT_EQ(recs[15], "    " + Padded(kHead3));
    for (int r = 17; r < 77; ++r) {
      bool matched = method == kMethodRain && (r == 17 + 4 || r == 17 + 59);
      EXPECT_EQ(recs[r].size(), matched ? 72u : 40u) << "record " << r + 1;
      if (!matched) {
        EXPECT_EQ(recs[r].substr(29), std::string(11, ' ')) << "record " << r + 1;
      }
    }
    EXPECT_EQ(recs[77], "1");
  }
}

// Calculated intensities that depend on the sum, the power and the quotient
// being taken in extended precision.
TEST_F(ReportTest, CalculatedIntensities) {
  struct Case {
    float e, b, d;
    int tc;
    const char* calc;
  } cases[] = {
      {0.75f, 30, 10, 1, "      4.97"},   // 30 / 11**0.75 = 4.9668
      {0.75f, 30, 10, 5, "      3.94"},   // 30 / 15**0.75 = 3.9362
      {0.75f, 30, 10, 60, "      1.24"},  // 30 / 70**0.75 = 1.2394
      {0.0f, 7.5f, 10, 37, "      7.50"},
      {-1, 1000, 0, 60, "  60000.00"},
      // 1 + 1e-8 is 1 in single precision; (1 + 1e-8)**1e8 is about 2.718.
      {1e8f, 1, 1e-8f, 1, "      0.37"},
      // 10**40 is beyond the single-precision range; the quotient is not.
      {40, 1e38f, 9, 1, "      0.01"},
      // 11**40 too: the quotient 2.2e-4 is still nearly zero.
      {40, 1e38f, 9, 2, "      0.00"},
  };
  deck_.METHOD = kMethodEbd;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "e=" << c.e << " b=" << c.b << " d=" << c.d);
    Coefficients(c.e, c.b, c.d);
    std::vector<std::string> rows = Rows();
    EXPECT_EQ(rows[c.tc - 1], PlainRow(c.tc, c.calc));
  }
}

// Matched rows of a RAIN report: the given intensity and |q - I| x 100 / I.
// With e = 0 the calculated intensity is b exactly.
TEST_F(ReportTest, MatchedRowFields) {
  struct Case {
    float b, t, i;
    const char* calc;
    const char* given;
    const char* pct;
  } cases[] = {
      {2, 1, 2.5f, "      2.00", "      2.50", " 20.00"},
      {2, 2, 1.6f, "      2.00", "      1.60", " 25.00"},
      {2, 3, 8, "      2.00", "      8.00", " 75.00"},
      {2, 5, 2, "      2.00", "      2.00", "  0.00"},
      {2, 8, 1, "      2.00", "      1.00", "100.00"},
      {2, 9, 0.02f, "      2.00", "      0.02", "******"},  // 9900.00
      {2, 10, -4, "      2.00", "     -4.00", "******"},    // -150.00
      {-2, 11, -4, "     -2.00", "     -4.00", "-50.00"},   // not positive for I < 0
      {-2, 12, -2, "     -2.00", "     -2.00", "  0.00"},   // negative zero
      {2, 13, 0, "      2.00", "      0.00", "++++++"},     // 200 / 0
      {0, 14, 0, "      0.00", "      0.00", "??????"},     // 0 / 0
      {2, 60, 1e7f, "      2.00", "**********", "100.00"},
  };
  deck_.METHOD = kMethodRain;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "b=" << c.b << " t=" << c.t << " i=" << c.i);
    Coefficients(0, c.b, 0);
    Points({{c.t, c.i}});
    std::vector<std::string> rows = Rows();
    int tc = static_cast<int>(c.t);
    EXPECT_EQ(rows[tc - 1], MatchedRow(tc, c.calc, c.given, c.pct));
    EXPECT_EQ(table_.K, 2);
  }
}

// The difference is taken from the quotient before it is stored: a given
// intensity equal to the stored CALC still differs from 1/60 in extended
// precision.
TEST_F(ReportTest, DifferenceUsesUnroundedQuotient) {
  deck_.METHOD = kMethodRain;
  Coefficients(1, 1, 0);
  Points({{60, 1}});
  Report();
  float calc = table_.CALC;  // row 60: 1/60 stored
  ASSERT_GT(calc, 0.0166f);
  ASSERT_LT(calc, 0.0167f);

  Points({{60, calc}});
  std::vector<std::string> rows = Rows();
  EXPECT_EQ(rows[59], MatchedRow(60, "      0.02", "      0.02", "  0.00"));
  EXPECT_GT(table_.PCT, 0.0f);
  EXPECT_LT(table_.PCT, 1e-5f);
}

// The walk of K through the points in card order.
TEST_F(ReportTest, WalkOfPoints) {
  struct Case {
    const char* name;
    int32_t method;
    std::vector<float> t;
    int n;  // N, when it is not the number of points set
    std::vector<int> matched;
  } cases[] = {
      {"in order", kMethodRain, {5, 10, 15, 30, 60}, -1, {5, 10, 15, 30, 60}},
      {"30 before 15", kMethodRain, {5, 10, 30, 15, 60}, -1, {5, 10, 30}},
      {"first duration 0", kMethodRain, {0, 5, 10, 15, 30, 60}, -1, {}},
      {"same duration twice", kMethodRain, {5, 5, 10, 60}, -1, {5}},
      {"only 60", kMethodRain, {60}, -1, {60}},
      {"EBD run", kMethodEbd, {5, 10, 15, 30, 60}, -1, {}},
      {"entries above N", kMethodRain, {5, 10, 15, 20}, 2, {5, 10}},
      {"twenty points, all matched",
       kMethodRain,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20},
       -1,
       {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    deck_ = Deck();
    deck_.METHOD = c.method;
    Coefficients(0, 2, 0);
    int32_t& N = deck_.N;
    for (float t : c.t) {
      ++N;
      deck_.T[N] = t;
      deck_.I[N] = static_cast<float>(N);  // the given value tells which point matched
    }
    if (c.n >= 0) N = c.n;

    std::vector<std::string> rows = Rows();
    size_t next = 0;
    for (int tc = 1; tc <= 60; ++tc) {
      if (next < c.matched.size() && c.matched[next] == tc) {
        ++next;
        char pct[16];  // |2 - k| x 100 / k, never an exact half
        std::snprintf(pct, sizeof pct, "%6.2f", std::fabs(2.0 - next) * 100.0 / next);
        EXPECT_EQ(rows[tc - 1], MatchedRow(tc, "      2.00", Fixed2(next), pct));
      } else {
        EXPECT_EQ(rows[tc - 1], PlainRow(tc, "      2.00")) << "row " << tc;
      }
    }
    if (c.method == kMethodRain) {
      EXPECT_EQ(table_.K, static_cast<int32_t>(c.matched.size()) + 1);
    }
  }
}

// Each report walks the points from the first again, and leaves the deck's
// data as it was.
TEST_F(ReportTest, SecondReportIsTheSame) {
  deck_.METHOD = kMethodRain;
  Coefficients(0.75f, 30, 10);
  Points({{5, 4}, {10, 3}, {15, 2.5f}, {30, 2}, {60, 1}});
  const Deck before = deck_;

  std::string first = ReportBytes();
  std::string second = ReportBytes();
  EXPECT_EQ(second, first);
  EXPECT_EQ(Count(first, "% DIFFERENCE="), 5);
  EXPECT_EQ(deck_.METHOD, kMethodRain);
  EXPECT_EQ(deck_.E, 0.75f);
  EXPECT_EQ(deck_.B, 30.0f);
  EXPECT_EQ(deck_.D, 10.0f);
  EXPECT_EQ(deck_.N, 5);
  EXPECT_EQ(std::memcmp(before.T, deck_.T, sizeof before.T), 0);
  EXPECT_EQ(std::memcmp(before.I, deck_.I, sizeof before.I), 0);
  EXPECT_EQ(std::memcmp(before.CARD, deck_.CARD, sizeof before.CARD), 0);
}

// The power operation's cases as the table shows them, and the 1230 reports
// they write on standard error (never on unit 6).
TEST_F(ReportTest, PowerCases) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  constexpr float kNan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float e, b, d;
    int reports;
    const char* row1;
    const char* row2;
    const char* row3;
  } cases[] = {
      // s = 0 with e > 0: a zero power, no report.
      {0.75f, 30, -1, 0, "++++++++++", "     30.00", "     17.84"},
      {0.75f, -30, -1, 0, "----------", "    -30.00", "    -17.84"},
      {0.75f, 0, -1, 0, "??????????", "      0.00", "      0.00"},
      // s = 0 with e < 0: 0.0 and a report; with e = 0: 1.0 and a report.
      {-0.5f, 30, -1, 1, "++++++++++", "     30.00", "     42.43"},
      {0, 30, -1, 1, "     30.00", "     30.00", "     30.00"},
      // s < 0: not-a-number and a report, unless e = 0.
      {0.75f, 30, -2.5f, 2, "??????????", "??????????", "     50.45"},
      {2, 30, -3, 2, "??????????", "??????????", "++++++++++"},
      {0, 30, -2.5f, 0, "     30.00", "     30.00", "     30.00"},
      // e not finite: e itself and a report on every row.
      {kInf, 30, 0, 60, "      0.00", "      0.00", "      0.00"},
      {-kInf, 30, 0, 60, "      0.00", "      0.00", "      0.00"},
      {kNan, 30, 0, 60, "??????????", "??????????", "??????????"},
  };
  deck_.METHOD = kMethodEbd;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "e=" << c.e << " b=" << c.b << " d=" << c.d);
    Coefficients(c.e, c.b, c.d);
    testutil::Capture capture(2);
    std::string bytes = ReportBytes();
    std::string err = capture.Take();

    std::vector<std::string> rows = Records(bytes);
    ASSERT_EQ(rows.size(), 78u);
    EXPECT_EQ(rows[17], PlainRow(1, c.row1));
    EXPECT_EQ(rows[18], PlainRow(2, c.row2));
    EXPECT_EQ(rows[19], PlainRow(3, c.row3));
    EXPECT_EQ(Count(err, "\r\nError in F@EFF     Error number 1230\r\n"), c.reports) << err;
    EXPECT_EQ(Count(err, "\r\nCalled at OSKA     + 0x00227\r\n"), c.reports) << err;
    EXPECT_EQ(bytes.find("Error"), std::string::npos);
  }
}

// A write that fails names the statement of the record it was writing;
// empty records belong to the statement before them.
TEST_F(ReportTest, FailedWriteNamesItsStatement) {
  for (int32_t method : {kMethodRain, kMethodEbd}) {
    SCOPED_TRACE(method);
    deck_.METHOD = method;
    Coefficients(0.75f, 30, 10);
    Points({{5, 4}, {10, 3}});
    std::string full = ReportBytes();
    std::vector<size_t> starts = RecordStarts(full);
    ASSERT_EQ(starts.size(), 78u);

    std::vector<int> stmt(5, method == kMethodRain ? 214 : 215);
    stmt.insert(stmt.end(), {217, 218, 219, 219, 219, 221, 221, 221, 222, 222, 222, 222});
    for (int tc = 1; tc <= 60; ++tc) {
      stmt.push_back(method == kMethodRain && (tc == 5 || tc == 10) ? 232 : 235);
    }
    stmt.push_back(240);
    ASSERT_EQ(stmt.size(), 78u);

    for (size_t r = 0; r < 78; ++r) {
      size_t end = r + 1 < 78 ? starts[r + 1] : full.size();
      // The line control fails; then, where the record has text, the text.
      for (size_t room : {starts[r], starts[r] + 2}) {
        if (room >= end) continue;
        SCOPED_TRACE(testing::Message() << "record " << r + 1 << ", room " << room);
        Session fresh;
        char buf[8192];
        sys::MemoryStream small({}, buf, room);
        ConnectUnit6(&small);
        testutil::Capture capture(2);
        int status = -1;
        try {
          MakeReport(deck_);
        } catch (const ProgramExit& exit) {
          status = exit.status;
        }
        std::string err = capture.Take();
        EXPECT_EQ(status, kExitError);
        std::string line = "\r\nError at line " + std::to_string(stmt[r]) + " in OSKA      " +
                           "Error number " + (room == starts[r] ? "3032" : "3033");
        EXPECT_EQ(err.rfind(line, 0), 0u) << err;
        EXPECT_EQ(small.Written(), std::string_view(full).substr(0, room));
      }
    }
  }
}

}  // namespace
}  // namespace oska
