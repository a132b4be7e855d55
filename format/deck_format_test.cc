/*
 * Checks card kinds and durations against tables of cases, then the deck-error table for
 * consistency with itself. The cases sit at the edges of the rules, such as a word one column off
 * or a value just past a limit. Each card text is tried both padded and bare, since ClassifyCard
 * must treat them alike.
 */
#include "format/deck_format.h"

#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "format/deck_errors.h"

namespace oska {
namespace {

std::string CardOf(std::string text) {
  // Pads a short text and would cut one longer than 80.
  text.resize(kCardWidth, ' ');
  return text;
}

TEST(ClassifyCardTest, KindsByFixedColumns) {
  struct Case {
    const char* text;
    CardKind kind;
  };
  // "ENDING" and "RUNE=" show that only the leading letters count.
  const Case cases[] = {
      {"END", CardKind::kEnd},
      {"ENDING", CardKind::kEnd},
      {"$ RUN", CardKind::kComment},
      {"RUN", CardKind::kRun},
      {"RUNE=", CardKind::kRun},
      {"EBD", CardKind::kEbd},
      {"RAIN", CardKind::kRain},
      {"RAI", CardKind::kUnknown},
      {"E=0.5", CardKind::kE},
      {"B=1", CardKind::kB},
      {"D=1", CardKind::kD},
      {"T=5       I=6", CardKind::kPoint},
      {"T=5      I=6", CardKind::kUnknown},  // I= in columns 10-11
      {"T=5", CardKind::kUnknown},
      {" END", CardKind::kUnknown},
      {"end", CardKind::kUnknown},
      {"", CardKind::kUnknown},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ClassifyCard(CardOf(c.text)), c.kind) << '"' << c.text << '"';
    // A text shorter than a card is classified as its blank-padded card.
    EXPECT_EQ(ClassifyCard(c.text), c.kind) << '"' << c.text << "\" unpadded";
  }
}

TEST(GoodDurationTest, WholeMinutesFrom0To60) {
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float good[] = {0.0f, -0.0f, 1.0f, 5.0f, 59.0f, 60.0f};
  // The two large values are the nearest floats outside the int32_t range, where the cast must not
  // be reached.
  const float bad[] = {-1.0f,         0.5f,  59.5f, 60.0001f, 61.0f, 2147483648.0f,
                       -2147483904.0f, 1e30f, kInf,  -kInf,    std::nanf("")};
  for (float x : good) EXPECT_TRUE(GoodDuration(x)) << x;
  for (float x : bad) EXPECT_FALSE(GoodDuration(x)) << x;
}

TEST(DeckErrorsTest, EveryRecordEndsWithAbortAndJoinsItsTexts) {
  // AllRefusals leaves out kNone, whose empty line would fail the suffix check.
  for (Refusal r : AllRefusals()) {
    const DeckErrorRecord& rec = DeckErrorOf(r);
    std::string joined;
    for (std::string_view t : rec.texts) {
      EXPECT_EQ(t.substr(0, 1), " ") << rec.stmt;
      joined += t;
    }
    EXPECT_EQ(rec.line, joined) << rec.stmt;
    EXPECT_TRUE(rec.line.ends_with(kAbortSuffix)) << rec.line;
  }
}

}  // namespace
}  // namespace oska
