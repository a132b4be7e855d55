/*
 * Applies one card to the deck state and answers with an effect for the caller to act on. The
 * state builds up in the deck from call to call, so the cards must come in deck order, with EndRun
 * after each run.
 */
#include "format/cards.h"

#include "runtime/lines.h"

namespace oska {

CardRead ReadCard(std::string_view card, DeckData& deck) {
  const CardKind kind = ClassifyCard(card);
  auto value = [&](float& to) -> CardRead {
    const Field f = ReadField(card, kFieldColumn, kFieldWidth);
    if (f.error != 0) return {kind, CardEffect::kBadField, f.error};
    to = f.value;
    return {kind, CardEffect::kDone};
  };
  switch (kind) {
    case CardKind::kEnd: return {kind, CardEffect::kEnd};
    case CardKind::kComment: return {kind, CardEffect::kDone};
    case CardKind::kRun:
      return {kind, deck.METHOD == kMethodEbd || deck.METHOD == kMethodRain ? CardEffect::kRun : CardEffect::kNoMethod};
    case CardKind::kEbd:
      deck.METHOD = kMethodEbd;
      return {kind, CardEffect::kDone};
    case CardKind::kRain:
      deck.METHOD = kMethodRain;
      return {kind, CardEffect::kDone};
    case CardKind::kE: return value(deck.E);
    case CardKind::kB: return value(deck.B);
    case CardKind::kD: return value(deck.D);
    case CardKind::kPoint: {
      const int32_t n = ++deck.N;
      if (n > kMaxPoints) return {kind, CardEffect::kTooManyPoints};
      const Field t = ReadField(card, kFieldColumn, kFieldWidth);
      if (t.error != 0) return {kind, CardEffect::kBadField, t.error};
      deck.T[n] = t.value;
      // After a full-width duration the intensity's field starts at column 11 + 2 = 13; a comma
      // that ends the duration sooner moves it left.
      const Field i = ReadField(card, t.next + kIntensityGap, kFieldWidth);
      if (i.error != 0) return {kind, CardEffect::kBadField, i.error};
      deck.I[n] = i.value;
      if (!GoodDuration(deck.T[n])) return {kind, CardEffect::kBadDuration};
      return {kind, CardEffect::kDone};
    }
    case CardKind::kUnknown: break;
  }
  return {kind, CardEffect::kNotRecognised};
}

}  // namespace oska
