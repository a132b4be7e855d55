// The run driver: the card loop over the deck on unit 5, with every card
// copied to the report on unit 6.
#ifndef OSKA_DRIVER_H_
#define OSKA_DRIVER_H_

#include "program/deck.h"
#include "format/report_format.h"

namespace oska {

// The program: the start-up (the dialogue, or the deck and the report
// named on the command line when `deck` is not null; a null `report` is
// standard output), then the card loop over a fresh deck. Never returns; it
// ends through Stop() or a run-time error.
[[noreturn]] void RunProgram(const char* deck = nullptr, const char* report = nullptr);

// The card loop alone, over `deck`, on the units as they stand (for tests
// and fuzzing).
[[noreturn]] void CardLoop(Deck& deck);

}  // namespace oska

#endif  // OSKA_DRIVER_H_
