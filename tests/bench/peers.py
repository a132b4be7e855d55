#!/usr/bin/python3
"""OSKA's least-squares fit and oska-fit beside their peers, in one run:
scipy's curve_fit, R's nlsLM (minpack.lm) and a pandas groupby script.

    PYTHONPATH=build/python /usr/bin/python3 tests/bench/peers.py BUILD \
        [--sets 1000] [--series 100000] [--reps 3] [--cpu 9]

BUILD is the build tree (oska-fit, oska and the Python module in it).

The fit. `--sets` noisy sets of 5, 7 and 20 points (a curve each, e from
0.5 to 1, b from 10 to 100, d from 0 to 20, 2 % scatter), fitted by:
  oska    oska.fit_least_squares_many(..., band=True, threads=1): the fit of
          I with its start, standard errors and the 90 % band at 1 to 60
          minutes, the whole call over all the sets, divided by their number;
  scipy   scipy.optimize.curve_fit(b / (t + d)**e) of each set (Levenberg-
          Marquardt of MINPACK, d unbounded, the covariance included), from
          the start oska's fit takes (the coarse grid of ln I and its
          parabola, computed beforehand and not timed);
  R       minpack.lm's nlsLM of each set, d bounded to [0, 100] as oska's,
          from the same start, timed inside R around the loop alone.
Each form runs `--reps` times in turn on one processor (`--cpu`); the
median per set is given with its ratio to oska's, and the sums of squares
reached are compared set by set with oska's.

The table. `--series` series of 20 points (tests/bench/fit_table.py's
table), through:
  oska-fit --format csv, on one thread and on the default (every processor
          the process may use), output to /dev/null;
  oska    on the same series as a deck (oska-fit --deck), the report to NUL;
  pandas  read_csv, groupby("series"), curve_fit of each group from the same
          start, the coefficients and their standard errors to_csv (no
          band, no program fit: less than oska-fit writes);
each pinned to `--cpu` but the default oska-fit; wall time (median of the
reps; pandas once, it takes minutes) and the peak memory (GNU time).
"""
import argparse
import io
import math
import os
import statistics
import subprocess
import sys
import tempfile
import time

import numpy as np

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import fit_table  # noqa: E402

LAYOUTS = {5: [5, 10, 15, 30, 60], 7: [5, 10, 15, 30, 60, 2, 45],
           20: list(fit_table.DURATIONS)}
START_INTERVALS = 6  # oska's coarse grid of d


def sets_of(points, count, seed):
    rng = np.random.default_rng(seed)
    t = np.array(LAYOUTS[points], dtype=np.float32)
    out = []
    for _ in range(count):
        e, b, d = rng.uniform(0.5, 1.0), rng.uniform(10, 100), rng.uniform(0, 20)
        i = (b / (t + d) ** e * rng.normal(1, 0.02, t.size)).astype(np.float32)
        out.append((t, i))
    return out


def line(t, y, d):
    x = np.log(t + d)
    xm, ym = x.mean(), y.mean()
    slope = ((x - xm) * (y - ym)).sum() / ((x - xm) ** 2).sum()
    r = (y - ym) - slope * (x - xm)
    return -slope, ym - slope * xm, (r * r).sum()


def start(t, i, d_max=100.0):
    """oska's start: the least sum of squares of ln I on a coarse grid of d
    even in ln(1 + d), moved to the vertex of the parabola through it and
    its neighbours when that does better; (e, b, d)."""
    t, y = np.asarray(t, float), np.log(np.asarray(i, float))
    u = np.linspace(0, math.log1p(d_max), START_INTERVALS + 1)
    ds = np.expm1(u)
    ds[0], ds[-1] = 0.0, d_max
    fits = [line(t, y, d) for d in ds]
    k = min(range(len(ds)), key=lambda j: fits[j][2])
    e, lnb, s = fits[k]
    d = ds[k]
    if 0 < k < len(ds) - 1:
        sm, s0, sp = fits[k - 1][2], fits[k][2], fits[k + 1][2]
        curve = sm - 2 * s0 + sp
        if curve > 0:
            v = min(max(u[k] - (u[1] - u[0]) * (sp - sm) / (2 * curve), u[k - 1]), u[k + 1])
            dv = min(max(math.expm1(v), 0.0), d_max)
            ev, lnbv, sv = line(t, y, dv)
            if sv < s:
                e, lnb, d = ev, lnbv, dv
    return e, math.exp(lnb), d


