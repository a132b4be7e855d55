#!/usr/bin/env python3
"""Whole-deck benchmark: times the real program on generated decks.

    tests/bench/whole_deck.py [OSKA] [--reps N] [--big-reps N] [--sizes 1,100,10000]

OSKA is the built program (default build/oska). Decks of 1, 100 and 10,000
runs are written to a scratch directory, for the EBD and the RAIN method
with 5 and 20 points a run. Each deck is run several times, the runs of all
decks interleaved; the program is driven through its start-up dialogue
(deck name, report name, each line ended by CR LF) and writes its report to
a file, the console output going to /dev/null.

Printed for each deck: the median wall time and its spread (min, max and
the interquartile range), the time per run and per card after the start-up
cost is taken off, and the peak resident memory (max RSS). The start-up
cost is the median time of the program on a deck holding only END; the
time of /bin/true, a process that only starts and exits, is printed beside
it, and every median is also given as a multiple of that of /bin/true
(measured in the same rounds, so that the ratio holds up on a busy
machine better than the times do). All runs are pinned to one processor unless --no-pin is given. The
peak memory comes from one more, untimed, run of each deck under GNU time
(/usr/bin/time), which also checks that every run of the deck made its
report.

The scaling check then compares, for each kind of deck, the cost per run of
the largest deck with that of the 100-run deck (within 20%; the same ratio
of the minimum times is printed beside it, as a measure of the noise), and
its peak memory with that of the smallest deck (no growth beyond 1 MiB).
The exit status is 1 when the check fails, 2 when a run did not end as
expected.

With the defaults the command takes two to three minutes, most of it in
the RAIN deck of 10,000 runs of 20 points.
"""

import argparse
import os
import random
import shutil
import statistics
import sys
import tempfile
import time

CRLF = "\r\n"
TIME = "/usr/bin/time"

# 20 distinct whole durations from 1 to 60 minutes, with the five standard
# ones among them; 5 points use the standard ones alone.
DURATIONS = {
    5: [5, 10, 15, 30, 60],
    20: [1, 2, 3, 4, 5, 6, 8, 10, 12, 15, 18, 20, 25, 30, 35, 40, 45, 50, 55, 60],
}


class Noise:
    """A fixed linear congruential sequence: the same decks on every machine."""

    def __init__(self, seed):
        self.x = seed & 0xFFFFFFFF

    def next(self):
        self.x = (1664525 * self.x + 1013904223) & 0xFFFFFFFF
        return self.x / 2.0**32 - 0.5  # in [-0.5, 0.5)


def card(text):
    assert len(text) <= 80, text
    return text + CRLF


def deck_text(method, points, runs, seed=1):
    """The deck: the method card, per run its point cards and a RUN card, END.

    The EBD deck gives e, b and d once, after its method card. Intensities
    follow I = 40 / (t + 5)**0.7 within about 3 per cent.
    """
    noise = Noise(seed + 7919 * points + runs)
    out = [card(method)]
    if method == "EBD":
        out += [card("E=0.700"), card("B=40.0"), card("D=5.0")]
    for run in range(runs):
        for t in DURATIONS[points]:
            i = 40.0 / (t + 5) ** 0.7 * (1.0 + 0.06 * noise.next())
            out.append(card("T=%-8dI=%8.4f  run %d" % (t, i, run + 1)))
        out.append(card("RUN"))
    out.append(card("END"))
    return "".join(out)


def cards_in(text):
    return text.count(CRLF)


class Program:
    """One command line with its standard input, run and timed."""

    def __init__(self, argv, stdin_path, stderr_path):
        self.argv = argv
        self.stdin_path = stdin_path
        self.stderr_path = stderr_path

    def run(self, rss_path=None):
        """Returns (seconds, exit status). With `rss_path` the program runs
        under GNU time, which writes its peak memory there: the child of a
        small process that forks it, so that the figure is the program's own
        (a child spawned from here would inherit this interpreter's peak)."""
        argv = self.argv
        if rss_path is not None:
            argv = [TIME, "-f", "%M", "-o", rss_path] + argv
        actions = [
            (os.POSIX_SPAWN_OPEN, 0, self.stdin_path, os.O_RDONLY, 0),
            (os.POSIX_SPAWN_OPEN, 1, os.devnull, os.O_WRONLY, 0),
            (os.POSIX_SPAWN_OPEN, 2, self.stderr_path, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o644),
        ]
        start = time.perf_counter()
        pid = os.posix_spawn(argv[0], argv, os.environ, file_actions=actions)
        _, status = os.waitpid(pid, 0)
        elapsed = time.perf_counter() - start
        return elapsed, os.waitstatus_to_exitcode(status)


