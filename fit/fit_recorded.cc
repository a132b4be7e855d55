/*
 * Runs the trials in order through Trial on one shared FitWork and keeps the first with the
 * smallest DEVMAX below kStartScore; Coefficients then turns that trial into the result.
 */
#include "fit/fit_recorded.h"

#include <cstdint>

#include "fit/log_table.h"
#include "fit/trial.h"
#include "format/search_grid.h"

namespace oska {

using ld = long double;

FitResult FitPointsRecorded(int32_t n, const float (&t)[kMaxPoints + 1],
                            const float (&i)[kMaxPoints + 1], TrialRecord* records) {
  FitWork w{};
  FormY(w, n, i);
  Columns xcol;
  FitLogTable().FillColumns(n, t, xcol, nullptr);

  w.DEVBST = kStartScore;
  w.DBEST = 0.0f;
  w.DTRY = 0.0f;
  int32_t best = -1;
  for (int32_t k = 0; k < kTrials; ++k) {
    PairLog* log = nullptr;
    if (records != nullptr) {
      log = &records[k].pairs;
      *log = PairLog{};
    }
    TrialEnd end = Trial(w, n, t, xcol, k, log);
    if (end == kScored && w.DEVMAX < w.DEVBST) {
      w.DEVBST = w.DEVMAX;
      w.DBEST = w.DTRY;
      w.SBEST = w.SLOPE;
      w.BBEST = w.BLS;
      best = k;
    }
    // Copied after the best-so-far update but before DTRY is stepped, so a record holds the DTRY
    // its own trial used.
    if (records != nullptr) {
      records[k].work = w;
      records[k].end = end;
    }
    w.DTRY = static_cast<float>(static_cast<ld>(w.DTRY) + kTrialStep);
  }
  return Coefficients(w, best);
}

}  // namespace oska
