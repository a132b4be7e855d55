/*
 * Runs FitCoefficients on small decks and checks its two endings: three coefficients stored in the
 * deck, or one record on unit 6 and an exit status. The fixture's Fit loads the points, catches
 * the end of the program and returns the status with the bytes written. In the table of refusals
 * each case gets a new session and an emptied stream first.
 */
#include "program/rain.h"

#include <limits>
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

// Infinity is greater than 0, so it takes a separate test for finite values to refuse it.
constexpr float kInf = std::numeric_limits<float>::infinity();

struct Point {
  float t, i;
};
using Points = std::vector<Point>;

// The five standard durations with falling intensities. A fit need not pass through its points: at
// 15 minutes 21.4 / (15 + 3.8)**0.563 is about 4.10, where 4.3 is given.
const Points kExample = {{5, 6.0f}, {10, 5.0f}, {15, 4.3f}, {30, 3.0f}, {60, 2.0f}};

struct Example {
  const char* name;
  Points points;
  // Compared for exact equality, so the fit must return the floats nearest to these decimals.
  float e, b, d;
  int32_t best;
};

// FitCoefficients on the deck's points, with unit 6 in memory.
class FitCoefficientsTest : public ::testing::Test {
 protected:
  void SetUp() override { ConnectUnit6(&out_); }

  struct Run {
    testutil::Outcome outcome;
    std::string unit6;
  };
  Run Fit(const Points& points) {
    deck_ = Deck();
    for (const Point& p : points) {
      // N rises before the store because the points begin at index 1, where FitCoefficients starts
      // its spans.
      ++deck_.N;
      deck_.T[deck_.N] = p.t;
      deck_.I[deck_.N] = p.i;
    }
    deck_.E = deck_.B = deck_.D = -7.0f;  // not touched by a refused fit
    testutil::Outcome o = testutil::Catch([this] { FitCoefficients(deck_); });
    // The bytes are copied out, since a later case writes over buf_.
    return {o, std::string(out_.Written())};
  }

  Session session_{Settings{.message_file = ""}};
  Deck deck_;
  char buf_[1024];
  sys::MemoryStream out_{{}, buf_, sizeof buf_};
};

// A deck-error record after the card copy, then the normal stop.
std::string Refusal(std::string_view text) { return "\r\n" + std::string(text) + "\r\n"; }

const std::string kMissing =
    Refusal(" Program requires 5,10,15,30 and 60 minute Intensities - ABORT");
const std::string kBadIntensity = Refusal(" Intensities must be greater than 0 and finite - ABORT");
const std::string kNoFit = Refusal(" No d from 0.0 to 99.9 fits these intensities - ABORT");
const std::string kRising = Refusal(" Intensities must decrease as durations increase - ABORT");
const std::string kTooSmall = Refusal(" Intensities too small for b to one decimal - ABORT");

// Further durations, repeated durations and any order pass the check of
// the standard durations.
TEST_F(FitCoefficientsTest, FitsTheDeckPoints) {
  const Example examples[] = {
      {"in order", kExample, 0.563f, 21.4f, 3.8f, 38},
      {"6 points, the last of 2 minutes",
       {{60, 2.0f}, {30, 3.0f}, {15, 4.3f}, {10, 5.0f}, {5, 6.0f}, {2, 6.5f}}, 0.540f, 20.3f, 4.9f,
       49},
      {"repeated durations, any order",
       {{30, 3.0f}, {5, 6.0f}, {5, 6.2f}, {60, 2.0f}, {10, 5.0f}, {15, 4.3f}, {60, 2.1f}}, 0.564f,
       21.7f, 4.1f, 41},
  };
  for (const Example& x : examples) {
    Run run = Fit(x.points);
    EXPECT_EQ(run.outcome.status, -1) << x.name;
    EXPECT_EQ(run.outcome.err, "") << x.name;
    EXPECT_EQ(run.unit6, "") << x.name;
    EXPECT_EQ(deck_.E, x.e) << x.name;
    EXPECT_EQ(deck_.B, x.b) << x.name;
    EXPECT_EQ(deck_.D, x.d) << x.name;
  }
}

