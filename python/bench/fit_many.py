"""The speed of oska.fit_many beside the program's own fit and a plain
Python loop calling oska.fit, side by side in one process.

    PYTHONPATH=build/python python3 python/bench/fit_many.py [--series N] [--reps R]

N series of the five standard durations (default 100,000), intensities of a
curve per station with 2 % noise, as float32 columns of a long table. Each
figure is the best of R runs (default 5), the runs of the different forms
taking turns:
  program fit   the library's fit called from C++ over every series, one
                after another, with no Python between them (the time the
                program itself spends per run)
  fit_many 1    oska.fit_many(series, durations, intensities, threads=1),
                the whole call (grouping the rows included)
  fit_many T    the same on T threads, for T = 2, 4, 8
  Python loop   for each series, oska.fit(durations, intensities), over the
                first tenth of the series
"""

import argparse
import os
import time

import numpy as np

import oska
from oska import _oska


def table(count, seed):
    rng = np.random.default_rng(seed)
    t = np.tile(np.array([5, 10, 15, 30, 60], dtype=np.float32), count)
    e = np.repeat(rng.uniform(0.5, 1.0, count), 5)
    b = np.repeat(rng.uniform(10, 100, count), 5)
    d = np.repeat(rng.uniform(0, 20, count), 5)
    i = (b / (t + d) ** e * rng.normal(1, 0.02, t.size)).astype(np.float32)
    return np.repeat(np.arange(count), 5), t, i


def best(runs):
    return min(runs)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--series", type=int, default=100_000)
    parser.add_argument("--reps", type=int, default=5)
    args = parser.parse_args()
    labels, t, i = table(args.series, seed=1)
    offsets = np.arange(0, t.size + 1, 5, dtype=np.int64)
    loop_count = max(args.series // 10, 1)
    loop_t = [t[5 * k:5 * k + 5] for k in range(loop_count)]
    loop_i = [i[5 * k:5 * k + 5] for k in range(loop_count)]
    thread_counts = [1, 2, 4, 8]
    times = {name: [] for name in ["program fit", *[f"fit_many {n}" for n in thread_counts], "Python loop"]}
    for _ in range(args.reps):
        times["program fit"].append(_oska.time_program_fit(t, i, offsets))
        for n in thread_counts:
            start = time.perf_counter()
            result = oska.fit_many(labels, t, i, threads=n)
            times[f"fit_many {n}"].append(time.perf_counter() - start)
            assert (result.status == 0).sum() > 0
        start = time.perf_counter()
        for st, si in zip(loop_t, loop_i):
            try:
                oska.fit(st, si)
            except oska.Refused:
                pass
        times["Python loop"].append((time.perf_counter() - start) * args.series / loop_count)

    cpus = len(os.sched_getaffinity(0))
    print(f"{args.series} series of 5 points, best of {args.reps}; nproc {os.cpu_count()}, "
          f"{cpus} processors for this process, load average {os.getloadavg()[0]:.1f}")
    base = best(times["program fit"])
    one = best(times["fit_many 1"])
    print(f"{'form':<14} {'seconds':>9} {'us/series':>10} {'vs program':>11} {'vs 1 thread':>12}")
    for name, runs in times.items():
        s = best(runs)
        speedup = f"{one / s:11.2f}x" if name.startswith("fit_many") else f"{'':>12}"
        print(f"{name:<14} {s:9.3f} {s / args.series * 1e6:10.2f} {s / base:10.2f}x {speedup}")


if __name__ == "__main__":
    main()
