// The run driver: the card loop over the deck on unit 5, with every card
// copied to the report on unit 6.
#ifndef OSKA_DRIVER_H_
#define OSKA_DRIVER_H_

#include "oska/deck.h"
#include "format/report_format.h"

namespace oska {

// The program: start-up dialogue, then the card loop over a fresh deck.
// Never returns; it ends through Stop() or a run-time error.
[[noreturn]] void RunProgram();

// The card loop alone, over `deck`, on the units as they stand (for tests
// and fuzzing).
[[noreturn]] void CardLoop(Deck& deck);

}  // namespace oska

#endif  // OSKA_DRIVER_H_
