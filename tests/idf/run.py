#!/usr/bin/env python3
"""oska-idf end to end: the built oska-idf on tables of annual maxima and
on rainfall records, its decks through the built oska and oska-plot, its
figures held to an independent computation here and to scipy's.

    run.py OSKA_IDF OSKA OSKA_PLOT SOURCE_DIR [CASE...]

scipy is looked for in Debian's Python (/usr/bin/python3, or the one that
OSKA_SCIPY_PYTHON names); without it the scipy cases are skipped.
"""
import csv
import datetime
import io
import itertools
import json
import math
import os
import random
import struct
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

idf_tool = os.path.realpath(sys.argv[1])
oska = os.path.realpath(sys.argv[2])
oska_plot = os.path.realpath(sys.argv[3])
source_dir = os.path.realpath(sys.argv[4])
SCIPY = os.environ.get("OSKA_SCIPY_PYTHON", "/usr/bin/python3")
EULER = 0.57721566490153286061
PERIODS = (2, 5, 10, 25, 50, 100)


def f32(x):
    """x as the tool reads a cell: the decimal rounded to single precision."""
    return struct.unpack("f", struct.pack("f", float(x)))[0]


def csv_bytes(header, rows, end="\r\n"):
    out = [",".join(header)] + [",".join(str(c) for c in r) for r in rows]
    return (end.join(out) + end).encode()


def station(seed, years=20, durations=(5, 10, 15, 30, 60, 120), dist="gumbel"):
    """Annual maxima (inches, three decimals) of a station: each duration's
    drawn from a Gumbel or a GEV of k = -0.15 whose location and scale fall
    with duration; as rows (year, duration, depth)."""
    rng = random.Random(seed)
    rows = []
    for y in range(years):
        for t in durations:
            loc = 30 / (t + 8.0) ** 0.8 * t / 60
            u = rng.random()
            if dist == "gumbel":
                x = loc - 0.3 * loc * math.log(-math.log(u))
            else:
                k = -0.15
                x = loc + 0.3 * loc / k * (1 - (-math.log(u)) ** k)
            rows.append((1990 + y, t, "%.3f" % x))
    return rows


def run_json(case, data, *args, name="in.csv"):
    case.write(name, data)
    r = case.run([idf_tool, "--format", "json"] + list(args) + [name], timeout=60)
    if not case.expect(r.status == 0, "oska-idf exit %s: %s" % (r.status, r.stderr[:400])):
        return None
    try:
        return json.loads(r.stdout)
    except ValueError as e:
        case.fail("not JSON: %s" % e)
        return None


def scipy_run(case, script, data):
    probe = subprocess.run([SCIPY, "-c", "import scipy.stats, scipy.optimize"], capture_output=True) \
        if os.path.exists(SCIPY) else None
    if probe is None or probe.returncode != 0:
        case.skip("no scipy in %s (Debian: python3-scipy)" % SCIPY)
    r = subprocess.run([SCIPY, "-c", script], input=json.dumps(data).encode(), capture_output=True)
    if not case.expect(r.returncode == 0, "scipy: %s" % r.stderr.decode()[-600:]):
        return None
    return json.loads(r.stdout)


# ---- the figures, computed here --------------------------------------------

def lmoments(x):
    """l1 to l3 by their definition over every pair and triple."""
    x = sorted(x)
    n = len(x)
    l1 = sum(x) / n
    pairs = list(itertools.combinations(x, 2))
    triples = list(itertools.combinations(x, 3))
    l2 = sum(b - a for a, b in pairs) / len(pairs) / 2
    l3 = sum(c - 2 * b + a for a, b, c in triples) / len(triples) / 3
    return l1, l2, l3


def gev_from_lmoments(l1, l2, l3):
    """xi, alpha, k of the GEV with these L-moments: k by bisection on the
    exact relation of the L-skewness."""
    t3 = l3 / l2

    def skew(k):
        return 2 * (1 - 3 ** -k) / (1 - 2 ** -k) - 3

    lo, hi = -0.99, 3.0  # skew falls as k rises
    for _ in range(200):
        mid = (lo + hi) / 2
        if abs(mid) < 1e-12:
            mid = 1e-12
        if skew(mid) > t3:
            lo = mid
        else:
            hi = mid
    k = (lo + hi) / 2
    g = math.gamma(1 + k)
    alpha = l2 * k / ((1 - 2 ** -k) * g)
    return l1 - alpha * (1 - g) / k, alpha, k


SCIPY_QUANTILES = r"""
import json, sys
from scipy import stats
out = []
for dist, xi, alpha, k, fs in json.load(sys.stdin):
    if dist == "gumbel":
        out.append([float(stats.gumbel_r.ppf(f, loc=xi, scale=alpha)) for f in fs])
    else:
        # scipy's shape c is the k of the form 1 - k (x - xi) / alpha.
        out.append([float(stats.genextreme.ppf(f, k, loc=xi, scale=alpha)) for f in fs])
print(json.dumps(out))
"""


