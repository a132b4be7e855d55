// The fit against the reference fit: over many random point sets, every
// value that the fit stores in every trial, every comparison it makes (the
// pairs passed over, the pairs that raise DEVMAX, how a trial ends, the
// best so far) and the coefficients must be the same, bit for bit. The fit
// takes its logarithms from its table; the reference computes each afresh.
//
// OSKA_IDENTITY_SETS in the environment sets the number of random sets.
#include <cmath>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "fit/fit.h"
#include "fit/fit_reference.h"
#include "fit/fit_recorded.h"
#include "runtime/numeric.h"
#include "runtime/test_util.h"

namespace oska {
namespace {

TEST(FitIdentityTest, EveryStoredValueMatchesTheReference) {
  auto want = std::make_unique<TrialRecord[]>(kTrials);
  auto got = std::make_unique<TrialRecord[]>(kTrials);
  const int count = reference::SetCount();
  reference::PointSets sets(20261222);
  int ends[4] = {};
  int skipped = 0, found = 0, below = 0, above = 0;
  testutil::Outcome o = testutil::Catch([&] {
    for (int number = 0; number < count; ++number) {
      PointSet p = sets.Next(number);
      FitResult plain = reference::Fit(p, want.get());
      FitResult recorded = FitPointsRecorded(p.n, p.t, p.i, got.get());
      for (int k = 0; k < kTrials; ++k) {
        std::string diff = reference::Difference(got[k], want[k]);
        ASSERT_EQ(diff, "") << "set " << number << ", trial " << k << ":"
                            << reference::Describe(p);
        ++ends[got[k].end];
        if (got[k].pairs.skipped != 0) ++skipped;
        bool low = false, high = false;
        for (int j = 1; j < p.n && got[k].end == kScored; ++j) {
          low = low || got[k].pairs.A[j] <= -kExpLimit;
          high = high || got[k].pairs.A[j] >= kExpLimit;
        }
        below += low;
        above += high;
      }
      ASSERT_TRUE(reference::SameResult(recorded, plain))
          << "set " << number << ":" << reference::Describe(p);
      // The fit as the program calls it, the table now warm for these
      // durations.
      ASSERT_TRUE(reference::SameResult(FitPoints(p.n, p.t, p.i), plain))
          << "set " << number << ":" << reference::Describe(p);
      if (plain.found) ++found;
    }
  });
  EXPECT_EQ(o.status, -1);
  EXPECT_EQ(o.err, "");  // no numeric function was called outside what it serves
  // The sets reach every way a trial can end, pairs passed over and pair
  // values beyond what exp serves.
  EXPECT_GT(ends[kScored], 0) << "no trial scored";
  EXPECT_GT(ends[kNoX], 0) << "no trial without X";
  EXPECT_GT(ends[kNoLine], 0) << "no trial without a line";
  EXPECT_GT(ends[kNoB], 0) << "no trial whose b is too large";
  EXPECT_GT(below, 0) << "no scored trial with a pair value below what exp serves";
  EXPECT_GT(above, 0) << "no scored trial with a pair value above what exp serves";
  EXPECT_GT(skipped, 0) << "no pair passed over";
  EXPECT_GT(found, count / 2);
  RecordProperty("sets", count);
  RecordProperty("trials with a pair below exp's range", below);
  RecordProperty("trials with a pair above exp's range", above);
}

}  // namespace
}  // namespace oska
