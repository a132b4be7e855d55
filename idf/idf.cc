/*
 * Turns a table of annual maxima into depths and intensities by return period, equations fitted
 * through them, and bootstrap intervals for both. Analyse checks its options, fits each duration,
 * then fits one equation for each return period and a general one over them all. The order
 * matters: the equations read the durations' quantiles, and the bootstrap measures its resamples
 * against those estimates before filling in intervals that are NaN until then. Bad input or a
 * failed fit of a duration ends the run with false and a message, while doubts about a finished
 * result become notes.
 */
#include "idf/idf.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <thread>

#include "format/deck_format.h"

namespace oska::idf {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

std::string Shown(double x) { return PeriodText(x); }

// The p-quantile of sorted values, linear between order statistics.
double Percentile(const std::vector<double>& sorted, double p) {
  if (sorted.empty()) return kNaN;
  // The fractional rank counts from 0: for five values and p = 0.9, h is 3.6, so the result lies
  // 0.6 of the way from the fourth value to the fifth.
  const double h = (static_cast<double>(sorted.size()) - 1) * p;
  const size_t lo = static_cast<size_t>(std::floor(h));
  // At p = 1 lo is already the last value, so hi is held there.
  const size_t hi = std::min(sorted.size() - 1, lo + 1);
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

// The percentile interval of the resamples `values` (NaN left out).
Interval IntervalOf(std::vector<double>& values, double level) {
  // NaN has to go before the sort, whose ordering it would break. The caller's vector is shortened
  // by this, and Analyse reads its size afterwards as the count of fitted resamples.
  values.erase(std::remove_if(values.begin(), values.end(), [](double v) { return std::isnan(v); }),
               values.end());
  if (values.empty()) return {kNaN, kNaN};
  std::sort(values.begin(), values.end());
  // A level of 0.9 leaves 0.05 in each tail, so the ends are the 5 % and 95 % quantiles.
  const double tail = (1 - level) / 2;
  return {Percentile(values, tail), Percentile(values, 1 - tail)};
}

// The studentized (bootstrap-t) interval: `t` the resamples' (q* - q) / se*,
// q the estimate and se its own standard error.
Interval StudentInterval(std::vector<double>& t, double q, double se, double level) {
  const Interval p = IntervalOf(t, level);
  if (std::isnan(p.lo) || !std::isfinite(se)) return {kNaN, kNaN};
  // The ends change places because a large t means a resample above the estimate: with q = 10, se
  // = 2 and t from -1 to 3, the interval is 4 to 12.
  return {q - p.hi * se, q - p.lo * se};
}

// The durations a deck's point cards accept, as the program checks them.
bool DeckDuration(int minutes) { return GoodDuration(static_cast<float>(minutes)); }

}  // namespace

const char* DistributionName(Distribution d) { return d == Distribution::kGumbel ? "Gumbel" : "GEV"; }
const char* MethodName(Method m) {
  return m == Method::kLMoments ? "L-moments" : "maximum likelihood";
}

std::string PeriodText(double T) {
  char b[40];
  if (std::isfinite(T) && T == std::floor(T) && std::fabs(T) < 1e15) {
    std::snprintf(b, sizeof b, "%.0f", T);
    return b;
  }
  // Takes the fewest digits, from 6 up, that read back as the same double; 17 always suffice for a
  // finite one. 2.5 stops at once, while 1/3 needs 16.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(b, sizeof b, "%.*g", digits, T);
    if (std::strtod(b, nullptr) == T) break;
  }
  return b;
}

