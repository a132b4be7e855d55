// The deck errors: one record of texts on the report, then the end of the
// program like a stop, but with the exit status of a refused deck.
#ifndef OSKA_DECK_ERROR_H_
#define OSKA_DECK_ERROR_H_

#include <initializer_list>
#include <string_view>

namespace oska {

// Writes `texts` as one free-form record on unit 6 by statement `stmt`
// (each text begins with its own blank; the last ends with " - ABORT"),
// writes the final line end and ends the program with kExitRefused.
[[noreturn]] void DeckError(int stmt, std::initializer_list<std::string_view> texts);

}  // namespace oska

#endif  // OSKA_DECK_ERROR_H_
