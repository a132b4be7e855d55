// The RAIN run: the deck rules on the points, the fit, and the refusals of
// the coefficients it gives, each a deck error.
#include "oska/rain.h"

#include <cmath>
#include <cstdint>

#include "fit/fit.h"
#include "oska/deck.h"
#include "oska/deck_error.h"

namespace oska {
namespace {

// Statement numbers of the fit's deck-error records.
constexpr int kMissingDuration = 123;
constexpr int kBadIntensity = 124;
constexpr int kNoFit = 125;
constexpr int kRising = 126;
constexpr int kTooSmall = 127;

constexpr float TSTD[5 + 1] = {0.0f, 5.0f, 10.0f, 15.0f, 30.0f, 60.0f};

// True when each standard duration is among T(1..N).
bool HasStandardDurations(const Deck& deck) {
  for (int k = 1; k <= 5; ++k) {
    bool found = false;
    for (int j = 1; j <= deck.N && !found; ++j) found = deck.T[j] == TSTD[k];
    if (!found) return false;
  }
  return true;
}

}  // namespace

void FitCoefficients(Deck& deck) {
  const int32_t N = deck.N;
  const float(&I)[kMaxPoints + 1] = deck.I;
  if (!HasStandardDurations(deck)) {
    DeckError(kMissingDuration,
              {" Program requires 5,10,15,30 and 60 minute", " Intensities - ABORT"});
  }
  for (int j = 1; j <= N; ++j) {
    if (!(I[j] > 0.0f && std::isfinite(I[j]))) {
      DeckError(kBadIntensity, {" Intensities must be greater than 0", " and finite - ABORT"});
    }
  }
  FitResult fit = FitPoints(N, deck.T, I);
  if (!fit.found) DeckError(kNoFit, {" No d from 0.0 to 99.9 fits", " these intensities - ABORT"});
  if (fit.SBEST > 0.0f && fit.E != 0.0f) {
    DeckError(kRising, {" Intensities must decrease as", " durations increase - ABORT"});
  }
  if (fit.B == 0.0f) DeckError(kTooSmall, {" Intensities too small for b", " to one decimal - ABORT"});
  deck.E = fit.E;
  deck.B = fit.B;
  deck.D = fit.D;
}

}  // namespace oska
