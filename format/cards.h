// The cards of a deck read one at a time, by the program's rules, written
// here once: a method card chooses the method, which carries over from run
// to run; an E=, B= or D= card gives its value; a point card gives a
// duration and an intensity, at most kMaxPoints a run, the duration a whole
// number of minutes from 0 to 60; a RUN card needs a method. The program's
// run driver and oska-plot's report reader both follow a deck through this
// one interpreter.
#ifndef OSKA_FORMAT_CARDS_H_
#define OSKA_FORMAT_CARDS_H_

#include <cstdint>
#include <string_view>

#include "format/deck_format.h"

namespace oska {

// What the cards have given so far, under the program's names: METHOD the
// method (kMethodNone, kMethodRain or kMethodEbd); E, B and D the values of
// the last E=, B= and D= cards (a RAIN run's fit replaces them); N the
// points of the current run, T their durations (minutes) and I their
// intensities (inches per hour), numbered from 1 like the point cards
// (element 0 unused). A fresh value is the deck's state at its start.
struct DeckData {
  int32_t METHOD = kMethodNone;
  float E = 0.0f, B = 0.0f, D = 0.0f;
  int32_t N = 0;
  float T[kMaxPoints + 1] = {};
  float I[kMaxPoints + 1] = {};
};

// What one card did to the deck.
enum class CardEffect {
  kDone,           // a comment, a method, a value or a point taken
  kEnd,            // END: the deck ends here
  kRun,            // RUN, with a method: the run is made, then EndRun
  kNoMethod,       // RUN before any method card
  kBadField,       // a value field that is not a number (`error` says why)
  kTooManyPoints,  // a point card beyond the kMaxPoints of a run
  kBadDuration,    // a duration that is not a whole number of minutes from 0 to 60
  kNotRecognised,  // a card of no kind the program knows
};

struct CardRead {
  CardKind kind;
  CardEffect effect;
  // For kBadField, the run-time error number of the field reader (2519,
  // ...); else 0.
  int error = 0;
};

// Applies `card` (its 80 columns) to `deck`, in the program's order: a point
// card is counted before its fields are read, its duration checked after
// both (so a bad duration has been stored). Nothing else changes on a field
// that is not a number.
CardRead ReadCard(std::string_view card, DeckData& deck);

// After a run: its points are gone; the method and e, b and d stay.
inline void EndRun(DeckData& deck) { deck.N = 0; }

}  // namespace oska

#endif  // OSKA_FORMAT_CARDS_H_
