// The data of the deck: the card just read, and what the cards have given
// so far (format/cards.h: the method, the coefficient set and the points of
// the current run). The driver owns one value and hands it to the fit and
// the report; a fresh value is the data at program start.
#ifndef OSKA_DECK_H_
#define OSKA_DECK_H_

#include <cstring>

#include "format/cards.h"
#include "format/deck_format.h"

namespace oska {

struct Deck : DeckData {
  char CARD[kCardWidth];

  Deck() { std::memset(CARD, ' ', sizeof CARD); }
};

}  // namespace oska

#endif  // OSKA_DECK_H_
