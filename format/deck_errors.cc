/*
 * Joins the texts of each refusal at compile time and keeps the records in a table indexed by the
 * enumeration's value. The records hold views into the Texts constants, so those must last as long
 * as the table. A new refusal needs its texts, a record at the matching position and an entry in
 * kAll.
 */
#include "format/deck_errors.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace oska {
namespace {

// The texts of one record, and their joined line, built at compile time.
template <size_t N>
struct Texts {
  std::array<std::string_view, N> parts;
  std::array<char, 128> joined{};
  size_t length = 0;

  constexpr explicit Texts(std::array<std::string_view, N> p) : parts(p) {
    for (std::string_view part : parts) {
      // Writing past the 128 characters is an error in a constant expression, so too long a text
      // stops the build.
      for (char c : part) joined[length++] = c;
    }
  }
  // The view points into this object and must not outlive it.
  constexpr std::string_view Line() const { return {joined.data(), length}; }
};

constexpr Texts<1> kTooManyPoints({" Too Many Points - ABORT"});
constexpr Texts<2> kBadDuration(
    {" Durations must be >= 0 and <= 60 and", " rounded to nearest minute - ABORT"});
constexpr Texts<1> kNotRecognised({" Preceeding Card not recognized - ABORT"});
constexpr Texts<1> kNoMethod({" No method specified - ABORT"});
constexpr Texts<2> kMissingDuration(
    {" Program requires 5,10,15,30 and 60 minute", " Intensities - ABORT"});
constexpr Texts<2> kBadIntensity({" Intensities must be greater than 0", " and finite - ABORT"});
constexpr Texts<2> kNoFit({" No d from 0.0 to 99.9 fits", " these intensities - ABORT"});
constexpr Texts<2> kRising({" Intensities must decrease as", " durations increase - ABORT"});
constexpr Texts<2> kTooSmall({" Intensities too small for b", " to one decimal - ABORT"});

template <size_t N>
constexpr DeckErrorRecord Record(int stmt, const Texts<N>& t) {
  // Copies no text: both views refer to t, which therefore has to be a static constant, not a
  // temporary.
  return {stmt, t.parts, t.Line()};
}

// In the order of the enumeration, kNone first (no record).
constexpr DeckErrorRecord kRecords[] = {
    {0, {}, {}},
    Record(87, kTooManyPoints),
    Record(96, kBadDuration),
    Record(105, kNotRecognised),
    Record(114, kNoMethod),
    Record(123, kMissingDuration),
    Record(124, kBadIntensity),
    Record(125, kNoFit),
    Record(126, kRising),
    Record(127, kTooSmall),
};

constexpr Refusal kAll[] = {
    Refusal::kTooManyPoints, Refusal::kBadDuration,   Refusal::kNotRecognised,
    Refusal::kNoMethod,      Refusal::kMissingDuration, Refusal::kBadIntensity,
    Refusal::kNoFit,         Refusal::kRising,        Refusal::kTooSmall,
};
// Compares counts only, nine refusals plus the kNone entry; the order of the records has to be
// kept by hand.
static_assert(std::size(kRecords) == std::size(kAll) + 1);

}  // namespace

const DeckErrorRecord& DeckErrorOf(Refusal refusal) {
  // There is no range check. kTooManyPoints has the value 1 and takes the second entry.
  return kRecords[static_cast<size_t>(refusal)];
}

std::span<const Refusal> AllRefusals() { return kAll; }

}  // namespace oska
