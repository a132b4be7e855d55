// A run of the RAIN method: the deck's points fitted, or refused by a deck
// error.
#ifndef OSKA_RAIN_H_
#define OSKA_RAIN_H_

#include "program/deck.h"

namespace oska {

// Fits the deck's E, B and D to its N, T(1..N) and I(1..N). When the points
// cannot give coefficients, or give ones they contradict, it writes its
// deck-error record to unit 6 and the program ends.
void FitCoefficients(Deck& deck);

}  // namespace oska

#endif  // OSKA_RAIN_H_
