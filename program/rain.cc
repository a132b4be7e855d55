// The RAIN run: the fit of the deck's points, or the deck error that
// refuses them.
#include "program/rain.h"

#include <span>

#include "fit/rain_fit.h"
#include "program/deck.h"
#include "program/deck_error.h"

namespace oska {

void FitCoefficients(Deck& deck) {
  const size_t n = static_cast<size_t>(deck.N);
  const RainOutcome fit = FitRain(std::span<const float>(deck.T + 1, n),
                                  std::span<const float>(deck.I + 1, n));
  if (!fit.fitted()) DeckError(fit.refusal);
  deck.E = fit.e;
  deck.B = fit.b;
  deck.D = fit.d;
}

}  // namespace oska
