// Why the program refuses a series, in one phrase.
#ifndef OSKA_OSKAFIT_EXPLAIN_H_
#define OSKA_OSKAFIT_EXPLAIN_H_

#include <cstddef>
#include <span>
#include <string>

#include "format/deck_errors.h"
#include "oskafit/series.h"

namespace oskafit {

// The phrase for `refusal` of the points t, i ("no 15-minute point",
// "duration 120 is above 60"); for a refusal of the fit's trials it tells
// the pair of points whose b passes the fit's cap at every d, where there
// is one. Intensities (i in in/hr) are told in `units`.
std::string Explain(oska::Refusal refusal, std::span<const float> t, std::span<const float> i,
                    Units units = Units::kInches);

// The phrase for a run of `n` points, more than the program takes.
std::string TooManyPointsPhrase(size_t n);
// The phrase for a duration the program refuses ("duration 120 is above
// 60"), or empty for one it takes.
std::string BadDurationPhrase(float t);

}  // namespace oskafit

#endif  // OSKA_OSKAFIT_EXPLAIN_H_