def quantiles_agree(case, dist):
    """L-moments, parameters and quantiles by L-moments equal those computed
    here and scipy's distributions at them."""
    rows = station(7 if dist == "gumbel" else 8, dist=dist)
    got = run_json(case, csv_bytes(("year", "duration", "depth"), rows), "--distribution", dist,
                   "--bootstrap", "0")
    if got is None:
        return
    by_duration = {}
    for y, t, x in rows:
        by_duration.setdefault(t, []).append(f32(x))
    fs = [1 - 1 / T for T in PERIODS]
    work, mine = [], {}
    for d in got["per_duration"]:
        l1, l2, l3 = lmoments(by_duration[d["duration"]])
        for key, want in (("l1", l1), ("l2", l2), ("l_cv", l2 / l1), ("l_skewness", l3 / l2)):
            case.expect(abs(d[key] - want) <= 1e-12 * max(1, abs(want)),
                        "%d minutes: %s %r, here %r" % (d["duration"], key, d[key], want))
        if dist == "gumbel":
            alpha = l2 / math.log(2)
            params = (l1 - EULER * alpha, alpha, 0.0)
        else:
            params = gev_from_lmoments(l1, l2, l3)
        for key, want in zip(("location", "scale", "shape"), params):
            if key == "shape" and dist == "gumbel":
                case.expect(d["shape"] is None, "a Gumbel with a shape")
                continue
            case.expect(abs(d[key] - want) <= 1e-9 * max(1, abs(want)),
                        "%d minutes: %s %r, here %r" % (d["duration"], key, d[key], want))
        mine[d["duration"]] = len(work)
        work.append([dist, params[0], params[1], params[2], fs])
    want = scipy_run(case, SCIPY_QUANTILES, work)
    if want is None:
        return
    for q in got["quantiles"]:
        w = want[mine[q["duration"]]][PERIODS.index(q["return_period"])]
        case.expect(abs(q["depth"] - w) <= 1e-9 * w,
                    "%d minutes, %g years: depth %r, scipy %r" % (q["duration"], q["return_period"], q["depth"], w))
        case.expect(abs(q["intensity"] - w * 60 / q["duration"]) <= 1e-9 * w * 60 / q["duration"],
                    "intensity is not depth over hours")


SCIPY_ML = r"""
import json, sys
import numpy as np
from scipy import stats, optimize
def tight(func, x0, args=(), disp=0):
    return optimize.fmin(func, x0, args=args, xtol=1e-12, ftol=1e-14, maxiter=100000, maxfun=100000, disp=0)
out = []
for dist, x, fs in json.load(sys.stdin):
    x = np.array(x)
    if dist == "gumbel":
        loc, scale = stats.gumbel_r.fit(x, optimizer=tight)
        out.append([float(stats.gumbel_r.ppf(f, loc, scale)) for f in fs])
    else:
        c, loc, scale = stats.genextreme.fit(x, optimizer=tight)
        out.append([float(stats.genextreme.ppf(f, c, loc, scale)) for f in fs])
print(json.dumps(out))
"""


def ml_agrees(case, dist):
    """Maximum likelihood gives scipy's fit of the same maxima, to 1e-4 in
    every quantile."""
    rows = station(11 if dist == "gumbel" else 12, years=30, dist=dist)
    got = run_json(case, csv_bytes(("year", "duration", "depth"), rows), "--distribution", dist,
                   "--method", "ml", "--bootstrap", "0")
    if got is None:
        return
    by_duration = {}
    for y, t, x in rows:
        by_duration.setdefault(t, []).append(f32(x))
    fs = [1 - 1 / T for T in PERIODS]
    order = [d["duration"] for d in got["per_duration"]]
    want = scipy_run(case, SCIPY_ML, [[dist, by_duration[t], fs] for t in order])
    if want is None:
        return
    for q in got["quantiles"]:
        w = want[order.index(q["duration"])][PERIODS.index(q["return_period"])]
        case.expect(abs(q["depth"] - w) <= 1e-4 * w,
                    "%d minutes, %g years: ML depth %r, scipy %r" % (q["duration"], q["return_period"], q["depth"], w))


# ---- annual maxima from a record -------------------------------------------

def synthetic_record(step, first, last, seed):
    """[(datetime, depth or None, given)] every `step` minutes from first
    to before last: showers, a storm on 29 February 2000 and one across New
    Year 2001, a gap of eight days in March 2003 (no rows), values given as
    NA, and two months of 2005 and of 2008 with no rows at all."""
    rng = random.Random(seed)
    out = []
    t = first
    d = datetime.timedelta(minutes=step)
    while t < last:
        v = round(rng.expovariate(1 / 0.08), 2) if rng.random() < 0.1 else 0.0
        if datetime.datetime(2000, 2, 29, 10) <= t < datetime.datetime(2000, 2, 29, 14):
            v = 0.7
        if datetime.datetime(2000, 12, 31, 22) <= t < datetime.datetime(2001, 1, 1, 2):
            v = 0.9
        absent = (datetime.datetime(2003, 3, 2) <= t < datetime.datetime(2003, 3, 10) or
                  datetime.datetime(2005, 6, 1) <= t < datetime.datetime(2005, 8, 1) or
                  datetime.datetime(2008, 6, 1) <= t < datetime.datetime(2008, 8, 1))
        missing = rng.random() < 0.002
        # The depth as the tool reads its cell: single precision.
        out.append((t, None if (absent or missing) else f32("%.2f" % v), not absent))
        t += d
    return out


def record_bytes(record):
    lines = ["time,depth"]
    for t, v, given in record:
        if given:
            lines.append("%s,%s" % (t.strftime("%Y-%m-%dT%H:%M"), "NA" if v is None else "%.2f" % v))
    return ("\n".join(lines) + "\n").encode()


def label_of(t, first_month):
    return t.year + 1 if first_month > 1 and t.month >= first_month else t.year


def brute_maxima(record, step, durations, first_month, share):
    """{year: [max per duration]} of the years kept, and {year: share} of
    those left out, by summing every window afresh."""
    years = {}
    for k, (t, v, given) in enumerate(record):
        years.setdefault(label_of(t, first_month), []).append(k)
    kept, left = {}, {}
    for y, idx in years.items():
        start = datetime.datetime(y - 1 if first_month > 1 else y, first_month, 1)
        end = datetime.datetime(y if first_month > 1 else y + 1, first_month, 1)
        intervals = (end - start) // datetime.timedelta(minutes=step)
        present = sum(1 for k in idx if record[k][1] is not None)
        if present < share * intervals:
            left[y] = present / intervals
            continue
        row = []
        for dur in durations:
            n = dur // step
            best = None
            for a in range(len(idx) - n + 1):
                window = [record[k][1] for k in idx[a:a + n]]
                if None in window:
                    continue
                s = sum(window)
                best = s if best is None or s > best else best
            row.append(best)
        kept[y] = row
    return kept, left


