/*
 * Defines the deck's data as globals, with a reset that blanks the text and zeroes the numbers.
 */
#include "oska/deck.h"

#include <cstring>

namespace oska {

char CARD[kCardWidth];
int32_t METHOD = kMethodNone;
float E = 0.0f, B = 0.0f, D = 0.0f;
int32_t N = 0;
float T[kMaxPoints + 1];
float I[kMaxPoints + 1];
char HEAD[3 + 1][kHeadWidth];

void ResetDeck() {
  // Static storage begins as NULs, not blanks.
  std::memset(CARD, ' ', sizeof CARD);
  METHOD = kMethodNone;
  E = B = D = 0.0f;
  N = 0;
  for (int k = 0; k <= kMaxPoints; ++k) T[k] = I[k] = 0.0f;
  std::memset(HEAD, ' ', sizeof HEAD);
}

}  // namespace oska