TEST_F(FitCoefficientsTest, RefusesTheData) {
  struct Case {
    const char* name;
    Points points;
    const std::string& record;
  };
  // The table also fixes which refusal wins: a missing duration comes before an intensity of 0,
  // and rising intensities before a b that rounds to 0. The points for kNoFit are kExample times a
  // million, so size alone gets them refused. 1e-44 is tiny but above 0, so it passes the
  // intensity check.
  const Case cases[] = {
      {"no points", {}, kMissing},
      {"no 60", {{5, 6}, {10, 5}, {15, 4.3f}, {30, 3}, {45, 2.5f}, {2, 7}}, kMissing},
      {"no 5", {{20, 6}, {10, 5}, {15, 4.3f}, {30, 3}, {60, 2}}, kMissing},
      {"no 10", {{5, 6}, {20, 5}, {15, 4.3f}, {30, 3}, {60, 2}}, kMissing},
      {"no 15", {{5, 6}, {10, 5}, {20, 4.3f}, {30, 3}, {60, 2}}, kMissing},
      {"no 30", {{5, 6}, {10, 5}, {15, 4.3f}, {20, 3}, {60, 2}}, kMissing},
      {"missing beats bad intensity", {{5, 0}, {10, 5}, {15, 4.3f}, {30, 3}}, kMissing},
      {"intensity 0", {{5, 6}, {10, 5}, {15, 0}, {30, 3}, {60, 2}}, kBadIntensity},
      {"intensity -0", {{5, -0.0f}, {10, 5}, {15, 4.3f}, {30, 3}, {60, 2}}, kBadIntensity},
      {"negative intensity", {{5, 6}, {10, 5}, {15, 4.3f}, {30, 3}, {60, -2}}, kBadIntensity},
      {"infinite intensity", {{5, kInf}, {10, 5}, {15, 4.3f}, {30, 3}, {60, 2}}, kBadIntensity},
      {"no trial scores", {{5, 6e6f}, {10, 5e6f}, {15, 4.3e6f}, {30, 3e6f}, {60, 2e6f}}, kNoFit},
      {"rising", {{5, 1}, {10, 2}, {15, 3}, {30, 4}, {60, 5}}, kRising},
      {"rising, b rounds to 0 too", {{5, 0.001f}, {10, 0.002f}, {15, 0.003f}, {30, 0.004f},
       {60, 0.005f}}, kRising},
      {"b rounds to 0",
       {{5, 0.0020f}, {10, 0.0016f}, {15, 0.0013f}, {30, 0.0009f}, {60, 0.0006f}}, kTooSmall},
      {"flat, b rounds to 0 (its slope rounds to e = 0.000, not rising)",
       {{5, 0.001f}, {10, 0.001f}, {15, 0.001f}, {30, 0.001f}, {60, 0.001f}}, kTooSmall},
      {"b below exp's range",
       {{5, 1e-44f}, {10, 1e-44f}, {15, 1e-44f}, {30, 1e-44f}, {60, 1e-44f}}, kTooSmall},
  };
  for (const Case& c : cases) {
    Session fresh(Settings{.message_file = ""});
    // Writing starts again at the head of buf_; otherwise unit6 would still hold the record of the
    // case before.
    out_ = sys::MemoryStream({}, buf_, sizeof buf_);
    ConnectUnit6(&out_);
    Run run = Fit(c.points);
    EXPECT_EQ(run.outcome.status, kExitRefused) << c.name;
    EXPECT_EQ(run.outcome.err, "") << c.name;
    EXPECT_EQ(run.unit6, c.record) << c.name;
    // DeckError ends the run before FitCoefficients stores anything, so a refusal changes none of
    // the three.
    EXPECT_TRUE(deck_.E == -7.0f && deck_.B == -7.0f && deck_.D == -7.0f) << c.name;
  }
}

}  // namespace
}  // namespace oska
