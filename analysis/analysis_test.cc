#include "analysis/analysis.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace oska::analysis {
namespace {

// The sample deck's RAIN run: its points and the e, b, d its report prints.
const std::vector<float> kT = {5, 10, 15, 30, 60}, kI = {6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
const lsq::Coefficients kProgram = {0.563f, 21.4f, 3.8f};

Input Points(const std::vector<float>& t, const std::vector<float>& i) {
  Input in;
  in.t = t;
  in.i = i;
  return in;
}

std::vector<std::string> NotesOf(const Analysis& a, Side side) {
  std::vector<std::string> out;
  for (const Note& n : a.notes) {
    if (n.side == side) out.push_back(n.text);
  }
  return out;
}

TEST(Figures, WorkedByHand) {
  // I = 10 / t: 2.0 at 5 minutes against 2.5 measured, 1.0 at 10 against 0.8.
  const std::vector<float> t = {5, 10}, i = {2.5f, 0.8f};
  const Figures f = Measure({1, 10, 0}, t, i);
  ASSERT_EQ(f.diff_pct.size(), 2u);
  EXPECT_NEAR(f.diff_pct[0], -20, 1e-12);
  EXPECT_NEAR(f.diff_pct[1], 25, 1e-5);  // 0.8 is not a float
  EXPECT_EQ(f.max_abs_pct, f.diff_pct[1]);
  EXPECT_EQ(f.signed_max_pct, f.diff_pct[1]);
  EXPECT_EQ(f.worst_under_pct, f.diff_pct[0]);
  EXPECT_NEAR(f.rms_pct, std::sqrt((400.0 + 625.0) / 2), 1e-5);
  EXPECT_NEAR(f.rms_in_per_hr, std::sqrt((0.25 + 0.04) / 2), 1e-7);
  // Halves away from zero, as the report rounds.
  const lsq::Coefficients r = RoundAsReport({0.0625, 2.25, -2.25});
  EXPECT_EQ(r.e, 0.063);
  EXPECT_EQ(r.b, 2.3);
  EXPECT_EQ(r.d, -2.3);
}

TEST(Figures, SampleRunWorkedByHand) {
  // I(t) = 21.4 / (t + 3.8)**0.563 at the five durations:
  //   t = 5:  8.8**0.563  = 3.40207, I = 6.29028, I - 6.0 = +0.29028, 4.838 %
  //   t = 10: 13.8**0.563 = 4.38280, I = 4.88272, I - 5.0 = -0.11728, 2.346 %
  //   t = 15: 18.8**0.563 = 5.21616, I = 4.10264, I - 4.3 = -0.19736, 4.590 %
  //   t = 30: 33.8**0.563 = 7.25738, I = 2.94872, I - 3.0 = -0.05128, 1.709 %
  //   t = 60: 63.8**0.563 = 10.37801, I = 2.06205, I - 2.0 = +0.06205, 3.103 %
  // Largest: 4.838 % at 5 minutes (the report's 4.84), above the point; the
  // worst under-prediction -4.590 % at 15. Sum of squares 0.143452; over 5
  // points 0.0286904, root 0.16938 in/hr.
  const Figures f = Measure(kProgram, kT, kI);
  EXPECT_NEAR(f.max_abs_pct, 4.838, 0.0005);
  EXPECT_NEAR(f.signed_max_pct, 4.838, 0.0005);
  EXPECT_NEAR(f.worst_under_pct, -4.590, 0.0005);
  EXPECT_NEAR(f.rms_in_per_hr, 0.16938, 0.00001);
  EXPECT_NEAR(f.rms_pct, std::sqrt((4.838 * 4.838 + 2.346 * 2.346 + 4.590 * 4.590 + 1.709 * 1.709 + 3.103 * 3.103) / 5),
              0.001);
}

// Every figure over the points is the same to the last bit in every order of
// the points; the differences follow the points.
TEST(Figures, TheSameInEveryOrderOfThePoints) {
  std::vector<float> t = kT, i = kI;
  t.push_back(25), i.push_back(3.4f);
  const Figures first = Measure(kProgram, t, i);
  std::vector<size_t> perm(t.size());
  for (size_t j = 0; j < perm.size(); ++j) perm[j] = j;
  do {
    std::vector<float> pt, pi;
    for (size_t j : perm) pt.push_back(t[j]), pi.push_back(i[j]);
    const Figures f = Measure(kProgram, pt, pi);
    EXPECT_EQ(f.max_abs_pct, first.max_abs_pct);
    EXPECT_EQ(f.signed_max_pct, first.signed_max_pct);
    EXPECT_EQ(f.worst_under_pct, first.worst_under_pct);
    EXPECT_EQ(f.rms_pct, first.rms_pct);
    EXPECT_EQ(f.rms_in_per_hr, first.rms_in_per_hr);
    for (size_t j = 0; j < perm.size(); ++j) EXPECT_EQ(f.diff_pct[j], first.diff_pct[perm[j]]);
  } while (std::next_permutation(perm.begin(), perm.end()));
}

// A difference that is not a number makes the largest difference not a
// number wherever its point comes, never 0; a measured 0 makes it unbounded.
TEST(Figures, ADifferenceThatIsNotANumberShows) {
  const std::vector<float> t = {5, 10}, zero_and_one = {0.0f, 1.0f}, one_and_zero = {1.0f, 0.0f};
  for (const auto* i : {&zero_and_one, &one_and_zero}) {
    const Figures f = Measure({0, 0, 0}, t, *i);  // 0 / 0, and -100 %
    EXPECT_TRUE(std::isnan(f.max_abs_pct));
    EXPECT_TRUE(std::isnan(f.signed_max_pct));
    EXPECT_TRUE(std::isnan(f.worst_under_pct));
    EXPECT_TRUE(std::isnan(f.rms_pct));
  }
  const std::vector<float> zero = {0.0f, 5.0f};
  EXPECT_TRUE(std::isinf(Measure(kProgram, t, zero).max_abs_pct));
  // No points, no figures.
  EXPECT_TRUE(std::isnan(Measure(kProgram, {}, {}).max_abs_pct));
}

// The least-squares side is the shared fit of the points: an exact curve
// with a d off the program's 0.1 grid comes back, a duration of 0 is no
// obstacle, and the figures are those of the fit's coefficients and of the
// coefficients as printed.
TEST(Analyse, TheLeastSquaresSideIsTheSharedFit) {
  auto exact = [](double t) { return static_cast<float>(60 / std::pow(t + 12.34, 0.8)); };
  std::vector<float> t = kT, i;
  for (float x : t) i.push_back(exact(x));
  Analysis a = Analyse(Points(t, i));
  ASSERT_TRUE(a.least_squares.ok) << a.least_squares.why_not;
  EXPECT_NEAR(a.least_squares.fit.coef.e, 0.8, 1e-3);
  EXPECT_NEAR(a.least_squares.fit.coef.b, 60, 0.1);
  EXPECT_NEAR(a.least_squares.fit.coef.d, 12.34, 0.01);
  EXPECT_DOUBLE_EQ(a.least_squares.rounded.d, 12.3);

  const std::vector<float> tz = {0, 5, 10, 15, 30, 60}, iz = {7.5f, 6.0f, 5.0f, 4.3f, 3.0f, 2.0f};
  a = Analyse(Points(tz, iz));
  ASSERT_TRUE(a.least_squares.ok) << a.least_squares.why_not;
  EXPECT_GT(a.least_squares.fit.coef.d, 0);

  std::mt19937_64 rng(1);
  std::normal_distribution<double> z(0, 0.03);
  const std::vector<float> t9 = {5, 10, 15, 20, 30, 40, 45, 50, 60};
  std::vector<float> i9;
  for (float x : t9) i9.push_back(static_cast<float>(60 / std::pow(x + 8, 0.7) * std::exp(z(rng))));
  for (lsq::Model m : {lsq::Model::kIntensity, lsq::Model::kLogIntensity}) {
    Input in = Points(t9, i9);
    in.options.model = m;
    a = Analyse(in);
    const std::vector<double> td(t9.begin(), t9.end()), id(i9.begin(), i9.end());
    const lsq::Fit direct = lsq::FitCurve(td, id, in.options);
    const LeastSquaresSide& l = a.least_squares;
    ASSERT_TRUE(l.ok);
    EXPECT_EQ(l.fit.coef.e, direct.coef.e);
    EXPECT_EQ(l.fit.coef.b, direct.coef.b);
    EXPECT_EQ(l.fit.coef.d, direct.coef.d);
    EXPECT_EQ(l.figures.diff_pct, Measure(l.fit.coef, t9, i9).diff_pct);
    EXPECT_EQ(l.rounded.e, std::round(l.fit.coef.e * 1000) / 1000);
    EXPECT_EQ(l.rounded_figures.diff_pct, Measure(l.rounded, t9, i9).diff_pct);
  }

  // Not asked for, not made.
  Input in = Points(kT, kI);
  in.least_squares = false;
  a = Analyse(in);
  EXPECT_FALSE(a.least_squares.wanted);
  EXPECT_FALSE(a.least_squares.ok);
}

TEST(Analyse, SaysWhyWhenThePointsCannotBeFitted) {
  struct Case {
    std::vector<float> t, i;
  } cases[] = {
      {{5}, {6.0f}},
      {{5, 10, 15}, {6.0f, 0.0f, 4.0f}},
      {{5, 10, 15}, {6.0f, -1.0f, 4.0f}},
      {{5, 10, 15}, {6.0f, INFINITY, 4.0f}},
      {{10, 10, 30}, {6.0f, 5.0f, 3.0f}},  // two durations
  };
  for (const Case& c : cases) {
    const Analysis a = Analyse(Points(c.t, c.i));
    EXPECT_TRUE(a.least_squares.wanted);
    EXPECT_FALSE(a.least_squares.ok) << c.t.size();
    EXPECT_FALSE(a.least_squares.why_not.empty());
    EXPECT_TRUE(std::isnan(a.least_squares.figures.max_abs_pct));
    EXPECT_TRUE(NotesOf(a, Side::kLeastSquares).empty());
  }
}

// A fit that ends at a coefficient that is not a finite number is refused
// with its reason, and gives no figure: points spanning 68 decades. Ordinary
// points with d free to run off to 1e300 are refused so, or fitted with
// every coefficient and figure finite.
TEST(Analyse, AFitThatIsNotFiniteIsRefused) {
  struct Case {
    std::vector<float> t, i;
    double d_max;
    bool must_refuse;
  } cases[] = {
      {{5, 10, 15, 30, 60}, {1e38f, 1e30f, 1e20f, 1e5f, 1e-30f}, lsq::kDefaultDMax, true},
      {{5, 10, 15, 30, 60}, {6.262f, 5.528f, 6.244f, 4.758f, 2.876f}, 1e300, false},
  };
  for (const Case& c : cases) {
    Input in = Points(c.t, c.i);
    in.options.d_max = c.d_max;
    const LeastSquaresSide l = Analyse(in).least_squares;
    EXPECT_TRUE(l.wanted);
    if (l.ok) {
      EXPECT_FALSE(c.must_refuse);
      for (double v : {l.fit.coef.e, l.fit.coef.b, l.fit.coef.d, l.rounded.b, l.figures.max_abs_pct,
                       l.figures.rms_pct, l.rounded_figures.max_abs_pct}) {
        EXPECT_TRUE(std::isfinite(v)) << v;
      }
      continue;
    }
    EXPECT_EQ(l.fit.status, lsq::Status::kNotFinite);
    EXPECT_NE(l.why_not.find("is not a finite number"), std::string::npos) << l.why_not;
    EXPECT_TRUE(std::isnan(l.figures.max_abs_pct));
    EXPECT_TRUE(std::isnan(l.rounded_figures.max_abs_pct));
  }
}

// Tables built to make each warning about the least-squares fit, and one
// that makes none: each flag with its note, the band withheld where the
// coefficients are not determined.
TEST(Analyse, WhereTheFitIsNotToBeTrusted) {
  std::vector<float> peers_t = {5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 240, 360, 480, 600, 720, 1080, 1440}, peers_i;
  // 17 durations to a day: the curve of an hour's storm, then a flatter
  // fall; no one curve of this form meets both.
  for (float t : peers_t) {
    peers_i.push_back(static_cast<float>(t <= 60 ? 60 / std::pow(t + 10, 0.8) : 60 / std::pow(70.0, 0.8) * std::pow(60 / t, 0.45)));
  }
  // 20 points whose scatter is 3 % of the intensity, alternating in sign,
  // on a curve falling from 20 to 2.4 in/hr.
  std::vector<float> growing_t, growing_i;
  for (int k = 0; k < 20; ++k) {
    const float t = static_cast<float>(3 * (k + 1));
    growing_t.push_back(t);
    growing_i.push_back(static_cast<float>(100 / std::pow(t + 5, 0.9) * (k % 2 ? 1.03 : 0.97)));
  }
  // Points on a curve whose d is below 0: d ends at 0, its lower bound.
  std::vector<float> below_i;
  for (float t : kT) below_i.push_back(static_cast<float>(30 / std::pow(t - 3, 0.7)));
  struct Case {
    const char* name;
    std::vector<float> t, i;
    bool poor, undetermined, conditional, growing;
    const char* note;  // a piece of the note that must be there
  } cases[] = {
      {"the sample", kT, kI, false, false, false, false, nullptr},
      {"a day's durations", peers_t, peers_i, true, false, false, false,
       "no single curve of this form fits these durations well (largest difference 2"},
      {"flat", kT, {3.0f, 2.98f, 3.01f, 2.97f, 2.99f}, false, true, false, false,
       "exceeds e, 0.001877: the coefficients are not determined by these points, and no band is given"},
      {"d below 0", kT, below_i, true, false, true, false,
       "the band holds d at 0, the end of its search: it leaves out the uncertainty of d and is conditional on it"},
      {"scatter grows", growing_t, growing_i, false, false, false, true,
       "the scatter of the points grows with their intensity"},
  };
  for (const Case& c : cases) {
    const Analysis a = Analyse(Points(c.t, c.i));
    const LeastSquaresSide& l = a.least_squares;
    ASSERT_TRUE(l.ok) << c.name;
    EXPECT_EQ(l.poor, c.poor) << c.name;
    EXPECT_EQ(l.undetermined, c.undetermined) << c.name;
    EXPECT_EQ(l.band_conditional, c.conditional) << c.name;
    EXPECT_EQ(l.scatter_grows, c.growing) << c.name;
    bool band = false;
    for (const lsq::BandPoint& b : l.fit.band) band = band || std::isfinite(b.lo);
    EXPECT_EQ(band, !c.undetermined) << c.name;
    const std::vector<std::string> notes = NotesOf(a, Side::kLeastSquares);
    if (c.note == nullptr) {
      EXPECT_TRUE(notes.empty()) << c.name << ": " << notes[0];
    } else {
      EXPECT_TRUE(std::any_of(notes.begin(), notes.end(),
                              [&](const std::string& n) { return n.find(c.note) != std::string::npos; }))
          << c.name;
    }
  }
}

// The band reaches the longest duration measured when that is past an
// hour, and a week at most.
TEST(Analyse, TheBandReachesTheLongestDuration) {
  const std::vector<float> t = {5, 10, 15, 30, 60, 120, 1440};
  std::vector<float> i;
  for (float x : t) i.push_back(static_cast<float>(40 / std::pow(x + 8, 0.8)));
  Analysis a = Analyse(Points(t, i));
  ASSERT_TRUE(a.least_squares.ok);
  EXPECT_EQ(a.least_squares.fit.band.size(), 1440u);
  EXPECT_EQ(a.least_squares.fit.band.back().minute, 1440);
  a = Analyse(Points(kT, kI));
  EXPECT_EQ(a.least_squares.fit.band.size(), static_cast<size_t>(lsq::kBandMinutes));
  const std::vector<float> far = {5, 10, 15, 30, 60, 1e6f};
  i.clear();
  for (float x : far) i.push_back(static_cast<float>(40 / std::pow(x + 8, 0.8)));
  a = Analyse(Points(far, i));
  ASSERT_TRUE(a.least_squares.ok);
  EXPECT_EQ(a.least_squares.fit.band.size(), static_cast<size_t>(lsq::kBandFurthestMinute));
}

// The program's d at either end of its search, and only there.
TEST(Analyse, TheProgramsDAtAnEndOfItsSearch) {
  EXPECT_EQ(ProgramSearchText(), "0.0 to 99.9");
  struct Case {
    float d;
    bool at_end;
  } cases[] = {{0.0f, true}, {99.9f, true}, {9.9f, false}, {0.1f, false}, {99.8f, false}};
  for (const Case& c : cases) {
    Input in = Points(kT, kI);
    in.program_fitted = true;
    in.program = {0.5f, 10.0f, c.d};
    const Analysis a = Analyse(in);
    EXPECT_EQ(a.program.d_at_end, c.at_end) << c.d;
    const std::vector<std::string> notes = NotesOf(a, Side::kProgram);
    const bool noted = std::any_of(notes.begin(), notes.end(), [](const std::string& n) {
      return n.find("is at an end of the program's search of d (0.0 to 99.9)") != std::string::npos;
    });
    EXPECT_EQ(noted, c.at_end) << c.d;
  }
  // Refused: no coefficients, no figures, no such note.
  const Analysis a = Analyse(Points(kT, kI));
  EXPECT_FALSE(a.program.known);
  EXPECT_TRUE(std::isnan(a.program.figures.max_abs_pct));
  EXPECT_EQ(a.program.figures.diff_pct.size(), kT.size());
}

TEST(Analyse, TheOrderOfTheDurations) {
  struct Case {
    std::vector<float> t;
    Order order;
    bool noted;  // the program's note: its fit depends on the order
  } cases[] = {
      {{5, 10, 15, 30, 60}, Order::kIncreasing, false},
      {{5, 10, 10, 15, 30, 60}, Order::kRepeated, false},
      {{5, 10, 30, 15, 60}, Order::kOutOfOrder, true},
      {{5, 5, 10, 30, 15, 60}, Order::kOutOfOrder, true},
  };
  for (const Case& c : cases) {
    const std::vector<float> i(c.t.size(), 2.0f);
    const Analysis a = Analyse(Points(c.t, i));
    EXPECT_EQ(a.order, c.order) << c.t.size();
    const std::vector<std::string> notes = NotesOf(a, Side::kProgram);
    EXPECT_EQ(!notes.empty() && notes[0].rfind("points not in duration order", 0) == 0, c.noted);
    EXPECT_EQ(a.first_duration, 5);
  }
}

// The program's largest difference against kWorseFactor times that of least
// squares as printed: the sample's 4.84 % against 1.56 %, and the same
// points with coefficients that miss them by less.
TEST(Analyse, TheProgramMoreThanTwiceAsFarOff) {
  Input in = Points(kT, kI);
  in.program_fitted = true;
  in.program = kProgram;
  Analysis a = Analyse(in);
  ASSERT_TRUE(a.least_squares.ok);
  EXPECT_GT(a.program.figures.max_abs_pct, kWorseFactor * a.least_squares.rounded_figures.max_abs_pct);
  EXPECT_TRUE(a.program_worse);
  EXPECT_EQ(NotesOf(a, Side::kProgram),
            std::vector<std::string>{"the program's largest difference, 4.84 %, is more than twice that of least "
                                     "squares as printed, 1.56 %"});
  in.program = a.least_squares.rounded;
  a = Analyse(in);
  EXPECT_FALSE(a.program_worse);
  EXPECT_TRUE(NotesOf(a, Side::kProgram).empty());
}

TEST(Analyse, DurationsOutsideTheTable) {
  const std::vector<float> t = {0, 5, 10, 0, 15, 30, 60, 90}, i = {9, 6, 5, 9, 4.3f, 3, 2, 1.5f};
  const Analysis a = Analyse(Points(t, i));
  EXPECT_EQ(a.outside_table, (std::vector<float>{0, 90}));
  EXPECT_EQ(NotesOf(a, Side::kPoints),
            std::vector<std::string>{"durations outside the report's table of 1 to 60 minutes: 0, 90"});
  EXPECT_EQ(a.first_duration, 0);
}

}  // namespace
}  // namespace oska::analysis