class Case:
    """A deck, how the program is to read it, and the timings gathered."""

    def __init__(self, name, program, reps, runs=0, cards=0, report=None):
        self.name = name
        self.program = program
        self.reps = reps
        self.runs = runs
        self.cards = cards
        self.report = report
        self.times = []
        self.rss = None  # KiB

    def check(self, status):
        if status != 0:
            fail("%s: exit status %d (%s)" % (self.name, status, read(self.program.stderr_path)))
        err = read(self.program.stderr_path)
        if err:
            fail("%s: standard error: %s" % (self.name, err[:400]))

    def first_run(self):
        """Untimed: the peak memory, the check of the report, and the
        program and the deck brought into the caches."""
        if os.access(TIME, os.X_OK):
            rss_path = self.name.replace("/", "_") + ".rss"
            _, status = self.program.run(rss_path)
            self.check(status)
            self.rss = int(read(rss_path).split()[-1])
        else:
            _, status = self.program.run()
            self.check(status)
        if self.report is not None:
            self.check_report()

    def measure(self):
        # Each run creates its report afresh: no run pays for emptying the
        # report of the one before.
        if self.report is not None and os.path.exists(self.report):
            os.unlink(self.report)
        elapsed, status = self.program.run()
        self.check(status)
        self.times.append(elapsed)

    def check_report(self):
        """Every run made its report: the benchmark times real work."""
        with open(self.report, "rb") as f:
            made = f.read().count(b"Method Specified = ")
        if made != self.runs:
            fail("%s: %d reports for %d runs" % (self.name, made, self.runs))

    def median(self):
        return statistics.median(self.times)

    def spread(self):
        """The interquartile range in per cent of the median."""
        if len(self.times) < 2:
            return 0.0
        q1, _, q3 = statistics.quantiles(self.times, n=4)
        return 100.0 * (q3 - q1) / self.median()


