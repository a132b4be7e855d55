// How often the least-squares band holds the true curve: a seeded Monte
// Carlo over the point sets a user meets (5, 7, 9 and 20 points; scatter of
// 2 % and 8 %, of constant size and proportional to intensity), at 5, 15
// and 60 minutes. Prints the table of coverage and exits 1 when a cell is
// outside the bounds given.
//
//   oska_band_coverage [--sets N] [--seed S] [--lowest P] [--highest P] [--in-log]
//
// A cell outside 85 to 95 % is marked with '*'; the exit status holds the
// cells to --lowest and --highest (85 % and 99 %: never below the aim,
// and never so wide as to tell nothing). --in-log measures the band of the
// fit of ln I instead.
//
// Each data set is a true curve (one of three, in turn) at the set's
// durations, plus normal scatter: of standard deviation 2 % or 8 % of the
// curve's mean over the durations (constant size), or of the curve at each
// duration (proportional). A cell's coverage is the share of its data sets
// with a band whose band holds the true curve at that minute; data sets
// with d at an end of its search (the band then holds d fixed) and those
// whose coefficients are not determined (no band) are counted apart.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numbers>
#include <random>
#include <string>
#include <vector>

#include "analysis/analysis.h"

namespace {

using oska::analysis::Analyse;
using oska::analysis::Input;
namespace lsq = oska::lsq;

struct Layout {
  int points;
  std::vector<float> t;
};

const Layout kLayouts[] = {
    {5, {5, 10, 15, 30, 60}},
    {7, {5, 10, 15, 20, 30, 45, 60}},
    {9, {5, 10, 15, 20, 30, 40, 45, 50, 60}},
    {20, {3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 33, 36, 39, 42, 45, 48, 51, 54, 57, 60}},
};
const lsq::Coefficients kCurves[] = {{0.75, 40, 8}, {0.85, 77.6, 15.3}, {0.6, 25, 4}};
const double kNoise[] = {0.02, 0.08};
const int kMinutes[] = {5, 15, 60};

// Normal deviates by Box and Muller from the 64-bit Mersenne Twister, whose
// sequence every standard library gives alike.
class Normal {
 public:
  explicit Normal(uint64_t seed) : rng_(seed) {}
  double operator()() {
    if (have_) {
      have_ = false;
      return next_;
    }
    const double u1 = (static_cast<double>(rng_() >> 11) + 0.5) / 9007199254740992.0;
    const double u2 = static_cast<double>(rng_() >> 11) / 9007199254740992.0;
    const double r = std::sqrt(-2 * std::log(u1));
    next_ = r * std::sin(2 * std::numbers::pi * u2);
    have_ = true;
    return r * std::cos(2 * std::numbers::pi * u2);
  }

 private:
  std::mt19937_64 rng_;
  bool have_ = false;
  double next_ = 0;
};

struct Cell {
  int sets = 0, banded = 0, at_bound = 0, undetermined = 0, refused = 0, scatter = 0;
  int held[3] = {0, 0, 0};
};

}  // namespace

int main(int argc, char** argv) {
  int sets = 2000;
  uint64_t seed = 20270103;
  double lowest = 0.85, highest = 0.99;
  bool in_log = false;
  for (int k = 1; k < argc; k += 2) {
    if (!std::strcmp(argv[k], "--in-log")) {
      in_log = true;
      --k;
    } else if (k + 1 >= argc) {
      std::fprintf(stderr, "oska_band_coverage: %s needs a value\n", argv[k]);
      return 2;
    } else if (!std::strcmp(argv[k], "--sets")) sets = std::atoi(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--seed")) seed = std::strtoull(argv[k + 1], nullptr, 10);
    else if (!std::strcmp(argv[k], "--lowest")) lowest = std::atof(argv[k + 1]);
    else if (!std::strcmp(argv[k], "--highest")) highest = std::atof(argv[k + 1]);
    else {
      std::fprintf(stderr, "oska_band_coverage: unknown option %s\n", argv[k]);
      return 2;
    }
  }
  std::printf("coverage of the 90 %% band of the fit of %s, %d seeded data sets a cell (seed %llu)\n",
              in_log ? "ln I" : "I", sets, static_cast<unsigned long long>(seed));
  std::printf("points  scatter  kind          5 min  15 min  60 min   no band  d at bound  noted growing\n");
  Normal z(seed);
  bool ok = true;
  double low = 1, high = 0;
  long bound_sets = 0, bound_held = 0;  // d at a bound: the band held at 5, 15 and 60 minutes
  for (const Layout& layout : kLayouts) {
    for (double noise : kNoise) {
      for (bool proportional : {false, true}) {
        Cell c;
        std::vector<float> i(layout.t.size());
        for (int s = 0; s < sets; ++s) {
          const lsq::Coefficients& truth = kCurves[s % 3];
          double mean = 0;
          for (float t : layout.t) mean += lsq::Intensity(truth, t) / static_cast<double>(layout.t.size());
          bool positive = true;
          for (size_t j = 0; j < layout.t.size(); ++j) {
            const double f = lsq::Intensity(truth, layout.t[j]);
            i[j] = static_cast<float>(f + noise * (proportional ? f : mean) * z());
            positive = positive && i[j] > 0;
          }
          if (!positive) continue;
          ++c.sets;
          Input in;
          in.t = layout.t;
          in.i = i;
          if (in_log) in.options.model = lsq::Model::kLogIntensity;
          const oska::analysis::LeastSquaresSide l = Analyse(in).least_squares;
          if (!l.ok) {
            ++c.refused;
            continue;
          }
          if (l.scatter_grows) ++c.scatter;
          if (l.undetermined) {
            ++c.undetermined;
            continue;
          }
          if (l.fit.d_at_edge) {
            ++c.at_bound;
            for (int m : kMinutes) {
              const lsq::BandPoint& b = l.fit.band[static_cast<size_t>(m - lsq::kBandFirstMinute)];
              const double want = lsq::Intensity(truth, m);
              ++bound_sets;
              bound_held += b.lo <= want && want <= b.hi ? 1 : 0;
            }
            continue;
          }
          ++c.banded;
          for (int m = 0; m < 3; ++m) {
            const lsq::BandPoint& b = l.fit.band[static_cast<size_t>(kMinutes[m] - lsq::kBandFirstMinute)];
            const double want = lsq::Intensity(truth, kMinutes[m]);
            c.held[m] += b.lo <= want && want <= b.hi ? 1 : 0;
          }
        }
        std::printf("%6d  %5.0f %%  %-12s", layout.points, noise * 100, proportional ? "proportional" : "constant");
        for (int m = 0; m < 3; ++m) {
          const double share = c.banded > 0 ? static_cast<double>(c.held[m]) / c.banded : 0;
          low = std::fmin(low, share), high = std::fmax(high, share);
          ok = ok && share >= lowest && share <= highest;
          std::printf("  %5.3f%s", share, share >= 0.85 && share <= 0.95 ? " " : "*");
        }
        std::printf("  %6.1f %%  %8.1f %%  %11.1f %%\n", 100.0 * (c.undetermined + c.refused) / c.sets,
                    100.0 * c.at_bound / c.sets, 100.0 * c.scatter / c.sets);
      }
    }
  }
  std::printf("d at a bound (not counted above): the band held d fixed and the curve in %.3f of %ld cases\n",
              bound_sets > 0 ? static_cast<double>(bound_held) / bound_sets : 0.0, bound_sets);
  std::printf("lowest %.3f, highest %.3f; every cell to lie within %.3f to %.3f: %s\n", low, high, lowest,
              highest, ok ? "yes" : "no");
  return ok ? 0 : 1;
}
