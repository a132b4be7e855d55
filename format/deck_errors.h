// The deck errors: the one record the program writes on the report, right
// after the copy of the card where it refuses the deck, before it stops.
// One table holds every refusal's statement number and texts; the driver,
// the RAIN fit and every reader of reports take them from it.
#ifndef OSKA_FORMAT_DECK_ERRORS_H_
#define OSKA_FORMAT_DECK_ERRORS_H_

#include <span>
#include <string_view>

namespace oska {

enum class Refusal {
  kNone,             // not refused
  kTooManyPoints,    // a 21st point card
  kBadDuration,      // a point card's duration breaks the duration rule
  kNotRecognised,    // a card of no kind
  kNoMethod,         // a run card before any method card
  kMissingDuration,  // a RAIN run without the standard durations
  kBadIntensity,     // a RAIN run with an intensity not positive and finite
  kNoFit,            // no trial of d scores below the start value
  kRising,           // the best line rises: intensities that do not decrease
  kTooSmall,         // b rounds to 0.0
};

// The record of a refusal: written by statement `stmt` as one free-form
// record of `texts`, each beginning with its own blank (a text that does not
// fit the rest of the record begins a new one); the last ends with
// " - ABORT". `line` is the texts joined, as a report of the default record
// length shows them.
struct DeckErrorRecord {
  int stmt;
  std::span<const std::string_view> texts;
  std::string_view line;
};

// How the last text of every record ends.
inline constexpr std::string_view kAbortSuffix = " - ABORT";

// The record of `refusal` (which must not be kNone).
const DeckErrorRecord& DeckErrorOf(Refusal refusal);

// Every refusal but kNone, in the order above.
std::span<const Refusal> AllRefusals();

}  // namespace oska

#endif  // OSKA_FORMAT_DECK_ERRORS_H_