def record_maxima(case, step, first_month):
    """The record's annual maxima equal the brute-force sums here: sliding
    windows within each year, none across a gap or a missing value, years
    below 90 % left out and listed, the leap day counted."""
    durations = [step * k for k in (1, 2, 3, 6)] + [1440]
    record = synthetic_record(step, datetime.datetime(1998, 7, 1), datetime.datetime(2011, 2, 1), 5 + step)
    args = ["--record", "--durations", ",".join(map(str, durations)), "--bootstrap", "0"]
    if first_month > 1:
        args += ["--water-year", str(first_month)]
    got = run_json(case, record_bytes(record), *args)
    if got is None:
        return
    kept, left = brute_maxima(record, step, durations, first_month, 0.9)
    am = got["annual_maxima"]
    case.expect(am["years"] == sorted(kept), "years kept %r, here %r" % (am["years"], sorted(kept)))
    for y, row in zip(am["years"], am["depths"]):
        want = kept.get(y)
        if want is None:
            continue
        for dur, a, b in zip(durations, row, want):
            case.expect(b is not None and abs(a - b) <= 1e-9, "%d, %d minutes: %r, here %r" % (y, dur, a, b))
    got_left = {y["year"]: y["share"] for y in got["record"]["left_out"]}
    case.expect(sorted(got_left) == sorted(left), "left out %r, here %r" % (sorted(got_left), sorted(left)))
    for y, s in left.items():
        case.expect(abs(got_left.get(y, -1) - s) <= 1e-12, "%d: share %r, here %r" % (y, got_left.get(y), s))
    case.expect(got["record"]["step"] == step, "step %r" % got["record"]["step"])
    # 2005 and 2008 (a leap year: its share is over 8784 hours) lose two
    # months each: left out, whatever the year's start.
    case.expect(2005 in got_left and 2008 in got_left, "the lost months not noted: %r" % sorted(got_left))


# ---- bad input --------------------------------------------------------------

def long_rows(years, extra=()):
    rows = [(1990 + y, t, "%.2f" % (0.5 + 0.1 * t / 60 + 0.01 * y)) for y in range(years) for t in (5, 10, 60)]
    return list(rows) + list(extra)


def record_rows(times_depths):
    return ("time,depth\n" + "".join("%s,%s\n" % td for td in times_depths)).encode()


