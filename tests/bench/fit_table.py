#!/usr/bin/env python3
"""oska-fit on a large table: the time and the peak memory of the real
program on generated CSV tables of 20-point series.

    tests/bench/fit_table.py [OSKA_FIT] [--sizes 1000,100000] [--reps 3] [--jobs 1]

OSKA_FIT is the built program (default build/oska-fit). For each size a
table of that many series (20 points each: the durations 2 to 60 minutes
with the standard ones, intensities near I = 40 / (t + 8)**0.75 with a
fixed scatter of up to 3 %, to two decimals; CR LF) is written to a scratch
directory, then oska-fit runs on it, its output to /dev/null, `--reps`
times in the default table format and once with --format json and
--deck (the deck written to the scratch directory); one more run under GNU
time (/usr/bin/time) gives the peak resident memory. Printed: the median
wall time, the series a second, the peak memory. The memory check: one
series is held at a time, and of the series read only their names are kept
(to tell a series that comes back), so the peak grows from the smallest
table to the largest by at most kNameBytes a series; exit status 1 when it
does not. `--jobs` is oska-fit's (default 1, for the memory check: more
threads hold up to eight batches of 16 series each in flight, a bound that
grows with the threads and not with the table, but fills only on a table
of more series than the smallest).
"""
import argparse
import math
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

TIME = "/usr/bin/time"
# The memory a kept name may take: a name of up to 10 bytes ("s99999") in
# a hash set, with the set's own share.
kNameBytes = 128
DURATIONS = (2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 58, 60)


def write_table(path, n):
    with open(path, "w", newline="") as f:
        f.write("series,duration,intensity\r\n")
        for k in range(n):
            rows = []
            for j, t in enumerate(DURATIONS):
                scatter = 1.0 + 0.03 * math.sin(1.7 * j + 0.3 * k)
                rows.append("s%d,%d,%.2f\r\n" % (k, t, 40 / (t + 8) ** 0.75 * scatter))
            f.write("".join(rows))


def timed(argv):
    start = time.perf_counter()
    r = subprocess.run(argv, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    if r.returncode != 0:
        sys.exit("%s: exit %d: %s" % (" ".join(argv), r.returncode, r.stderr.decode()[:300]))
    return time.perf_counter() - start


def peak_kib(argv, scratch):
    out = os.path.join(scratch, "rss")
    subprocess.run([TIME, "-f", "%M", "-o", out] + argv, stdout=subprocess.DEVNULL, check=True)
    return int(open(out).read().split()[-1])


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("program", nargs="?", default="build/oska-fit")
    ap.add_argument("--sizes", default="1000,100000")
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--jobs", type=int, default=1)
    args = ap.parse_args()
    program = os.path.realpath(args.program)
    jobs = ["--jobs", str(args.jobs)]
    sizes = [int(s) for s in args.sizes.split(",")]
    scratch = tempfile.mkdtemp(prefix="oska-fit-bench.")
    try:
        print("%10s %10s %12s %12s %12s %10s" % ("series", "MiB in", "table s", "series/s",
                                                 "json+deck s", "peak KiB"))
        peaks = {}
        for n in sizes:
            table = os.path.join(scratch, "t%d.csv" % n)
            write_table(table, n)
            plain = statistics.median(timed([program] + jobs + [table]) for _ in range(args.reps))
            full = timed([program] + jobs + ["--format", "json", "--deck", os.path.join(scratch, "d.dat"), table])
            peaks[n] = peak_kib([program] + jobs + [table], scratch)
            print("%10d %10.1f %12.2f %12.0f %12.2f %10d" % (
                n, os.path.getsize(table) / 2**20, plain, n / plain, full, peaks[n]), flush=True)
        growth = peaks[max(sizes)] - peaks[min(sizes)]
        per_series = growth * 1024 / max(1, max(sizes) - min(sizes))
        ok = per_series <= kNameBytes
        print("peak memory grows by %d KiB from %d to %d series, %.0f bytes a series "
              "(the names kept): %s" % (growth, min(sizes), max(sizes), per_series,
                                        "as bounded" if ok else "MORE THAN THE NAMES"))
        return 0 if ok else 1
    finally:
        shutil.rmtree(scratch)


if __name__ == "__main__":
    sys.exit(main())
