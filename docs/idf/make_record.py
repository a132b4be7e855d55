#!/usr/bin/env python3
"""A synthetic rain gauge: 30 years (1991 to 2020) of depths at a 5-minute
step, written as the CSV that `oska-idf --record` reads (columns time and
depth, inches in each interval), to standard output or to FILE.

    make_record.py [--years N] [--seed S] [FILE]

Storms arrive as a Poisson process (about 45 a year, more in summer); each
lasts an exponential time (mean 5 hours), holds an exponential depth
(mean 0.45 in) and falls on a skewed triangular profile whose peak carries
the short bursts; one storm a year in three is a convective burst of an
hour or less. A week of 2004 is missing (no rows at all) and 1997 loses two
months, so that the record shows a gap and a year left out. Python's
standard library only; the same seed gives the same bytes on any system.
"""
import argparse
import datetime
import math
import random
import sys

STEP = 5  # minutes


def storms(rng, year):
    """(start minute of the year, [depth of each step]) of each storm."""
    start = datetime.datetime(year, 1, 1)
    steps_in_year = ((datetime.datetime(year + 1, 1, 1) - start).days * 1440) // STEP
    out = []
    n = 0
    for month in range(12):
        rate = 2.5 + 2.0 * math.sin(math.pi * (month - 2) / 10.0) ** 2  # storms a month
        n = poisson(rng, rate)
        first = int(steps_in_year * month / 12)
        last = int(steps_in_year * (month + 1) / 12)
        for _ in range(n):
            at = rng.randrange(first, last)
            if rng.random() < 1 / 36:  # a convective burst
                length = rng.randint(3, 12)
                depth = rng.expovariate(1 / 0.9)
            else:
                length = max(1, int(rng.expovariate(1 / 60.0)))  # steps: mean 5 hours
                depth = rng.expovariate(1 / 0.45)
            peak = rng.betavariate(2, 4)
            weights = []
            for k in range(length):
                x = (k + 0.5) / length
                weights.append(x / peak if x < peak else (1 - x) / (1 - peak))
            total = sum(weights)
            out.append((at, [depth * w / total for w in weights]))
    return steps_in_year, out


def poisson(rng, mean):
    k, p, limit = 0, 1.0, math.exp(-mean)
    while True:
        p *= rng.random()
        if p < limit:
            return k
        k += 1


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--years", type=int, default=30)
    ap.add_argument("--seed", type=int, default=2027)
    ap.add_argument("file", nargs="?")
    args = ap.parse_args()
    rng = random.Random(args.seed)
    out = open(args.file, "w", newline="") if args.file else sys.stdout
    out.write("time,depth\n")
    gap = (datetime.datetime(2004, 5, 10), datetime.datetime(2004, 5, 17))
    lost = (datetime.datetime(1997, 6, 1), datetime.datetime(1997, 8, 1))
    for year in range(1991, 1991 + args.years):
        steps, year_storms = storms(rng, year)
        depth = [0.0] * steps
        for at, profile in year_storms:
            for k, d in enumerate(profile):
                if at + k < steps:
                    depth[at + k] += d
        start = datetime.datetime(year, 1, 1)
        step = datetime.timedelta(minutes=STEP)
        t = start
        lines = []
        for k in range(steps):
            if not (gap[0] <= t < gap[1] or lost[0] <= t < lost[1]):
                # Hundredths of an inch, as a tipping bucket counts them.
                lines.append("%s,%.2f\n" % (t.strftime("%Y-%m-%dT%H:%M"), round(depth[k] * 100) / 100))
            t += step
        out.write("".join(lines))
    if out is not sys.stdout:
        out.close()


if __name__ == "__main__":
    main()
