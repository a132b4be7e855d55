// The deck errors: one record of texts on the report, then the end of the
// program like a stop, but with the exit status of a refused deck.
#ifndef OSKA_DECK_ERROR_H_
#define OSKA_DECK_ERROR_H_

#include "format/deck_errors.h"

namespace oska {

// Writes the record of `refusal` (format/deck_errors.h) on unit 6 by its
// statement, writes the final line end and ends the program with
// kExitRefused.
[[noreturn]] void DeckError(Refusal refusal);

}  // namespace oska

#endif  // OSKA_DECK_ERROR_H_
