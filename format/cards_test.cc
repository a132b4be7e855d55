#include "format/cards.h"

#include <gtest/gtest.h>

#include <string>

namespace oska {
namespace {

std::string Card(std::string text) { return text + std::string(kCardWidth - text.size(), ' '); }
// A point card: "T=" and the duration's 8 columns, "I=" and the intensity's.
std::string Point(const std::string& t, const std::string& i) {
  return Card("T=" + t + std::string(8 - t.size(), ' ') + "I=" + i);
}

// A deck followed card by card: the effect of each, and the state after.
TEST(ReadCardTest, FollowsADeckCardByCard) {
  struct Step {
    const char* card;
    CardEffect effect;
    int32_t method, n;
    float e, t_n, i_n;  // E, and T[N] and I[N] when N is 1 to 20
  } steps[] = {
      {"$ a comment", CardEffect::kDone, kMethodNone, 0, 0.0f, 0, 0},
      {"RUN", CardEffect::kNoMethod, kMethodNone, 0, 0.0f, 0, 0},
      {"E=0.75", CardEffect::kDone, kMethodNone, 0, 0.75f, 0, 0},
      {"E=x", CardEffect::kBadField, kMethodNone, 0, 0.75f, 0, 0},  // the value stays
      {"EBD", CardEffect::kDone, kMethodEbd, 0, 0.75f, 0, 0},
      {"RAIN", CardEffect::kDone, kMethodRain, 0, 0.75f, 0, 0},
      {"T=5       I=6.0", CardEffect::kDone, kMethodRain, 1, 0.75f, 5.0f, 6.0f},
      {"T=10.     I=5.0", CardEffect::kDone, kMethodRain, 2, 0.75f, 10.0f, 5.0f},
      {"T=x       I=1", CardEffect::kBadField, kMethodRain, 3, 0.75f, 0, 0},  // counted, not stored
      {"T=7.5     I=1", CardEffect::kBadDuration, kMethodRain, 4, 0.75f, 7.5f, 1.0f},  // stored, then refused
      {"T=61      I=1", CardEffect::kBadDuration, kMethodRain, 5, 0.75f, 61.0f, 1.0f},
      {"T=60      I=x", CardEffect::kBadField, kMethodRain, 6, 0.75f, 60.0f, 0},
      {"RUN", CardEffect::kRun, kMethodRain, 6, 0.75f, 60.0f, 0},
      {"XYZ", CardEffect::kNotRecognised, kMethodRain, 6, 0.75f, 60.0f, 0},
      {"END", CardEffect::kEnd, kMethodRain, 6, 0.75f, 60.0f, 0},
  };
  DeckData deck;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.card);
    const CardRead read = ReadCard(Card(s.card), deck);
    EXPECT_EQ(read.effect, s.effect);
    EXPECT_EQ(read.error != 0, s.effect == CardEffect::kBadField);
    EXPECT_EQ(read.kind, ClassifyCard(Card(s.card)));
    EXPECT_EQ(deck.METHOD, s.method);
    EXPECT_EQ(deck.N, s.n);
    EXPECT_EQ(deck.E, s.e);
    if (s.n > 0) {
      EXPECT_EQ(deck.T[s.n], s.t_n);
      EXPECT_EQ(deck.I[s.n], s.i_n);
    }
  }
  // After the run its points are gone; the method and e stay.
  EndRun(deck);
  EXPECT_EQ(deck.N, 0);
  EXPECT_EQ(deck.METHOD, kMethodRain);
  EXPECT_EQ(deck.E, 0.75f);
}

// A run holds kMaxPoints points; the next point card is refused before its
// fields are read, and nothing is stored beyond the arrays.
TEST(ReadCardTest, TheMostPointsOfARun) {
  DeckData deck;
  for (int k = 1; k <= kMaxPoints; ++k) {
    EXPECT_EQ(ReadCard(Point(std::to_string(k), "1"), deck).effect, CardEffect::kDone) << k;
  }
  EXPECT_EQ(deck.T[kMaxPoints], static_cast<float>(kMaxPoints));
  EXPECT_EQ(ReadCard(Point("x", "x"), deck).effect, CardEffect::kTooManyPoints);
  EXPECT_EQ(deck.N, kMaxPoints + 1);
}

}  // namespace
}  // namespace oska
