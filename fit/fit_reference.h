// The reference fit, for the identity tests: the trials written as plainly
// as the rules read, every X(j) computed afresh in every trial, with none of
// the fit's speed-ups. A faster fit must store the same values as this one,
// bit for bit, in every trial; the helpers below compare two fits and give
// the random point sets to compare them on. Built into the tests only.
#ifndef OSKA_FIT_FIT_REFERENCE_H_
#define OSKA_FIT_FIT_REFERENCE_H_

#include <cstdint>
#include <random>
#include <string>

#include "fit/fit.h"
#include "fit/fit_recorded.h"

namespace oska::reference {

// The fit of `p`, records[0..kTrials-1] receiving every trial. Numeric
// functions are called only where they serve their arguments.
FitResult Fit(const PointSet& p, TrialRecord* records);

// The first difference between two records of one trial, bit for bit and
// every array element included, or "" when there is none.
std::string Difference(const TrialRecord& a, const TrialRecord& b);

// Whether two outcomes are the same, bit for bit.
bool SameResult(const FitResult& a, const FitResult& b);

// The points as "(t, i) ...", exact enough to type back in.
std::string Describe(const PointSet& p);

// Random point sets, the same sequence for the same seed. Set number k is,
// by k % 4: 0 and 1 a deck's run (the five standard durations and more
// distinct whole ones, in ascending, descending or shuffled order, with
// intensities of a scattered rainfall curve); 2 awkward durations (0,
// negative zero, fractions, negatives, beyond 60, repeats side by side) in
// runs of 1 point and more; 3 whole durations with intensities anywhere
// from 1e-38 to 1e38.
class PointSets {
 public:
  explicit PointSets(uint32_t seed) : rng_(seed) {}
  PointSet Next(int number);

 private:
  double Uniform(double lo, double hi);
  int Whole(int lo, int hi);
  float Intensity(double t, double b, double d, double e, double scatter);
  PointSet Deck();
  void Order(int* durations, int count);
  PointSet Awkward();
  PointSet Extreme();

  std::mt19937 rng_;
};

// The number of random sets an identity test runs: OSKA_IDENTITY_SETS from
// the environment, 1000 without it.
int SetCount();

}  // namespace oska::reference

#endif  // OSKA_FIT_FIT_REFERENCE_H_
