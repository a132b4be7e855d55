/*
 * Finds a card's kind from words at fixed columns and tests durations, keeping no state. The first
 * matching test decides, so their order is part of the format.
 */
#include "format/deck_format.h"

#include <cstdint>
#include <string_view>

namespace oska {
namespace {

// True when the card holds `word` from column `column` on.
bool Columns(std::string_view card, size_t column, std::string_view word) {
  // Columns count from 1. The size test comes first because substr throws when it starts past the
  // end.
  return card.size() >= column - 1 + word.size() && card.substr(column - 1, word.size()) == word;
}

}  // namespace

CardKind ClassifyCard(std::string_view card) {
  if (Columns(card, 1, "END")) return CardKind::kEnd;
  if (!card.empty() && card[0] == '$') return CardKind::kComment;
  if (Columns(card, 1, "RUN")) return CardKind::kRun;
  if (Columns(card, 1, "EBD")) return CardKind::kEbd;
  if (Columns(card, 1, "RAIN")) return CardKind::kRain;
  if (Columns(card, 1, "E=")) return CardKind::kE;
  if (Columns(card, 1, "B=")) return CardKind::kB;
  if (Columns(card, 1, "D=")) return CardKind::kD;
  if (Columns(card, 1, "T=") && Columns(card, 11, "I=")) return CardKind::kPoint;
  return CardKind::kUnknown;
}

bool GoodDuration(float x) {
  // Converting a float outside the range of int32_t is undefined, so this precedes the cast; NaN
  // fails it too.
  bool in_range = x > -2147483649.0f && x < 2147483648.0f;
  if (!in_range || x != static_cast<float>(static_cast<int32_t>(x))) return false;
  return !(x > static_cast<float>(kLongestDuration)) && !(x < 0.0f);
}

}  // namespace oska