bool Analyse(const AnnualMaxima& table, const Options& o, Analysis& out, std::string& error) {
  out = Analysis{};
  out.distribution = o.distribution;
  out.method = o.method;
  out.years = static_cast<int>(table.years.size());
  const size_t nd = table.durations.size(), nt = o.return_periods.size();
  // The comma expression stores the message first and then returns false; the later refusals do
  // the same.
  if (nd == 0) return error = "no duration", false;
  if (nt == 0) return error = "no return period", false;
  for (double T : o.return_periods) {
    // At T = 1 the non-exceedance probability 1 - 1/T would be 0, outside the open range Quantile
    // needs. NaN fails the negated test as well.
    if (!(T > 1) || !std::isfinite(T)) return error = "a return period must be above 1 year", false;
  }
  if (!(o.level > 0 && o.level < 1)) return error = "the interval's level must lie between 0 and 1", false;
  if (o.bootstrap < 0 || o.bootstrap > kMaxBootstrap) {
    return error = "the resamples must number 0 to " + std::to_string(kMaxBootstrap), false;
  }
  for (size_t j = 0; j < nd; ++j) {
    // Equal durations are refused too. The equations, the limit on card points and the notes on
    // neighbouring durations all count on this order.
    if (table.durations[j] <= 0 || (j > 0 && table.durations[j] <= table.durations[j - 1])) {
      return error = "durations must be above 0 and ascending", false;
    }
  }

  // Each duration's own sample and fit.
  const size_t ny = table.years.size();
  for (size_t j = 0; j < nd; ++j) {
    DurationResult r;
    r.duration = table.durations[j];
    for (size_t y = 0; y < ny; ++y) {
      // NaN marks a year without a value for this duration, so samples of different durations may
      // differ in length.
      if (!std::isnan(table.At(y, j))) r.sample.push_back(table.At(y, j));
    }
    const std::string name = std::to_string(r.duration) + " minutes";
    if (r.sample.size() < static_cast<size_t>(kMinYears)) {
      return error = name + ": " + std::to_string(r.sample.size()) + " years of maxima, fewer than " +
                     std::to_string(kMinYears),
             false;
    }
    // The L-moments, the fits and the PPCC all need the sample in ascending order.
    std::sort(r.sample.begin(), r.sample.end());
    r.lmoments = SampleLMoments(r.sample);
    const FitResult f = Fit(o.distribution, o.method, r.sample);
    if (!f.ok) {
      return error = name + ": the " + DistributionName(o.distribution) + " distribution cannot be fitted by " +
                     MethodName(o.method) + (r.lmoments.l2 > 0 ? "" : " (the maxima have no spread)"),
             false;
    }
    r.params = f.params;
    r.ppcc = Ppcc(o.distribution, r.params, r.sample);
    // The critical value is taken for this sample's own size and fitted shape, so durations with
    // different records are each judged by their own limit.
    r.ppcc_critical = PpccCritical(o.distribution, r.params.shape, static_cast<int>(r.sample.size()), o.gof_level);
    r.rejected = r.ppcc < r.ppcc_critical;
    for (double T : o.return_periods) {
      QuantileResult q;
      q.depth = Quantile(o.distribution, r.params, NonExceedance(T));
      // Depth over the duration in minutes becomes depth per hour: 2 in 30 minutes is an intensity
      // of 4.
      q.intensity = q.depth * 60 / r.duration;
      q.depth_interval = q.intensity_interval = {kNaN, kNaN};
      r.quantiles.push_back(q);
    }
    if (!std::isfinite(r.quantiles.back().depth)) {
      return error = name + ": a quantile is not finite", false;
    }
    out.durations.push_back(std::move(r));
  }

  // Each return period's equations.
  for (size_t k = 0; k < nt; ++k) {
    ReturnPeriodResult e;
    e.return_period = o.return_periods[k];
    for (size_t j = 0; j < nd; ++j) {
      // Narrowed to float before the fit; the bootstrap narrows its intensities the same way, so
      // estimate and resamples are fitted at equal precision.
      const float i = static_cast<float>(out.durations[j].quantiles[k].intensity);
      e.t.push_back(static_cast<float>(table.durations[j]));
      e.i.push_back(i);
      // Durations come in ascending order, so when more than kMaxPoints qualify it is the longest
      // that are left out. e.t and e.i keep every duration.
      if (DeckDuration(table.durations[j]) && e.program.t.size() < static_cast<size_t>(kMaxPoints)) {
        e.program.t.push_back(static_cast<float>(table.durations[j]));
        e.program.i.push_back(o.as_card != nullptr ? o.as_card(i) : i);
      }
    }
    e.program.outcome = FitRain(e.program.t, e.program.i);
    analysis::Input pin;
    pin.t = e.program.t;
    pin.i = e.program.i;
    // This analysis gets the card points together with the program's own coefficients; the one
    // after it gets all durations and no program result.
    pin.program_fitted = e.program.outcome.fitted();
    pin.program = {e.program.outcome.e, e.program.outcome.b, e.program.outcome.d};
    pin.options = o.lsq;
    e.program.analysis = analysis::Analyse(pin);
    analysis::Input all;
    all.t = e.t;
    all.i = e.i;
    all.options = o.lsq;
    e.all = analysis::Analyse(all);
    e.e = e.b = e.d = {kNaN, kNaN};
    e.intensity.assign(nd, {kNaN, kNaN});
    out.equations.push_back(std::move(e));
  }

  // The general equation over the whole table.
  {
    std::vector<double> t, T, i;
    // Return periods outside, durations inside: the lookup diff_pct[k * nd + j] below depends on
    // this order.
    for (size_t k = 0; k < nt; ++k) {
      for (size_t j = 0; j < nd; ++j) {
        t.push_back(table.durations[j]);
        T.push_back(o.return_periods[k]);
        i.push_back(out.durations[j].quantiles[k].intensity);
      }
    }
    out.general = FitGeneral(t, T, i, o.lsq.d_max);
    out.general_max_abs_pct.assign(nt, kNaN);
    out.general_signed_max_pct.assign(nt, kNaN);
    if (out.general.ok) {
      for (size_t k = 0; k < nt; ++k) {
        double m = 0, s = 0;
        for (size_t j = 0; j < nd; ++j) {
          const double d = out.general.diff_pct[k * nd + j];
          // On a tie the later, longer duration wins. The sign is kept separately, since the
          // comparison is of magnitudes.
          if (std::fabs(d) >= m) m = std::fabs(d), s = d;
        }
        out.general_max_abs_pct[k] = m;
        out.general_signed_max_pct[k] = s;
      }
    }
  }

  // The bootstrap: the years drawn with replacement, every duration
  // refitted, every return period's equation refitted. Resample b draws its
  // years from a generator of its own, seeded by the b-th number of the
  // seed's generator, and writes only its own slots: the figures are the
  // same on any number of threads.
  out.resamples = o.bootstrap;
  if (o.bootstrap > 0) {
    const size_t nb = static_cast<size_t>(o.bootstrap);
    const std::vector<double> t(table.durations.begin(), table.durations.end());
    std::vector<double> f(nt);
    for (size_t k = 0; k < nt; ++k) f[k] = NonExceedance(o.return_periods[k]);
    // The resamples' fits give coefficients only: no band.
    lsq::Options resample_lsq = o.lsq;
    resample_lsq.band = false;
    // One replicate from the years `rows`: q[j * nt + k] the depths,
    // tq[j * nt + k] their studentized differences from the estimate,
    // coef[k * 3 + c] e, b and d, curve[k * nd + j] the equation's
    // intensities (NaN where a fit failed); failed[j] set when duration j
    // could not be fitted.
    struct Scratch {
      // Each worker owns one of these, so the buffers are reused from resample to resample without
      // being shared between threads.
      std::vector<double> x, it, se;
      std::vector<uint32_t> draw;
    };
    auto replicate = [&](Scratch& s, const std::vector<uint32_t>& rows, double* q, double* tq, double* coef,
                         double* curve, char* failed) {
      bool all = true;
      for (size_t j = 0; j < nd; ++j) {
        s.x.clear();
        // Whole years are drawn, and every duration uses the same rows, which keeps together the
        // maxima that fell in one year. A year drawn twice counts twice.
        for (uint32_t y : rows) {
          const double v = table.At(y, j);
          if (!std::isnan(v)) s.x.push_back(v);
        }
        std::sort(s.x.begin(), s.x.end());
        // The jackknife needs five values, and a resample can fall short of that when it draws
        // years that are missing for this duration.
        const FitResult fit = s.x.size() >= 5 ? Fit(o.distribution, o.method, s.x) : FitResult{};
        if (fit.ok) JackknifeSe(o.distribution, s.x, f, s.se);
        failed[j] = !fit.ok;
        for (size_t k = 0; k < nt; ++k) {
          q[j * nt + k] = fit.ok ? Quantile(o.distribution, fit.params, f[k]) : kNaN;
          const double d = q[j * nt + k] - out.durations[j].quantiles[k].depth;
          // A standard error that is NaN or zero fails the comparison, so the resample drops out
          // of the depth interval instead of dividing by it.
          tq[j * nt + k] = fit.ok && s.se[k] > 0 ? d / s.se[k] : kNaN;
        }
        all = all && fit.ok;
      }
      for (size_t k = 0; k < nt; ++k) {
        for (int c = 0; c < 3; ++c) coef[k * 3 + static_cast<size_t>(c)] = kNaN;
        for (size_t j = 0; j < nd; ++j) curve[k * nd + j] = kNaN;
        // One duration that failed leaves no equation for this resample at any return period,
        // though the other durations' depths still count. Three coefficients need at least three
        // durations.
        if (!all || nd < 3) continue;
        for (size_t j = 0; j < nd; ++j) s.it[j] = static_cast<float>(q[j * nt + k] * 60 / t[j]);
        const lsq::Fit fit = lsq::FitCurve(t, s.it, resample_lsq);
        if (fit.status != lsq::Status::kOk) continue;
        coef[k * 3 + 0] = fit.coef.e;
        coef[k * 3 + 1] = fit.coef.b;
        coef[k * 3 + 2] = fit.coef.d;
        for (size_t j = 0; j < nd; ++j) curve[k * nd + j] = lsq::Intensity(fit.coef, t[j]);
      }
    };
    // The lengths of one resample's block in each flat table. With 10 durations and 6 return
    // periods a resample takes 60 depths, 18 coefficients and 60 curve values.
    const size_t per_q = nd * nt, per_c = nt * 3, per_curve = nt * nd;
    std::vector<double> q(nb * per_q), tq(nb * per_q), coef(nb * per_c), curve(nb * per_curve);
    // Held as char because vector<bool> packs its flags into shared words, and threads writing
    // neighbouring flags would then race.
    std::vector<char> failed(nb * nd);
    std::vector<uint64_t> seed_of(nb);
    Random seeds(o.seed);
    // The seeds are all drawn here, before any thread starts, so the split of the work cannot
    // change them.
    for (uint64_t& s : seed_of) s = seeds.Next();
    auto work = [&](size_t from, size_t to) {
      Scratch s;
      s.it.resize(nd), s.se.resize(nt), s.draw.resize(ny);
      for (size_t b = from; b < to; ++b) {
        Random rng(seed_of[b]);
        for (uint32_t& d : s.draw) d = rng.Below(static_cast<uint32_t>(ny));
        replicate(s, s.draw, &q[b * per_q], &tq[b * per_q], &coef[b * per_c], &curve[b * per_curve], &failed[b * nd]);
      }
    };
    // No more threads than resamples, so each one gets at least one to do.
    const size_t threads = std::clamp<size_t>(static_cast<size_t>(std::max(1, o.threads)), 1, nb);
    if (threads == 1) {
      work(0, nb);
    } else {
      std::vector<std::thread> pool;
      // Each range starts where the one before ends: 10 resamples on 4 threads split at 0, 2, 5, 7
      // and 10. The joins must come before the tables are read.
      for (size_t w = 0; w < threads; ++w) pool.emplace_back(work, nb * w / threads, nb * (w + 1) / threads);
      for (std::thread& th : pool) th.join();
    }
    for (size_t b = 0; b < nb; ++b) {
      for (size_t j = 0; j < nd; ++j) out.durations[j].failed_resamples += failed[b * nd + j];
    }
    std::vector<double> se(nt);
    std::vector<double> v;
    // Copies one column of a flat table into v. It has to be refilled for each interval, because
    // IntervalOf drops and sorts values in place.
    auto gather = [&](const std::vector<double>& all, size_t stride, size_t at) {
      v.clear();
      for (size_t b = 0; b < nb; ++b) v.push_back(all[b * stride + at]);
    };
    for (size_t j = 0; j < nd; ++j) {
      // This is the standard error of the original sample, which turns the studentized resamples
      // back into depths.
      JackknifeSe(o.distribution, out.durations[j].sample, f, se);
      for (size_t k = 0; k < nt; ++k) {
        QuantileResult& r = out.durations[j].quantiles[k];
        gather(tq, per_q, j * nt + k);
        r.depth_interval = StudentInterval(v, r.depth, se[k], o.level);
        // Intensity is depth times a constant for a given duration, so the ends of the interval
        // convert directly.
        r.intensity_interval = {r.depth_interval.lo * 60 / t[j], r.depth_interval.hi * 60 / t[j]};
      }
    }
    for (size_t k = 0; k < nt; ++k) {
      ReturnPeriodResult& e = out.equations[k];
      Interval* each[3] = {&e.e, &e.b, &e.d};
      for (size_t c = 0; c < 3; ++c) {
        gather(coef, per_c, k * 3 + c);
        *each[c] = IntervalOf(v, o.level);
        // Must follow IntervalOf, which has removed the NaN entries by now. A resample sets e, b
        // and d together or not at all, so counting e is enough.
        if (c == 0) e.resamples_fitted = static_cast<int>(v.size());
      }
      for (size_t j = 0; j < nd; ++j) {
        gather(curve, per_curve, k * nd + j);
        e.intensity[j] = IntervalOf(v, o.level);
      }
    }
  }

  // Notes: what the reader should weigh.
  for (const DurationResult& r : out.durations) {
    if (r.rejected) {
      char b[160];
      std::snprintf(b, sizeof b, "%d minutes: the %s distribution is rejected at %g %%: PPCC %.4f is below its critical value %.4f",
                    r.duration, DistributionName(o.distribution), o.gof_level * 100, r.ppcc, r.ppcc_critical);
      out.notes.push_back(b);
    }
    if (r.failed_resamples > 0) {
      out.notes.push_back(std::to_string(r.duration) + " minutes: " + std::to_string(r.failed_resamples) +
                          " of " + std::to_string(o.bootstrap) + " resamples could not be fitted and are left out");
    }
  }
  for (size_t k = 0; k < nt; ++k) {
    const double T = o.return_periods[k];
    // The duration with the fewest years sets the limit for the whole table.
    int shortest = static_cast<int>(ny);
    for (const DurationResult& r : out.durations) shortest = std::min(shortest, static_cast<int>(r.sample.size()));
    if (T > kSupportedFactor * shortest) {
      out.notes.push_back("the " + Shown(T) + "-year return period is beyond what " + std::to_string(shortest) +
                          " years of record support (more than " + Shown(kSupportedFactor) + " times the years)");
    }
    for (size_t j = 1; j < nd; ++j) {
      const QuantileResult &a = out.durations[j - 1].quantiles[k], &b = out.durations[j].quantiles[k];
      const std::string pair = std::to_string(table.durations[j]) + " minutes than at " +
                               std::to_string(table.durations[j - 1]);
      // A longer duration contains the shorter one, so its depth for the same return period cannot
      // truly be less. The durations are fitted independently, which lets their curves cross.
      if (b.depth < a.depth) {
        out.notes.push_back("the " + Shown(T) + "-year depth is less at " + pair + ": the durations' fits disagree");
      }
      // Equal intensities are noted too, whereas equal depths above are not.
      if (!(b.intensity < a.intensity)) {
        out.notes.push_back("the " + Shown(T) + "-year intensity does not decrease from " +
                            std::to_string(table.durations[j - 1]) + " to " + std::to_string(table.durations[j]) +
                            " minutes");
      }
    }
  }
  return true;
}

}  // namespace oska::idf