BAD = [
    # name, arguments, data, line, piece of the message
    ("year-twice-long", [], csv_bytes(("year", "duration", "depth"), long_rows(12, [(1993, 10, "0.7")])),
     38, "year 1993 of 10 minutes given twice (first on line 12)"),
    ("year-twice-wide", [], csv_bytes(("year", "5", "60"), [(1990 + y, "0.5", "1.2") for y in range(12)] + [(1995, "0.4", "1.0")]),
     14, "year 1995 given twice (first on line 7)"),
    ("negative-depth", [], csv_bytes(("year", "duration", "depth"), long_rows(12)[:7] + [(2010, 60, "-0.3")] + long_rows(12)[7:]),
     9, "depth '-0.3': negative"),
    ("year-not-whole", [], csv_bytes(("year", "duration", "depth"), [(1990.5, 5, "0.3")]), 2, "not a whole number"),
    ("fewer-than-10-years", [], csv_bytes(("year", "duration", "depth"), long_rows(9)), 28,
     "5 minutes: 9 years of maxima, fewer than 10"),
    ("time-not-increasing", ["--record"],
     record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:05", "0"), ("2001-01-01T00:10", "0.1"),
                  ("2001-01-01T00:10", "0")]), 5, "the time is not after the one before it"),
    ("time-goes-back", ["--record"],
     record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:05", "0"), ("2000-12-31T23:55", "0")]), 4,
     "the time is not after the one before it"),
    ("step-changes", ["--record"],
     record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:05", "0"), ("2001-01-01T00:12", "0")]), 4,
     "the step changes: 7 minutes"),
    ("step-not-allowed", ["--record"], record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:07", "0")]), 3,
     "is not 1, 5, 10, 15 or 60 minutes"),
    ("duration-not-a-multiple", ["--record", "--durations", "15,20,60"],
     record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:15", "0"), ("2001-01-01T00:30", "0")]), 3,
     "duration 20 is not a multiple of the record's step, 15 minutes"),
    ("negative-depth-in-record", ["--record"],
     record_rows([("2001-01-01T00:00", "0"), ("2001-01-01T00:05", "-0.01")]), 3, "a negative depth"),
    ("bad-time", ["--record"], record_rows([("2001-02-30T00:00", "0")]), 2, "no such date"),
    ("record-of-one-year", ["--record"],
     record_rows([("2001-01-01T%02d:%02d" % (m // 60, m % 60), "0.01") for m in range(0, 600, 5)]), 121,
     "fewer than 10"),
]


def bad_input(case, args, data, line, piece):
    case.write("in.csv", data)
    case.keep("in.csv")
    r = case.run([idf_tool, "--deck", "D.DAT", "--ebd", "E.DAT"] + args + ["in.csv"])
    case.expect_status(r, 1)
    err = r.stderr.decode("latin-1")
    case.expect(err.startswith("oska-idf: in.csv:%d:" % line), "the message does not name line %d: %r" % (line, err))
    case.expect(piece in err, "the message does not say %r: %r" % (piece, err))
    case.expect(r.stdout == b"", "output printed: %r" % r.stdout[:200])
    case.expect(sorted(os.listdir(case.dir)) == ["in.csv"], "files written: %s" % sorted(os.listdir(case.dir)))


USAGE = [
    ("unknown-option", ["--fast"], "unknown option --fast"),
    ("bad-distribution", ["--distribution", "weibull"], "--distribution wants gumbel or gev"),
    ("bad-method", ["--method=mom"], "--method wants lmoments or ml"),
    ("bad-periods", ["--return-periods", "10,5"], "--return-periods wants years above 1, ascending"),
    ("period-of-one", ["--return-periods", "1,10"], "--return-periods wants years above 1"),
    ("bad-durations", ["--durations", "5,x"], "--durations wants whole minutes"),
    ("bad-bootstrap", ["--bootstrap", "-1"], "--bootstrap wants a number of resamples"),
    ("water-year-without-record", ["--water-year", "10", "in.csv"], "are for a record"),
    ("deck-is-input", ["--deck", "in.csv", "in.csv"], "is the input itself"),
    ("deck-is-ebd", ["--deck", "X", "--ebd", "./X", "in.csv"], "name the same file"),
    # A frequency chart's name is known only once the input is read; a deck
    # or a chart at it would be one file for two outputs.
    ("deck-is-a-frequency-chart", ["--plot", ".", "--deck", "frequency-1.svg", "in.csv"],
     "is the name of the frequency chart ./frequency-1.svg"),
    ("ebd-is-a-frequency-chart", ["--plot", "./", "--ebd", "./frequency-2.svg", "in.csv"],
     "is the name of the frequency chart ./frequency-2.svg"),
]

# The input on standard input, under a chart's name: the chart would
# replace it.
USAGE_STDIN = [
    ("idf-chart-is-input-on-stdin", ["--plot", "."], "idf.svg", "./idf.svg is the input itself (on standard input)"),
    ("frequency-chart-is-input-on-stdin", ["--plot", ".", "-"], "frequency-2.svg",
     "./frequency-2.svg is the input itself (on standard input)"),
]


def bad_usage(case, args, piece, stdin_name=None):
    name = stdin_name or "in.csv"
    case.write(name, csv_bytes(("year", "duration", "depth"), long_rows(12)))
    case.keep(name)
    r = case.run([idf_tool] + args, stdin=case.path(name) if stdin_name else b"")
    case.expect_status(r, 2)
    err = r.stderr.decode("latin-1")
    case.expect(piece in err and "Try 'oska-idf --help'." in err, "stderr %r" % err)
    case.expect(sorted(os.listdir(case.dir)) == [name], "files written: %s" % sorted(os.listdir(case.dir)))


# Standard output and standard error are outputs too: appended to the input
# being read (`>> in.csv`, `2>> in.csv`), named or on standard input, they
# are refused (exit 2), the input as it was and no file written. That
# standard error is the input is said on standard output.
STREAM_IS_INPUT = [
    # arguments                                  stdin     stream  where     line
    (["--deck", "D.DAT", "in.csv"],              b"",      1,      "stderr", "standard output is the input itself (in.csv)"),
    (["--format", "json", "-"],                  "in.csv", 1,      "stderr", "standard output is the input itself (standard input)"),
    (["--plot", ".", "in.csv"],                  b"",      2,      "stdout", "standard error is the input itself (in.csv)"),
    (["--format", "csv"],                        "in.csv", 2,      "stdout", "standard error is the input itself (standard input)"),
]


def stream_is_the_input(case):
    data = csv_bytes(("year", "duration", "depth"), long_rows(12))
    case.write("in.csv", data)
    for args, stdin, fd, where, line in STREAM_IS_INPUT:
        appended = os.open(case.path("in.csv"), os.O_WRONLY | os.O_APPEND)
        try:
            r = case.run([idf_tool] + args, stdin=case.path(stdin) if isinstance(stdin, str) else stdin,
                         stdout=appended if fd == 1 else None,
                         setup=(lambda a=appended: os.dup2(a, 2)) if fd == 2 else None)
        finally:
            os.close(appended)
        case.expect_status(r, 2)
        said = r.stderr if where == "stderr" else r.stdout
        case.expect(said.startswith(b"oska-idf: %s\n" % line.encode()), "%s: %s %r" % (args, where, said[:200]))
        case.expect(case.read("in.csv") == data, "%s: the input was changed" % args)
        case.expect(sorted(os.listdir(case.dir)) == ["in.csv"], "%s: files left: %s" % (args, os.listdir(case.dir)))
        case.write("in.csv", data)


def quantile_beyond_single_precision(case):
    """Maxima so large that the 5-minute intensity of every return period
    passes single precision: each program fit is refused, and the reason
    says so (not "not above 0"), with a deck asked for too (the run left
    out as comment cards saying why)."""
    rows = [(1990 + y, t, "%.6g" % (1e37 * (20 + (y * 7 + k) % 9 + k)))
            for y in range(12) for k, t in enumerate((5, 10, 15, 30, 60))]
    case.write("in.csv", csv_bytes(("year", "duration", "depth"), rows))
    for extra in ([], ["--deck", "D.DAT"]):
        r = case.run([idf_tool, "--bootstrap", "0", "--return-periods", "10"] + extra + ["in.csv"])
        case.expect_status(r, 0)
        out = r.stdout.decode()
        case.expect("refuses the points: intensity inf at 5 minutes is beyond single precision" in out,
                    "%s: output %r" % (extra, out[-1500:]))
        case.expect("minutes is not above 0" not in out, "%s: output %r" % (extra, out[-1500:]))
    deck = case.read("D.DAT", b"").decode("latin-1")
    case.expect("$ left out: " in deck and "RUN" not in deck, "the deck %r" % deck)


def help_and_version(case):
    r = case.run([idf_tool, "--help"])
    case.expect_status(r, 0)
    case.expect(r.stdout.startswith(b"Usage: oska-idf [OPTION]... [FILE]\n"), "help %r" % r.stdout[:80])
    for option in (b"--record", b"--water-year", b"--complete", b"--durations", b"--return-periods",
                   b"--distribution", b"--method", b"--bootstrap", b"--seed", b"--units", b"--format",
                   b"--deck", b"--ebd"):
        case.expect(option in r.stdout, "help lacks %s" % option.decode())
    manual = open(os.path.join(source_dir, "oskaidf", "oska-idf.1"), "rb").read()
    for option in re_options(r.stdout):
        case.expect(option.replace(b"-", b"\\-") in manual, "the manual lacks %s" % option.decode())
    short = case.run([idf_tool, "-h"])
    case.expect_status(short, 0)
    case.expect(short.stdout == r.stdout, "-h is not --help: %r" % short.stdout[:80])
    r = case.run([idf_tool, "--version"])
    case.expect_status(r, 0)
    case.expect(r.stdout == b"oska-idf 1.00\n", "version %r" % r.stdout)


def re_options(text):
    import re
    return sorted(set(re.findall(rb"--[a-z][a-z-]+", text)))


# ---- decks through oska and oska-plot ---------------------------------------

def deck_through_oska_and_plot(case):
    """--deck makes one RAIN run a return period, labelled by it; oska makes
    every run with the program's fit that oska-idf printed; oska-plot
    --family names each run by its return period. --ebd's runs print the
    least-squares equations as the report rounds them."""
    rows = station(21, years=25, durations=(5, 10, 15, 30, 60, 120, 360, 1440))
    case.write("in.csv", csv_bytes(("year", "duration", "depth"), rows))
    r = case.run([idf_tool, "--format", "json", "--bootstrap", "50", "--deck", "RAIN.DAT", "--ebd", "LSQ.DAT",
                  "in.csv"], timeout=60)
    if not case.expect(r.status == 0, "oska-idf exit %s: %s" % (r.status, r.stderr[:300])):
        return
    got = json.loads(r.stdout)
    for deck in ("RAIN.DAT", "LSQ.DAT"):
        rr = case.run([oska, deck, deck.replace(".DAT", ".TXT")])
        case.expect_status(rr, 0)
    report = case.read("RAIN.TXT").decode("latin-1")
    runs = report.split("Method Specified = ")[1:]
    case.expect(len(runs) == len(PERIODS), "%d runs in the report" % len(runs))
    import re
    for block, eq in zip(runs, got["equations"]):
        prog = eq["fits"][0]
        printed = {k: re.search(r"^%s = *(\S+)" % k, block, re.M) for k in "ebd"}
        for k, places in (("e", 3), ("b", 1), ("d", 1)):
            want = "%.*f" % (places, prog[k])
            case.expect(printed[k] is not None and printed[k].group(1) == want,
                        "%s: %s printed %r, oska-idf %s" % (eq["label"], k, printed[k] and printed[k].group(1), want))
    lsq_report = case.read("LSQ.TXT").decode("latin-1")
    for block, eq in zip(lsq_report.split("Method Specified = ")[1:], got["equations"]):
        ls = eq["fits"][1]
        m = re.search(r"^e = *(\S+)", block, re.M)
        case.expect(m is not None and float(m.group(1)) == round(ls["rounded_e"], 3), "EBD e of %s" % eq["label"])
    os.mkdir(case.path("charts"))
    rp = case.run([oska_plot, "-o", "charts", "--family", "--summary-csv", "charts/summary.csv", "RAIN.TXT"])
    case.expect_status(rp, 0)
    names = [row["name"] for row in csv.DictReader(io.StringIO(case.read("charts/summary.csv").decode()))]
    case.expect(names == ["%d-year" % T for T in PERIODS], "oska-plot's runs: %r" % names)
    case.expect("RAIN-family.svg" in os.listdir(case.path("charts")), "no family chart: %s" % os.listdir(case.path("charts")))


def seed_decides(case):
    """The same seed gives the same bytes, on any number of threads;
    another seed other intervals."""
    data = csv_bytes(("year", "duration", "depth"), station(3))
    case.write("in.csv", data)
    out = []
    for seed in ("4", "4", "5"):
        r = case.run([idf_tool, "--format", "csv", "--bootstrap", "200", "--seed", seed, "in.csv"])
        case.expect_status(r, 0)
        out.append(r.stdout)
    case.expect(out[0] == out[1], "the same seed gave different output")
    case.expect(out[0] != out[2], "another seed gave the same intervals")
    for jobs in ("1", "3"):
        r = case.run([idf_tool, "--format", "csv", "--bootstrap", "200", "--seed", "4", "--jobs", jobs, "in.csv"])
        case.expect(r.stdout == out[0], "--jobs %s changed the output" % jobs)


def wide_equals_long(case):
    """A wide table (one column a duration) gives what the long one gives,
    and intensities what depths give; mm in gives mm out."""
    rows = station(5)
    long_form = run_json(case, csv_bytes(("year", "duration", "depth"), rows), "--bootstrap", "20", name="long.csv")
    years = sorted({y for y, t, x in rows})
    durations = sorted({t for y, t, x in rows})
    cell = {(y, t): x for y, t, x in rows}
    wide = csv_bytes(["year"] + [str(t) for t in durations], [[y] + [cell[(y, t)] for t in durations] for y in years])
    wide_form = run_json(case, wide, "--bootstrap", "20", name="wide.csv")
    if long_form is None or wide_form is None:
        return
    case.expect(long_form == wide_form, "the wide table's figures differ from the long one's")
    # Published tables head their columns with the unit, in minutes, hours
    # or days; each spelling reads as those minutes, none passed over.
    for heads in (("5 min", "10-min", "15 minutes", "30min", "1 hr", "2-Hour"),
                  ("5 Min.", "10 mins", "15 MIN", ".5 h", "60 minute", "2 hrs")):
        spelled = run_json(case, csv_bytes(["year"] + list(heads), [[y] + [cell[(y, t)] for t in durations] for y in years]),
                           "--bootstrap", "20", name="spelled.csv")
        case.expect(spelled == long_form, "columns headed %s differ from the long table's" % (heads,))
    case.write("day.csv", csv_bytes(("year", "60", "1 day"), [(y, "%.2f" % (1 + 0.01 * (y % 7)), "%.2f" % (2 + 0.01 * (y % 5))) for y in range(1990, 2002)]))
    r = case.run([idf_tool, "--format", "json", "--bootstrap", "0", "day.csv"])
    case.expect(r.status == 0 and json.loads(r.stdout)["durations"] == [60, 1440], "1 day: %s %r" % (r.status, r.stderr))
    # A heading that starts as a duration but is none is refused, not passed over.
    case.write("odd.csv", csv_bytes(("year", "5", "10 furlongs"), [(y, "%.2f" % (0.5 + 0.01 * (y % 7)), "0.7") for y in range(1990, 2002)]))
    r = case.run([idf_tool, "odd.csv"])
    case.expect(r.status == 1 and b"odd.csv:1:8:" in r.stderr and b"10 furlongs" in r.stderr,
                "10 furlongs: %s %r" % (r.status, r.stderr))
    mm = run_json(case, csv_bytes(("year", "duration", "depth"), [(y, t, "%.4f" % (float(x) * 25.4)) for y, t, x in rows]),
                  "--bootstrap", "0", "--units", "mm", name="mm.csv")
    if mm is None:
        return
    case.expect(mm["units"] == "mm", "units %r" % mm["units"])
    for a, b in zip(mm["quantiles"], long_form["quantiles"]):
        case.expect(abs(a["intensity"] - b["intensity"] * 25.4) <= 1e-4 * a["intensity"],
                    "mm intensity %r against %r in" % (a["intensity"], b["intensity"]))


def other_columns_named_as_ignored(case):
    """A column oska-idf does not read is named on standard error as
    ignored, in a table of maxima (long or wide) and in a record; the
    figures are those of the table without it."""
    rows = station(5)
    plain = csv_bytes(("year", "duration", "depth"), rows)
    tables = [
        ("long", csv_bytes(("year", "duration", "depth", "station"), [r + ("R1",) for r in rows]), [], '"station"'),
        ("wide", csv_bytes(("year", "gauge", "5", "10"), [(1990 + k, "G", "0.4", "0.6") for k in range(12)]), [],
         '"gauge"'),
        ("record", csv_bytes(("time", "depth", "flag", "note"),
                             [("2001-01-01T%02d:%02d" % (m // 60, m % 60), "0.01", "A", "") for m in range(0, 600, 5)]),
         ["--record", "--complete", "0"], '"flag", "note"'),
    ]
    for name, data, args, shown in tables:
        case.write(name + ".csv", data)
        r = case.run([idf_tool, "--format", "json", "--bootstrap", "0"] + args + [name + ".csv"], timeout=60)
        err = r.stderr.decode("latin-1")
        case.expect(("oska-idf: %s.csv:1: " % name) in err and shown + " ignored" in err,
                    "%s: the ignored columns are not named: %r" % (name, err))
    case.write("plain.csv", plain)
    quiet = case.run([idf_tool, "--format", "json", "--bootstrap", "0", "plain.csv"], timeout=60)
    case.expect(b"ignored" not in quiet.stderr, "plain table: %r" % quiet.stderr)
    extra = case.run([idf_tool, "--format", "json", "--bootstrap", "0", "long.csv"], timeout=60)
    case.expect(extra.stdout.replace(b"long.csv", b"plain.csv") == quiet.stdout,
                "the column ignored changes the figures")


def notes_name_its_options(case):
    """An option a note points to is one oska-idf takes: a station whose
    curves bend at a d beyond the search is told of --d-max, and with it
    the equations find that d."""
    rng = random.Random(7)
    scale = [1 - 0.2 * math.log(-math.log(rng.random())) for y in range(15)]  # a year's storm at every duration
    rows = [(1990 + y, t, "%.4f" % (300 / (t + 160.0) ** 0.9 * t / 60 * scale[y]))
            for y in range(15) for t in (5, 10, 15, 30, 60, 120, 360, 1440)]
    data = csv_bytes(("year", "duration", "depth"), rows)
    narrow = run_json(case, data, "--bootstrap", "0")
    if narrow is None:
        return
    def told(result):
        return [n for eq in result["equations"] for f in eq["fits"] for n in f["notes"] if "--d-max" in n]
    case.expect(told(narrow), "no note tells of --d-max")
    wide = run_json(case, data, "--bootstrap", "0", "--d-max", "400")
    if wide is None:
        return
    case.expect(not told(wide), "--d-max 400 still told: %r" % told(wide))
    for eq in wide["equations"]:
        lsq = [f for f in eq["fits"] if f["fit"] == "least_squares"][0]
        case.expect(100 < lsq["d"] < 400 and not lsq["d_at_edge"], "%s-year: d %r" % (eq["return_period"], lsq["d"]))


def return_period_labels(case):
    """Each return period is labelled in plain digits, none two alike: in
    the table, the notes, the deck's runs and the IDF chart."""
    case.write("in.csv", csv_bytes(("year", "duration", "depth"), station(5)))
    os.mkdir(case.path("charts"))
    r = case.run([idf_tool, "--bootstrap", "0", "--return-periods", "2,2.0000001,1000000", "--deck", "D.DAT",
                  "--plot", "charts", "in.csv"])
    case.expect_status(r, 0)
    out = r.stdout.decode()
    labels = ["2-year", "2.0000001-year", "1000000-year"]
    case.expect(all(re_label(l).search(out) for l in labels) and "e+" not in out, "table: %r" % out[:1200])
    deck = [l.rstrip() for l in case.read("D.DAT").decode().splitlines() if l.startswith("$ ") and l.endswith("-year")]
    case.expect(deck == ["$ " + l for l in labels], "deck runs %r" % deck)
    chart = case.read(os.path.join("charts", "idf.svg")).decode()
    case.expect(all(">%s<" % l in chart for l in labels), "chart labels")


def re_label(label):
    import re
    return re.compile(r"(^|\s)%s(\s|$)" % re.escape(label), re.M)


def station_record():
    import lzma
    return lzma.open(os.path.join(source_dir, "docs", "idf", "STATION.csv.xz")).read()


def shipped_record(case):
    """The 30-year record shipped in docs/idf is the generator's, byte for
    byte, and oska-idf reads it: its step, its start, the year it leaves out."""
    data = suite.once("station", station_record)
    r = subprocess.run([sys.executable, os.path.join(source_dir, "docs", "idf", "make_record.py")],
                       capture_output=True)
    case.expect(r.returncode == 0 and r.stdout == data, "the generator does not give the shipped record")
    case.write("station.csv", data)
    rr = case.run([idf_tool, "--record", "--format", "json", "--bootstrap", "100", "station.csv"], timeout=120)
    case.expect_status(rr, 0)
    got = json.loads(rr.stdout)
    case.expect(got["record"]["step"] == 5 and got["record"]["first"] == "1991-01-01T00:00",
                "the record's step and start: %r" % got["record"])
    case.expect([y["year"] for y in got["record"]["left_out"]] == [1997], "left out: %r" % got["record"]["left_out"])


README_COMMAND = "    xz -dc docs/idf/STATION.csv.xz | ./build/oska-idf --record --return-periods 2,10,100 -\n"


def readme_table(case):
    """The README's table is what its command prints."""
    readme = open(os.path.join(source_dir, "README.md"), encoding="utf-8").read()
    at = readme.find(README_COMMAND)
    if not case.expect(at >= 0, "the README lacks the command"):
        return
    start = readme.index("```\n", at) + 4
    shown = readme[start:readme.index("```\n", start)].encode()
    r = case.run([idf_tool, "--record", "--return-periods", "2,10,100", "-"], stdin=suite.once("station", station_record),
                 timeout=120)
    case.expect_status(r, 0)
    case.expect_bytes("the README's table", shown, r.stdout)


def plot_charts(case):
    """--plot DIR draws the IDF chart, one group a return period with a
    quantile at every duration, and a frequency chart a duration with every
    annual maximum, each whole SVG; with bad input it draws nothing."""
    import xml.etree.ElementTree as ET
    rows = station(31, years=15, durations=(5, 15, 60, 1440))
    case.write("in.csv", csv_bytes(("year", "duration", "depth"), rows))
    os.mkdir(case.path("charts"))
    r = case.run([idf_tool, "--bootstrap", "100", "--return-periods", "2,10,100", "--plot", "charts", "in.csv"],
                 timeout=60)
    case.expect_status(r, 0)
    names = sorted(os.listdir(case.path("charts")))
    case.expect(names == ["frequency-%d.svg" % k for k in range(1, 5)] + ["idf.svg"], "charts: %r" % names)
    ns = "{http://www.w3.org/2000/svg}"
    try:
        idf = ET.fromstring(case.read("charts/idf.svg"))
    except ET.ParseError as e:
        case.fail("idf.svg: %s" % e)
        return
    groups = [g for g in idf.iter(ns + "g") if g.get("class") == "return-period"]
    case.expect([g.get("data-label") for g in groups] == ["2-year", "10-year", "100-year"],
                "return periods drawn: %r" % [g.get("data-label") for g in groups])
    for g in groups:
        durations = [e.get("data-duration") for e in g.iter() if e.get("class") == "quantile"]
        case.expect(durations == ["5.00", "15.00", "60.00", "1440.00"], "%s: quantiles at %r" % (g.get("data-label"), durations))
        case.expect(sum(1 for e in g.iter() if e.get("class") == "curve") == 1, "%s: no curve" % g.get("data-label"))
        case.expect(sum(1 for e in g.iter() if e.get("class") == "interval") == 4, "%s: intervals" % g.get("data-label"))
    for k, t in enumerate((5, 15, 60, 1440), 1):
        chart = ET.fromstring(case.read("charts/frequency-%d.svg" % k))
        title = [e.text for e in chart.iter(ns + "text")][0]
        case.expect(title == "%d minutes: annual maxima on Gumbel paper" % t, "frequency-%d's title %r" % (k, title))
        maxima = sum(1 for e in chart.iter() if e.get("class") == "maximum")
        case.expect(maxima == 15, "frequency-%d: %d maxima drawn" % (k, maxima))
    # A broken table: no chart, and the old ones stay.
    before = {n: case.read("charts/" + n) for n in names}
    case.write("bad.csv", csv_bytes(("year", "duration", "depth"), rows + [(1990, 5, "0.1")]))
    r = case.run([idf_tool, "--plot", "charts", "bad.csv"])
    case.expect_status(r, 1)
    case.expect({n: case.read("charts/" + n) for n in sorted(os.listdir(case.path("charts")))} == before,
                "a refused table changed the charts")
    r = case.run([idf_tool, "--plot", "in.csv", "in.csv"])
    case.expect_status(r, 2)


def read_png(path):
    """Width, height and the (r, g, b) pixels of an 8-bit RGB or RGBA PNG."""
    import zlib
    data = open(path, "rb").read()
    pos, idat, width, height, channels = 8, b"", 0, 0, 3
    while pos < len(data):
        length, kind = struct.unpack(">I4s", data[pos:pos + 8])
        body = data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour = struct.unpack(">IIBB", body[:10])
            channels = 4 if colour == 6 else 3
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    raw, stride = zlib.decompress(idat), width * channels
    rows, prev = [], bytearray(stride)
    for y in range(height):
        f, line = raw[y * (stride + 1)], bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for i in range(stride):
            a = line[i - channels] if i >= channels else 0
            b, c = prev[i], prev[i - channels] if i >= channels else 0
            if f == 1:
                line[i] = (line[i] + a) & 255
            elif f == 2:
                line[i] = (line[i] + b) & 255
            elif f == 3:
                line[i] = (line[i] + (a + b) // 2) & 255
            elif f == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                line[i] = (line[i] + (a if pa <= pb and pa <= pc else b if pb <= pc else c)) & 255
        rows.append(line)
        prev = line
    return width, height, [tuple(r[i:i + 3]) for r in rows for i in range(0, stride, channels)]


README_THREE = [
    "    xz -dc docs/idf/STATION.csv.xz > station.csv && ./build/oska-idf --record --deck rain.dat --ebd lsq.dat station.csv\n",
    "    ./build/oska rain.dat rain.txt    # the program's report of each return period\n",
    "    ./build/oska-plot --family rain.txt\n",
]


def readme_charts(case):
    """The README's charts are what its commands draw: the IDF chart of the
    shipped record (--plot) and the family chart of its RAIN runs through
    oska and oska-plot; headless Chromium, where there is one, renders both
    with every return period's colour on them (copies in OSKA_IDF_SHOTS)."""
    readme = open(os.path.join(source_dir, "README.md"), encoding="utf-8").read()
    for line in README_THREE:
        case.expect(line in readme, "the README lacks %r" % line)
    case.write("station.csv", suite.once("station", station_record))
    r = case.run([idf_tool, "--record", "--return-periods", "2,10,100", "--plot", ".", "--deck", "rain.dat",
                  "station.csv"], timeout=120)
    case.expect_status(r, 0)
    case.expect_status(case.run([oska, "rain.dat", "rain.txt"]), 0)
    case.expect_status(case.run([oska_plot, "--family", "rain.txt"]), 0)
    for made, kept in (("idf.svg", "STATION-idf.svg"), ("rain-family.svg", "STATION-family.svg")):
        case.expect_bytes(kept, case.read(made), open(os.path.join(source_dir, "docs", "idf", kept), "rb").read())
    import shutil
    binary = shutil.which("chromium") or shutil.which("chromium-browser")
    if binary is None:
        case.skip("chromium is not installed, so the charts were not rendered (Debian: apt-get install chromium)")
    colours = [(0x00, 0x44, 0x88), (0xBB, 0x55, 0x66), (0xDD, 0xAA, 0x33)]
    for made in ("idf.svg", "rain-family.svg"):
        png = case.path(made.replace(".svg", ".png"))
        cmd = [binary, "--headless", "--disable-gpu", "--no-first-run", "--hide-scrollbars",
               "--force-device-scale-factor=1", "--user-data-dir=" + case.path("profile-" + made),
               "--screenshot=" + png, "--window-size=720,640", "file://" + case.path(made)]
        if os.geteuid() == 0:
            cmd.insert(2, "--no-sandbox")
        subprocess.run(cmd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=120)
        if not case.expect(os.path.exists(png), "chromium made no screenshot of %s" % made):
            continue
        w, h, pixels = read_png(png)
        counts = {c: 0 for c in colours}
        for p in pixels:
            if p in counts:
                counts[p] += 1
        for c, n in counts.items():
            case.expect(n >= 100, "%s: %d pixels of #%02X%02X%02X, a return period's colour" % ((made, n) + c))
        shots = os.environ.get("OSKA_IDF_SHOTS")
        if shots:
            os.makedirs(shots, exist_ok=True)
            partial = os.path.join(shots, ".%s.%d" % (made, os.getpid()))
            shutil.copyfile(png, partial)
            os.replace(partial, os.path.join(shots, "STATION-" + made.replace("rain-", "").replace(".svg", ".png")))


suite = harness.Suite("idf", sys.argv[5:])
for dist in ("gumbel", "gev"):
    suite.case("lmoments-agree/" + dist, quantiles_agree, dist)
    suite.case("ml-agrees-with-scipy/" + dist, ml_agrees, dist)
for step, month in ((60, 1), (60, 10), (15, 1)):
    suite.case("record-maxima/step-%d-from-month-%d" % (step, month), record_maxima, step, month)
for name, args, data, line, piece in BAD:
    suite.case("bad-input/" + name, bad_input, args, data, line, piece)
for name, args, piece in USAGE:
    suite.case("bad-usage/" + name, bad_usage, args, piece)
for name, args, stdin_name, piece in USAGE_STDIN:
    suite.case("bad-usage/" + name, bad_usage, args, piece, stdin_name)
suite.case("stream-is-the-input", stream_is_the_input)
suite.case("quantile-beyond-single-precision", quantile_beyond_single_precision)
suite.case("help-and-version", help_and_version)
suite.case("other-columns-ignored", other_columns_named_as_ignored)
suite.case("plot-charts", plot_charts)
suite.case("deck-through-oska-and-plot", deck_through_oska_and_plot)
suite.case("seed-decides", seed_decides)
suite.case("wide-equals-long", wide_equals_long)
suite.case("notes-name-its-options", notes_name_its_options)
suite.case("return-period-labels", return_period_labels)
suite.case("shipped-record", shipped_record)
suite.case("readme-table", readme_table)
suite.case("readme-charts", readme_charts)
sys.exit(suite.finish())
