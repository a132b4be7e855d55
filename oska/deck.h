// The program-wide data of the deck: the card just read, the method, the
// coefficient set and the points of the current run. Arrays are numbered
// from 1, like the point cards; element 0 is unused.
#ifndef OSKA_DECK_H_
#define OSKA_DECK_H_

#include <cstdint>

namespace oska {

constexpr int kCardWidth = 80;
constexpr int kMaxPoints = 20;
constexpr int kHeadWidth = 64;

extern char CARD[kCardWidth];
extern int32_t METHOD;  // 0 none yet, 1 RAIN, 2 EBD
extern float E, B, D;
extern int32_t N;
extern float T[kMaxPoints + 1];  // durations, minutes
extern float I[kMaxPoints + 1];  // intensities, inches per hour
extern char HEAD[3 + 1][kHeadWidth];

constexpr int32_t kMethodNone = 0;
constexpr int32_t kMethodRain = 1;
constexpr int32_t kMethodEbd = 2;

// Back to the values at program start (for tests that run several decks).
void ResetDeck();

}  // namespace oska

#endif  // OSKA_DECK_H_
