// The search grid of d: the RAIN fit tries kTrials values of d, from 0.0 in
// steps of 0.1 (0.0, 0.1, ... 99.9). The program forms each as the one
// before plus kTrialStep in single precision, so the values drift from the
// decimal ones; a reader that needs the decimal values takes k /
// kStepsPerMinute.
#ifndef OSKA_FORMAT_SEARCH_GRID_H_
#define OSKA_FORMAT_SEARCH_GRID_H_

namespace oska {

constexpr int kTrials = 1000;
constexpr int kStepsPerMinute = 10;
constexpr float kTrialStep = 0.1f;
static_assert(kTrialStep == static_cast<float>(1.0 / kStepsPerMinute));

}  // namespace oska

#endif  // OSKA_FORMAT_SEARCH_GRID_H_
