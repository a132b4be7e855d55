"""The speed of oska.fit_least_squares_many on threads, and of
oska.fit_least_squares called from Python threads, side by side in one
process.

    PYTHONPATH=build/python python3 python/bench/least_squares.py [--series N] [--reps R]

N series of seven points (the five standard durations and 2 and 45
minutes; default 100,000), intensities of a curve per station with 2 %
noise, as float32 columns of a long table. Each figure is the best of R
runs (default 5), the forms taking turns:
  many T        oska.fit_least_squares_many(series, durations, intensities,
                threads=T), the whole call, for T = 1, 2, 4, 6, 8; every
                result checked to the bit against T = 1
  calls P       oska.fit_least_squares(durations, intensities) once a
                series from P Python threads at once (P = 1, 8), over the
                first tenth of the series; the results checked against P = 1
"""

import argparse
import os
import threading
import time

import numpy as np

import oska

DURATIONS = [5, 10, 15, 30, 60, 2, 45]


def table(count, seed):
    rng = np.random.default_rng(seed)
    n = len(DURATIONS)
    t = np.tile(np.array(DURATIONS, dtype=np.float32), count)
    e = np.repeat(rng.uniform(0.5, 1.0, count), n)
    b = np.repeat(rng.uniform(10, 100, count), n)
    d = np.repeat(rng.uniform(0, 20, count), n)
    i = (b / (t + d) ** e * rng.normal(1, 0.02, t.size)).astype(np.float32)
    return np.repeat(np.arange(count), n), t, i


def same(a, b):
    """Two results hold the same values, to the bit."""
    def value(x):
        x = np.asarray(x)
        return x.tolist() if x.dtype == object else (x.dtype.str, x.shape, x.tobytes())
    return all(value(x) == value(y) for x, y in zip(a, b))


def calls(sets, threads):
    """fit_least_squares of every set from `threads` Python threads at once:
    (seconds, results in the sets' order)."""
    results = [None] * len(sets)

    def work(first):
        for k in range(first, len(sets), threads):
            results[k] = oska.fit_least_squares(*sets[k])

    pool = [threading.Thread(target=work, args=(k,)) for k in range(threads)]
    start = time.perf_counter()
    for thread in pool:
        thread.start()
    for thread in pool:
        thread.join()
    return time.perf_counter() - start, results


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--series", type=int, default=100_000)
    parser.add_argument("--reps", type=int, default=5)
    args = parser.parse_args()
    labels, t, i = table(args.series, seed=1)
    n = len(DURATIONS)
    loop_count = max(args.series // 10, 1)
    sets = [(t[n * k:n * k + n], i[n * k:n * k + n]) for k in range(loop_count)]
    # A module from before fit_least_squares_many (to compare): the calls only.
    many_threads = [1, 2, 4, 6, 8] if hasattr(oska, "fit_least_squares_many") else []
    call_threads = [1, 8]
    times = {**{f"many {T}": [] for T in many_threads}, **{f"calls {P}": [] for P in call_threads}}
    first = None
    for _ in range(args.reps):
        for T in many_threads:
            start = time.perf_counter()
            result = oska.fit_least_squares_many(labels, t, i, threads=T)
            times[f"many {T}"].append(time.perf_counter() - start)
            first = first or result
            assert same(result, first), f"{T} threads gave other values than 1"
        one = None
        for P in call_threads:
            took, results = calls(sets, P)
            times[f"calls {P}"].append(took * args.series / loop_count)
            one = one or results
            assert all(same(a, b) for a, b in zip(results, one)), f"{P} Python threads gave other values"
    assert first is None or (first.status == 0).all()

    cpus = len(os.sched_getaffinity(0))
    print(f"{args.series} series of {n} points, best of {args.reps}; nproc {os.cpu_count()}, "
          f"{cpus} processors for this process, load average {os.getloadavg()[0]:.1f}")
    print(f"{'form':<10} {'seconds':>9} {'us/series':>10} {'vs 1 thread':>12}")
    for name, runs in times.items():
        if not runs:
            continue
        s = min(runs)
        base = min(times["many 1"] if name.startswith("many") else times["calls 1"])
        print(f"{name:<10} {s:9.3f} {s / args.series * 1e6:10.2f} {base / s:11.2f}x")


if __name__ == "__main__":
    main()