def read(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


def fail(message):
    print("whole_deck: %s (decks and reports kept in %s)" % (message, os.getcwd()), file=sys.stderr)
    sys.exit(2)


def ms(seconds):
    return "%9.3f" % (seconds * 1e3)


def us(seconds):
    return "%10.2f" % (seconds * 1e6)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("oska", nargs="?", default="build/oska", help="the program (default build/oska)")
    parser.add_argument("--reps", type=int, default=15, help="repetitions of each deck below 10,000 runs (default 15)")
    parser.add_argument("--big-reps", type=int, default=3, help="repetitions of each deck of 10,000 runs or more (default 3)")
    parser.add_argument("--sizes", default="1,100,10000", help="runs per deck, comma-separated (default 1,100,10000)")
    parser.add_argument("--keep", metavar="DIR", help="write the decks and reports to DIR and keep them")
    parser.add_argument("--no-pin", action="store_true", help="let the runs move between processors")
    args = parser.parse_args()

    oska = os.path.abspath(args.oska)
    if not os.access(oska, os.X_OK):
        parser.error("no program at " + oska)
    sizes = [int(s) for s in args.sizes.split(",")]
    if args.keep:
        os.makedirs(args.keep, exist_ok=True)
        work = os.path.abspath(args.keep)
    else:
        work = tempfile.mkdtemp(prefix="oska-bench-")
    # Names typed at the dialogue are short and relative to this directory.
    os.chdir(work)

    def oska_case(name, text, reps, runs):
        deck = name + ".dat"
        with open(deck, "w", newline="") as f:
            f.write(text)
        report = name + ".txt"
        answers = name + ".in"
        with open(answers, "w", newline="") as f:
            f.write(deck + CRLF + report + CRLF)
        return Case(name, Program([oska], answers, name + ".err"), reps, runs, cards_in(text), report)

    true_case = Case("/bin/true", Program(["/bin/true"], os.devnull, "true.err"), args.reps)
    start_case = oska_case("end-only", card("END"), args.reps, 0)
    decks = []
    for method in ("EBD", "RAIN"):
        for points in (5, 20):
            for runs in sizes:
                name = "%s-%d-%d" % (method.lower(), points, runs)
                reps = args.big_reps if runs >= 10000 else args.reps
                decks.append(oska_case(name, deck_text(method, points, runs), reps, runs))
    cases = [true_case, start_case] + decks

    # All runs on one processor (the children inherit it; this process only
    # waits meanwhile): on a shared virtual machine a short run that moves
    # between processors is now and then a third slower.
    pinned = None
    if not args.no_pin and hasattr(os, "sched_setaffinity"):
        pinned = max(os.sched_getaffinity(0))
        os.sched_setaffinity(0, {pinned})
    for c in cases:
        c.first_run()
    # Rounds of every deck once and the start-up cases three times, in an
    # order shuffled afresh each round (fixed seeds), so that what the
    # machine does after a large deck falls on no deck in particular.
    began = time.perf_counter()
    for rep in range(max(c.reps for c in cases)):
        batch = [c for c in decks if rep < c.reps]
        if rep < args.reps:
            batch += [true_case, start_case] * 3
        random.Random(rep).shuffle(batch)
        for c in batch:
            c.measure()
    total = time.perf_counter() - began

    start = start_case.median()
    print("OSKA whole-deck benchmark: %s, %d cores, %s" % (oska, os.cpu_count(), time.strftime("%Y-%m-%d %H:%M:%S %Z")))
    print("reps: %d (decks of 10,000 runs and more: %d); %s; timed runs took %.1f s" % (
        args.reps, args.big_reps, "not pinned" if pinned is None else "pinned to processor %d" % pinned, total))
    print()
    bare = true_case.median()
    print("%-14s %6s %7s %4s %9s %9s %9s %5s %7s %10s %10s %8s" % (
        "deck", "runs", "cards", "reps", "median ms", "min ms", "max ms", "IQR%", "x true", "us/run", "us/card",
        "RSS KiB"))
    for c in cases:
        per_run = per_card = ""
        if c in decks:
            net = c.median() - start
            per_run = us(net / c.runs)
            per_card = us(net / c.cards)
        print("%-14s %6s %7s %4d %s %s %s %5.1f %7.2f %10s %10s %8s" % (
            c.name, c.runs or "", c.cards or "", len(c.times), ms(c.median()), ms(min(c.times)),
            ms(max(c.times)), c.spread(), c.median() / bare, per_run, per_card, "-" if c.rss is None else c.rss))
    print()
    print("IQR%: interquartile range over the median. x true: median / median of /bin/true.")
    print("us/run and us/card: (median - median of end-only) / runs or cards.")

    # Scaling: the largest deck of each kind against the 100-run deck.
    ok = True
    if 100 in sizes and max(sizes) > 100:
        big = max(sizes)
        print()
        print("scaling, %d runs against 100 (cost per run within 20%%; RSS no more than 1 MiB above %d runs):" % (big, min(sizes)))
        for method in ("ebd", "rain"):
            for points in (5, 20):
                by = {c.runs: c for c in decks if c.name.startswith("%s-%d-" % (method, points))}
                small, large, least = by[100], by[big], by[min(sizes)]
                ratio = ((large.median() - start) / large.runs) / ((small.median() - start) / small.runs)
                least_start = min(start_case.times)
                ratio_min = (((min(large.times) - least_start) / large.runs)
                             / ((min(small.times) - least_start) / small.runs))
                growth = 0 if large.rss is None else large.rss - least.rss
                good = 0.8 <= ratio <= 1.2 and growth <= 1024
                ok = ok and good
                print("  %-5s %2d points: per-run ratio %.3f (of the minima %.3f), RSS %+d KiB  %s" % (
                    method.upper(), points, ratio, ratio_min, growth, "ok" if good else "FAILED"))
    if not args.keep:
        os.chdir("/")
        shutil.rmtree(work)
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
