#!/usr/bin/env python3
"""oska's frequency analysis beside scipy's fits, on the same data, in one
run: the annual maxima of the shipped 30-year record (docs/idf), each of
its 10 durations fitted by oska.frequency and by scipy.stats.gumbel_r.fit
and genextreme.fit; the bootstrap of oska.idf (1000 resamples, every
duration refitted and every return period's equation refitted) beside
the same number of scipy refits; and the record to its annual maxima.

    PYTHONPATH=build/python /usr/bin/python3 python/bench/frequency_scipy.py [--reps N] [--resamples N]

Prints one line a measurement, the best of --reps runs.
"""
import argparse
import lzma
import os
import time

import sys

try:
    import numpy as np
    from scipy import stats

    import oska
except ImportError as missing:  # 77: skipped
    print(f"skipped: {missing} (Debian: python3-scipy, and the module built)")
    sys.exit(77)

here = os.path.dirname(os.path.abspath(__file__))
ap = argparse.ArgumentParser()
ap.add_argument("--reps", type=int, default=3)
ap.add_argument("--resamples", type=int, default=1000)
ap.add_argument("--scipy-resamples", type=int, default=50, help="resamples scipy refits (scaled up to --resamples)")
args = ap.parse_args()


def best(f, reps=args.reps):
    times = []
    for _ in range(reps):
        t = time.perf_counter()
        f()
        times.append(time.perf_counter() - t)
    return min(times)


raw = lzma.open(os.path.join(here, "..", "..", "docs", "idf", "STATION.csv.xz")).read().decode().splitlines()[1:]
times = np.array([line[:16] for line in raw], dtype="datetime64[m]")
depths = np.array([float(line[17:]) for line in raw])
t_maxima = best(lambda: oska.annual_maxima(times, depths))
maxima, record = oska.annual_maxima(times, depths)
years = np.repeat(maxima.index.to_numpy(), maxima.shape[1])
durations = np.tile(maxima.columns.to_numpy(), maxima.shape[0])
values = maxima.to_numpy().ravel()
samples = [maxima[c].to_numpy() for c in maxima.columns]
print(f"record: {len(depths):,} values at {record['step']} minutes, {maxima.shape[0]} years kept, "
      f"{maxima.shape[1]} durations")
print(f"record to annual maxima, oska.annual_maxima: {t_maxima * 1e3:9.1f} ms")

rows = []
for name, dist, method, scipy_fit in (("Gumbel, L-moments", "gumbel", "lmoments", None),
                                       ("Gumbel, max. likelihood", "gumbel", "ml", stats.gumbel_r.fit),
                                       ("GEV, L-moments", "gev", "lmoments", None),
                                       ("GEV, max. likelihood", "gev", "ml", stats.genextreme.fit)):
    t_oska = best(lambda: oska.frequency(years, durations, values, distribution=dist, method=method, bootstrap=0))
    line = f"10 durations fitted, {name:24s} oska.frequency {t_oska * 1e3:9.2f} ms"
    if scipy_fit is not None:
        t_scipy = best(lambda: [scipy_fit(x) for x in samples])
        line += f"   scipy {scipy_fit.__self__.name}.fit {t_scipy * 1e3:9.2f} ms   ratio {t_scipy / t_oska:7.1f}"
    print(line)

n = args.resamples
rng = np.random.default_rng(1)
for dist, scipy_fit in (("gumbel", stats.gumbel_r.fit), ("gev", stats.genextreme.fit)):
    draws = [rng.integers(0, len(samples[0]), len(samples[0])) for _ in range(args.scipy_resamples)]
    t_scipy = best(lambda: [[scipy_fit(x[d]) for x in samples] for d in draws], reps=1) * n / args.scipy_resamples
    print(f"bootstrap of {n} resamples, {dist}: scipy {scipy_fit.__self__.name}.fit of the 10 durations alone "
          f"{t_scipy:8.3f} s (from {args.scipy_resamples} resamples)")
    for method in ("lmoments", "ml"):
        t_oska = best(lambda: oska.idf(years, durations, values, distribution=dist, method=method, bootstrap=n), reps=1)
        print(f"    oska.idf, {method:8s} (every resample refitted, and its 6 equations): {t_oska:8.3f} s"
              f"   scipy / oska {t_scipy / t_oska:7.1f}")