def sse(t, i, e, b, d):
    t, i = np.asarray(t, float), np.asarray(i, float)
    with np.errstate(all="ignore"):
        r = b / (t + d) ** e - i
    return float((r * r).sum())


def curve(t, e, b, d):
    return b / (t + d) ** e


def time_oska(sets):
    import oska
    labels = np.repeat(np.arange(len(sets)), len(sets[0][0]))
    t = np.concatenate([s[0] for s in sets])
    i = np.concatenate([s[1] for s in sets])
    began = time.perf_counter()
    r = oska.fit_least_squares_many(labels, t, i, band=True, threads=1)
    took = time.perf_counter() - began
    assert (r.status == 0).all()
    return took, list(zip(r.e, r.b, r.d))


def time_scipy(sets, starts):
    from scipy.optimize import curve_fit
    out = []
    began = time.perf_counter()
    for (t, i), p0 in zip(sets, starts):
        p, _ = curve_fit(curve, t.astype(float), i.astype(float), p0=p0, maxfev=10000)
        out.append(tuple(p))
    return time.perf_counter() - began, out


R_SCRIPT = r"""
suppressMessages(library(minpack.lm))
a <- read.csv(commandArgs(TRUE)[1])
s <- read.csv(commandArgs(TRUE)[2])
groups <- split(a, a$set)
out <- matrix(NA_real_, nrow(s), 3)
began <- proc.time()[["elapsed"]]
for (k in seq_len(nrow(s))) {
  g <- groups[[k]]
  f <- try(nlsLM(i ~ b / (t + d)^e, data = g,
                 start = list(e = s$e[k], b = s$b[k], d = s$d[k]),
                 lower = c(-Inf, -Inf, 0), upper = c(Inf, Inf, 100),
                 control = nls.lm.control(maxiter = 1000)), silent = TRUE)
  if (!inherits(f, "try-error")) out[k, ] <- coef(f)[c("e", "b", "d")]
}
took <- proc.time()[["elapsed"]] - began
cat(sprintf("%.6f\n", took))
write.table(out, stdout(), sep = ",", row.names = FALSE, col.names = FALSE)
"""


def time_r(sets, starts, cpu, scratch):
    pts = os.path.join(scratch, "sets.csv")
    st = os.path.join(scratch, "starts.csv")
    with open(pts, "w") as f:
        f.write("set,t,i\n")
        for k, (t, i) in enumerate(sets):
            for a, b in zip(t, i):
                f.write("%d,%r,%r\n" % (k + 1, float(a), float(b)))
    with open(st, "w") as f:
        f.write("e,b,d\n")
        for e, b, d in starts:
            f.write("%r,%r,%r\n" % (e, b, d))
    script = os.path.join(scratch, "fit.R")
    with open(script, "w") as f:
        f.write(R_SCRIPT)
    r = subprocess.run(["taskset", "-c", str(cpu), "Rscript", script, pts, st],
                       capture_output=True, text=True, check=True)
    lines = r.stdout.split("\n")
    out = []
    for row in lines[1:]:
        if row.strip():
            out.append(tuple(float(x) if x != "NA" else math.nan for x in row.split(",")))
    return float(lines[0]), out


def compare(sets, ours, theirs):
    """Sets where the peer's sum of squares is above, within or below
    oska's (to 1e-9 of it), those below with d < 0 (outside oska's search),
    and those the peer did not fit."""
    above = same = below = outside = failed = 0
    for (t, i), a, b in zip(sets, ours, theirs):
        if not all(math.isfinite(x) for x in b):
            failed += 1
            continue
        sa, sb = sse(t, i, *a), sse(t, i, *b)
        if sb > sa * (1 + 1e-9):
            above += 1
        elif sb < sa * (1 - 1e-9):
            below += 1
            outside += b[2] < 0
        else:
            same += 1
    return above, same, below, outside, failed


