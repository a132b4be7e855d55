// The data of the deck: the card just read, the method, the coefficient set
// and the points of the current run. The driver owns one value and hands it
// to the fit and the report; a fresh value is the data at program start.
// Arrays are numbered from 1, like the point cards; element 0 is unused.
#ifndef OSKA_DECK_H_
#define OSKA_DECK_H_

#include <cstdint>
#include <cstring>

#include "format/deck_format.h"

namespace oska {

struct Deck {
  char CARD[kCardWidth];
  int32_t METHOD = kMethodNone;  // 0 none yet, 1 RAIN, 2 EBD
  float E = 0.0f, B = 0.0f, D = 0.0f;
  int32_t N = 0;
  float T[kMaxPoints + 1] = {};  // durations, minutes
  float I[kMaxPoints + 1] = {};  // intensities, inches per hour

  Deck() { std::memset(CARD, ' ', sizeof CARD); }
};

}  // namespace oska

#endif  // OSKA_DECK_H_