def fits(args, scratch):
    print("The fit: %d sets each, median of %d rounds, on processor %d" % (args.sets, args.reps, args.cpu))
    print("%7s %-6s %12s %10s   %s" % ("points", "form", "us a set", "vs oska",
                                       "sums of squares against oska's: above / same / below (at d < 0) / not fitted"))
    for points in (5, 7, 20):
        sets = sets_of(points, args.sets, seed=points)
        starts = [start(t, i) for t, i in sets]
        times = {"oska": [], "scipy": [], "R": []}
        values = {}
        time_oska(sets[:10])  # the module's first call sets up its tables
        time_scipy(sets[:10], starts[:10])
        for _ in range(args.reps):
            took, values["oska"] = time_oska(sets)
            times["oska"].append(took)
            took, values["scipy"] = time_scipy(sets, starts)
            times["scipy"].append(took)
            took, values["R"] = time_r(sets, starts, args.cpu, scratch)
            times["R"].append(took)
        base = statistics.median(times["oska"])
        for form in ("oska", "scipy", "R"):
            m = statistics.median(times[form])
            versus = "" if form == "oska" else "%d / %d / %d (%d) / %d" % compare(sets, values["oska"], values[form])
            print("%7d %-6s %12.2f %9.1fx   %s" % (points, form, m / args.sets * 1e6, m / base, versus), flush=True)


PANDAS_SCRIPT = r"""
import sys
import numpy as np
import pandas as pd
from scipy.optimize import curve_fit
sys.path.insert(0, sys.argv[2])
from peers import start, curve

rows = []
for name, g in pd.read_csv(sys.argv[1]).groupby("series", sort=False):
    t, i = g["duration"].to_numpy(float), g["intensity"].to_numpy(float)
    p, cov = curve_fit(curve, t, i, p0=start(t, i), maxfev=10000)
    se = np.sqrt(np.diag(cov))
    rows.append((name, *p, *se))
pd.DataFrame(rows, columns=["series", "e", "b", "d", "se_e", "se_b", "se_d"]).to_csv(sys.stdout, index=False)
"""


def timed(argv, scratch):
    out = os.path.join(scratch, "rss")
    began = time.perf_counter()
    subprocess.run(["/usr/bin/time", "-f", "%M", "-o", out] + argv,
                   stdout=subprocess.DEVNULL, check=True)
    return time.perf_counter() - began, int(open(out).read().split()[-1])


def table(args, scratch):
    fit = os.path.join(args.build, "oska-fit")
    prog = os.path.join(args.build, "oska")
    csv = os.path.join(scratch, "table.csv")
    deck = os.path.join(scratch, "table.dat")
    fit_table.write_table(csv, args.series)
    subprocess.run([fit, "--deck", deck, csv], stdout=subprocess.DEVNULL, check=True)
    script = os.path.join(scratch, "groupby.py")
    with open(script, "w") as f:
        f.write(PANDAS_SCRIPT)
    pin = ["taskset", "-c", str(args.cpu)]
    forms = [
        ("oska-fit, 1 thread", pin + [fit, "--jobs", "1", "--format", "csv", csv], args.reps),
        ("oska-fit, default", [fit, "--format", "csv", csv], args.reps),
        ("oska, the deck to NUL", pin + [prog, deck, "NUL"], args.reps),
        ("pandas groupby", pin + [sys.executable, script, csv, HERE], 1),
    ]
    results = {}
    for _ in range(args.reps):
        for name, argv, reps in forms:
            if len(results.get(name, [])) < reps:
                results.setdefault(name, []).append(timed(argv, scratch))
    base = statistics.median(t for t, _ in results["oska-fit, 1 thread"])
    print("\nThe table: %d series of 20 points (%.1f MiB), processors for the default: %d, load average %.1f"
          % (args.series, os.path.getsize(csv) / 2**20, len(os.sched_getaffinity(0)), os.getloadavg()[0]))
    print("%-24s %10s %18s %10s" % ("form", "seconds", "vs oska-fit 1 thr.", "peak KiB"))
    for name, _, _ in forms:
        runs = results[name]
        s = statistics.median(t for t, _ in runs)
        print("%-24s %10.3f %17.2fx %10d" % (name, s, s / base, max(m for _, m in runs)), flush=True)


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("build")
    ap.add_argument("--sets", type=int, default=1000)
    ap.add_argument("--series", type=int, default=100000)
    ap.add_argument("--reps", type=int, default=3)
    ap.add_argument("--cpu", type=int, default=9)
    ap.add_argument("--only", choices=("fits", "table"))
    args = ap.parse_args()
    with tempfile.TemporaryDirectory(prefix="oska-peers.") as scratch:
        if args.only in (None, "fits"):
            affinity = os.sched_getaffinity(0)
            os.sched_setaffinity(0, {args.cpu})
            fits(args, scratch)
            os.sched_setaffinity(0, affinity)
        if args.only in (None, "table"):
            table(args, scratch)


if __name__ == "__main__":
    main()
