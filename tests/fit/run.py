#!/usr/bin/env python3
"""oska-fit end to end: the built oska-fit on tables of points, its decks
run through the built oska, the least-squares fit held to scipy's.

    run.py OSKA_FIT OSKA SOURCE_DIR [CASE...]

scipy is looked for in Debian's Python (/usr/bin/python3, or the one that
OSKA_SCIPY_PYTHON names); without it the scipy case is skipped.
"""
import csv
import io
import json
import math
import os
import random
import re
import stat
import subprocess
import sys

sys.dont_write_bytecode = True  # nothing written into the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

fit_tool = os.path.realpath(sys.argv[1])
oska = os.path.realpath(sys.argv[2])
plot_tool = os.path.join(os.path.dirname(oska), "oska-plot")  # built beside oska
source_dir = os.path.realpath(sys.argv[3])
here = os.path.join(source_dir, "tests", "fit")
SAMPLE = os.path.join(here, "OSKA.csv")
STANDARD = (5, 10, 15, 30, 60)


def table(rows, header=("series", "duration", "intensity"), sep=","):
    """A CSV (bytes, CR LF) of `rows`, each a tuple of cell texts."""
    out = [sep.join(header)] + [sep.join(str(c) for c in r) for r in rows]
    return ("\r\n".join(out) + "\r\n").encode()


def fit_json(case, data, *args):
    """oska-fit --format json of the table `data` (bytes): its series, or
    None after a fault. Exit status 3 says that some fit was refused."""
    case.write("in.csv", data)
    r = case.run([fit_tool, "--format", "json"] + list(args) + ["in.csv"])
    if not case.expect(r.status in (0, 3), "oska-fit exit %s: %s" % (r.status, r.stderr[:300])):
        return None
    try:
        return json.loads(r.stdout)
    except ValueError as e:
        case.fail("not JSON: %s" % e)
        return None


def fits_of(series):
    return {f["fit"]: f for f in series["fits"]}


def run_oska(case, deck_name):
    """oska on the deck `deck_name` of the case's folder: (status, report)."""
    r = case.run([oska], stdin=b"%s\r\nREPORT.TXT\r\n" % deck_name.encode())
    return r.status, case.read("REPORT.TXT").decode("latin-1")


def report_runs(report):
    """The runs of a report: for each, e, b, d as printed and the table's
    calculated intensities by duration."""
    runs = []
    for block in report.split("Method Specified = ")[1:]:
        got = {}
        for key in "ebd":
            m = re.search(r"^%s = *(\S+)" % key, block, re.M)
            got[key] = m.group(1) if m else None
        # A value too wide for its field prints as asterisks: None.
        got["table"] = {int(m.group(1)): None if "*" in m.group(2) else float(m.group(2))
                        for m in re.finditer(r"^ +(\d+)\. +(\S+)", block, re.M)}
        runs.append(got)
    return runs


def abort_line(report):
    lines = [l for l in report.replace("\r", "").split("\n") if l.endswith(" - ABORT")]
    return lines[-1].strip() if lines else None


def fixture_points():
    """The points of every RAIN run of the deck fixtures whose fields are
    plain decimals: (name, [(duration text, intensity text)])."""
    plain = re.compile(r"^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$")
    decks = os.path.join(source_dir, "tests", "decks")
    out = []
    for name in sorted(os.listdir(decks)):
        path = os.path.join(decks, name, "deck")
        if not os.path.isfile(path):
            continue
        cards = harness.read_file(path).decode("latin-1").split("\r\n")
        rain, points, run = False, [], 0
        for card in cards:
            if card.startswith("END"):
                break
            if card.startswith("RAIN"):
                rain = True
            elif card.startswith("EBD"):
                rain = False
            elif card.startswith("T=") and card[10:12] == "I=":
                t, i = card[2:10].strip(), card[12:20].strip()
                points.append((t, i) if plain.match(t) and plain.match(i) else None)
            elif card.startswith("RUN"):
                run += 1
                if rain and points and None not in points:
                    out.append(("%s-%d" % (name, run), points))
                points = []
    return out


def random_sets(seed, count):
    """Point sets of every kind the program meets: standard durations with
    others, in order or not, scattered, some refused."""
    rng = random.Random(seed)
    sets = []
    for k in range(count):
        e, b, d = rng.uniform(0.4, 1.1), rng.uniform(5, 200), rng.uniform(0, 40)
        durations = list(STANDARD) + rng.sample(range(1, 61), rng.randint(0, 10))
        kind = k % 10
        if kind == 0:
            durations.remove(rng.choice(STANDARD))     # refused: a standard duration missing
        if kind == 1:
            durations += [120]                         # refused: a duration above 60
        if kind in (2, 3):
            rng.shuffle(durations)                     # out of order
        else:
            durations.sort()
        scatter = 0.3 if kind == 4 else 0.03
        points = []
        for t in durations:
            i = b / (t + d) ** e * math.exp(rng.gauss(0, scatter))
            points.append(("%d" % t, "%.3f" % i))
        if kind == 5:
            points[rng.randrange(len(points))] = (points[0][0], "0")   # refused: intensity 0
        sets.append(("random-%d" % k, points[:22]))
    return sets


def rain_deck(points):
    """A deck of one RAIN run of `points` (cell texts), as oska reads it."""
    cards = ["RAIN"] + ["T=%-8sI=%s" % p for p in points] + ["RUN", "END"]
    return ("\r\n".join(cards) + "\r\n").encode()


def program_fit_is_oska(case, sets):
    """Every set through oska-fit --deck, the deck through oska: the same
    e, b, d for each series the program fits, the same refusal text for
    each it refuses (on a deck of that series alone)."""
    rows = [(name, t, i) for name, points in sets for t, i in points]
    got = fit_json(case, table(rows), "--deck", "FIT.DAT")
    if got is None:
        return
    case.expect(len(got) == len(sets), "%d series for %d sets" % (len(got), len(sets)))
    status, report = run_oska(case, "FIT.DAT")
    case.expect(status == 0, "oska on the deck: exit %s" % status)
    runs = report_runs(report)
    fitted = [s for s in got if fits_of(s)["program"]["refusal"] is None]
    case.expect(len(runs) == len(fitted), "%d runs in the report for %d series fitted"
                % (len(runs), len(fitted)))
    for s, run in zip(fitted, runs):
        p = fits_of(s)["program"]
        want = {"e": "%.3f" % p["e"], "b": "%.1f" % p["b"], "d": "%.1f" % p["d"]}
        for key in "ebd":
            # A value wider than the report's field of 8 prints as asterisks.
            same = run[key] == want[key] or ("*" in run[key] and len(want[key]) > 8)
            case.expect(same, "%s: oska's %s is %s, oska-fit's %s" % (s["series"], key, run[key], want[key]))
    by_name = dict(sets)
    refused = [s for s in got if fits_of(s)["program"]["refusal"] is not None]
    for s in refused:
        case.write("ONE.DAT", rain_deck(by_name[s["series"]]))
        status, report = run_oska(case, "ONE.DAT")
        p = fits_of(s)["program"]
        case.expect(status == 1 and abort_line(report) == p["program_text"],
                    "%s: oska says %r (exit %s), oska-fit %r" %
                    (s["series"], abort_line(report), status, p["program_text"]))
        case.expect(p["refusal"], "%s: refused without a reason" % s["series"])
    case.note("%d series fitted alike, %d refused alike" % (len(fitted), len(refused)))


def ebd_deck_prints_lsq(case, sets, *args):
    """--ebd then oska: each report prints the least-squares equation as
    rounded, and its table is to the report's two decimals the equation the
    report prints (by default the deck holds e, b and d as printed) or, with
    --ebd-digits full, the fitted equation (the fields hold e, b and d to
    about seven digits). Every coefficient field holds a number."""
    rows = [(name, t, i) for name, points in sets for t, i in points]
    got = fit_json(case, table(rows), "--ebd", "EBD.DAT", *args)
    if got is None:
        return
    deck = case.read("EBD.DAT").decode("latin-1")
    for card in re.findall(r"^[EBD]=.*$", deck, re.M):
        case.expect(re.match(r"^[EBD]=\S+\r?$", card) and math.isfinite(float(card[2:10].strip())),
                    "a coefficient card without a number: %r" % card)
    status, report = run_oska(case, "EBD.DAT")
    case.expect(status == 0, "oska on the EBD deck: exit %s" % status)
    runs = report_runs(report)
    name = "least_squares_log" if "--in-log" in args else "least_squares"
    full = "full" in args
    fitted = [fits_of(s)[name] for s in got if fits_of(s)[name]["refusal"] is None]
    case.expect(len(runs) == len(fitted), "%d runs for %d fits" % (len(runs), len(fitted)))
    for f, run in zip(fitted, runs):
        for key, places in (("e", 3), ("b", 1), ("d", 1)):
            if "*" not in run[key]:
                case.expect(float(run[key]) == round(f["rounded_" + key], places),
                            "printed %s %s, least squares as printed %s" % (key, run[key], f["rounded_" + key]))
        case.expect(len(run["table"]) == 60, "a table of %d rows" % len(run["table"]))
        e, b, d = (f[k] for k in "ebd") if full else (f["rounded_" + k] for k in "ebd")
        for t, shown in run["table"].items():
            if shown is None:
                continue
            exact = b / (t + d) ** e
            case.expect(abs(shown - exact) <= 0.005 + 1e-6 * exact,
                        "%d minutes: the report shows %s, the equation gives %.6f" % (t, shown, exact))


def ebd_deck_carries_points(case):
    """The EBD deck holds each series' points as point cards, so that the
    report and oska-plot compare the equation with the data; points the
    program would refuse in a run (a duration above 60) are left out with a
    comment card, and the run is still made."""
    long_one = EDGE + [("120", "1.2")]
    rows = [("a", t, i) for t, i in EDGE] + [("b", t, i) for t, i in long_one]
    got = fit_json(case, table(rows), "--ebd", "EBD.DAT")
    if got is None:
        return
    deck = case.read("EBD.DAT")
    points = b"T=5       I=6\r\nT=10      I=5\r\nT=15      I=4.3\r\nT=30      I=3\r\nT=60      I=2\r\n"
    want_a = b"$ series a: least squares of I\r\nEBD\r\n"
    case.expect(deck.startswith(want_a) and points + b"RUN\r\n$ series b" in deck,
                "series a's run does not hold its points:\n%s" % deck.decode("latin-1"))
    case.expect(b"$ points left out, which the program would refuse: duration 120 is above 60\r\nRUN\r\n"
                in deck, "series b's points:\n%s" % deck.decode("latin-1"))
    status, _ = run_oska(case, "EBD.DAT")
    case.expect(status == 0, "oska on the EBD deck: exit %s" % status)
    r = case.run([plot_tool, "--summary-csv", "S.csv", "REPORT.TXT"])
    case.expect_status(r, 0)
    summary = list(csv.DictReader(io.StringIO(case.read("S.csv").decode())))
    case.expect([row["points"] for row in summary] == ["5", "0"], "points compared: %s" % summary)
    case.expect(b"EBD run with no points to compare" in r.stdout and r.stdout.count(b"no points") == 1,
                "oska-plot's summary:\n%s" % r.stdout.decode())


def near_flat_sets(seed, count):
    """Tables whose intensities need more digits than 8 columns hold: near
    flat, about 100,000 to 200,000 in/hr, to two decimals, so that a deck's
    rounding can turn the program's fit (falling to rising, a refusal to a
    fit); with ordinary sets among them."""
    rng = random.Random(seed)
    sets = []
    for k in range(count):
        base, slope = rng.uniform(1e5, 2e5), rng.uniform(-0.0001, 0.002)
        sets.append(("flat-%d" % k, [("%d" % t, "%.2f" % (base * (1 + slope * t / 60 + rng.gauss(0, 1e-4))))
                                     for t in STANDARD]))
    return sets + random_sets(seed, count // 4)


def deck_runs_are_oska(case, sets):
    """Every run that --deck writes is made by oska, with the fit oska-fit
    printed for the values the deck holds; every series it does not fit is
    left out as comments, and oska reads the whole deck."""
    rows = [(name, t, i) for name, points in sets for t, i in points]
    got = fit_json(case, table(rows), "--deck", "FIT.DAT")
    if got is None:
        return
    status, report = run_oska(case, "FIT.DAT")
    case.expect(status == 0 and abort_line(report) is None,
                "oska on the deck: exit %s, %r" % (status, abort_line(report)))
    runs = report_runs(report)
    fitted = [s for s in got if fits_of(s)["program"]["refusal"] is None]
    case.expect(len(runs) == len(fitted), "%d runs in the report for %d series fitted" % (len(runs), len(fitted)))
    for s, run in zip(fitted, runs):
        p = fits_of(s)["program"]
        want = {"e": "%.3f" % p["e"], "b": "%.1f" % p["b"], "d": "%.1f" % p["d"]}
        for key in "ebd":
            case.expect(run[key] == want[key], "%s: oska's %s is %s, oska-fit's %s" % (s["series"], key, run[key], want[key]))
    deck = case.read("FIT.DAT").decode("latin-1")
    for s in got:
        if fits_of(s)["program"]["refusal"] is not None:
            case.expect("$ series %s\r\n$ left out: " % s["series"] in deck, "%s is not left out" % s["series"])
    held = sum(1 for s in got if any("both fits are of" in n for n in s["notes"]))
    case.note("%d runs made as oska-fit printed them, %d series of values the deck changed" % (len(runs), held))


# A b beyond single precision: the field would read back as an infinity.
HUGE_B = [("5", "3e38"), ("10", "2.5e38"), ("15", "2e38"), ("30", "1.5e38"), ("60", "1e38")]


def ebd_never_writes_what_no_field_holds(case, digits):
    """A least-squares coefficient beyond what a card's field holds leaves
    that series' EBD run out as comment cards saying why, with a note; the
    runs after it are made, and oska reads the deck to its end."""
    rows = [("huge", t, i) for t, i in HUGE_B] + [("plain", t, i) for t, i in EDGE]
    case.write("in.csv", table(rows))
    r = case.run([fit_tool, "--ebd", "EBD.DAT"] + digits + ["in.csv"])
    case.expect(r.status in (0, 3), "exit %s: %r" % (r.status, r.stderr))
    out = r.stdout.decode()
    case.expect(re.search(r"note \(least squares\): the EBD deck leaves this series out: b = 1\.\d+e\+39 "
                          r"is beyond what a field holds \(single precision\)", out), "no note:\n%s" % out)
    deck = case.read("EBD.DAT").decode("latin-1")
    case.expect(re.match(r"\$ series huge: least squares of I\r\n\$ left out: b = 1\.\d+e\+39 is beyond what "
                         r"a field holds \(single precision\)\r\n\$ series plain: least squares of I\r\nEBD\r\n", deck),
                "the deck:\n%s" % deck)
    case.expect(not re.search(r"^[EBD]= *\r$", deck, re.M), "an empty field:\n%s" % deck)
    status, report = run_oska(case, "EBD.DAT")
    runs = report_runs(report)
    case.expect(status == 0 and len(runs) == 1 and runs[0]["b"] != "0.0", "oska: exit %s, %s" % (status, runs))


SAME_FILE = [
    # name, the two names, what is there before (folders, links, files)
    ("dot-slash", ["q.dat", "./q.dat"], []),
    ("doubled-slashes-and-dots", ["sub/q.dat", "sub//./q.dat"], ["sub/"]),
    ("up-and-back", ["q.dat", "sub/../q.dat"], ["sub/"]),
    ("through-a-link-to-the-folder", ["sub/q.dat", "here/q.dat"], ["sub/", "here->sub"]),
    ("existing-file", ["q.dat", "./q.dat"], ["q.dat"]),
    ("folder-not-there", ["nowhere/q.dat", "nowhere/./q.dat"], []),
]


def one_name_one_file(case, names, before):
    """--deck and --ebd naming one file through any spelling or link, the
    file there or not: exit 2, a message, nothing written, every file left
    as it was."""
    case.write("in.csv", harness.read_file(SAMPLE))
    for thing in before:
        if thing.endswith("/"):
            os.mkdir(case.path(thing))
        elif "->" in thing:
            link, target = thing.split("->")
            os.symlink(target, case.path(link))
        else:
            case.write(thing, b"keep me\r\n")
    for path in [os.path.join(root, n) for root, dirs, files in os.walk(case.dir) for n in files]:
        case.keep(os.path.relpath(path, case.dir))
    listing = sorted(os.path.relpath(os.path.join(root, n), case.dir)
                     for root, dirs, files in os.walk(case.dir) for n in files + dirs)
    for deck, ebd in (names, names[::-1]):
        r = case.run([fit_tool, "--deck", deck, "--ebd", ebd, "in.csv"])
        case.expect_status(r, 2)
        case.expect(r.stderr == b"oska-fit: --deck and --ebd name the same file\nTry 'oska-fit --help'.\n",
                    "stderr %r" % r.stderr)
        case.expect(r.stdout == b"", "standard output: %r" % r.stdout[:80])
        now = sorted(os.path.relpath(os.path.join(root, n), case.dir)
                     for root, dirs, files in os.walk(case.dir) for n in files + dirs)
        case.expect(now == listing, "files now %s, before %s" % (now, listing))


UTF8 = [
    # name, the series name's bytes, what JSON gives
    ("not-a-start", b"a\xff\x80\x80", "a\ufffd\ufffd\ufffd"),
    ("overlong", b"\xe0\x80\xaf", "\ufffd\ufffd\ufffd"),
    ("surrogate", b"\xed\xa0\x80", "\ufffd\ufffd\ufffd"),
    ("above-10ffff", b"\xf4\x90\x80\x80", "\ufffd\ufffd\ufffd\ufffd"),
    ("cut-short", b"z\xe2\x82", "z\ufffd"),
    ("latin-1", b"Z\xfcrich", "Z\ufffdrich"),
]


def json_is_utf8(case, raw, want):
    """JSON is valid UTF-8 whatever bytes a series name holds: each
    ill-formed sequence becomes U+FFFD, and the table's note names the
    series changed, in bytes; a well-formed name passes unchanged and gets
    no note."""
    rows = [(raw, t.encode(), i.encode()) for t, i in EDGE] + [("Z\u00fcrich".encode(), t.encode(), i.encode())
                                                               for t, i in EDGE]
    data = b"series,duration,intensity\r\n" + b"".join(b",".join(r) + b"\r\n" for r in rows)
    case.write("in.csv", data)
    r = case.run([fit_tool, "--format", "json", "in.csv"])
    case.expect(r.status in (0, 3), "exit %s: %r" % (r.status, r.stderr))
    try:
        got = json.loads(r.stdout.decode("utf-8"))  # strict: fails on any ill-formed byte
    except ValueError as e:
        case.fail("not JSON in UTF-8: %s" % e)
        return
    case.expect([s["series"] for s in got] == [want, "Z\u00fcrich"], "series %r" % [s["series"] for s in got])
    shown = "".join(chr(c) if 32 <= c < 127 and c != 92 else "\\x%02X" % c for c in raw)
    note = 'the series name "%s" is not UTF-8: JSON gives it with U+FFFD' % shown
    case.expect(any(note in n for n in got[0]["notes"]), "JSON notes %s" % got[0]["notes"])
    case.expect(not any("UTF-8" in n for n in got[1]["notes"]), "a note for a good name: %s" % got[1]["notes"])
    r = case.run([fit_tool, "in.csv"])
    case.expect(("  note: " + note).encode() in r.stdout, "the table does not say which name:\n%s"
                % r.stdout.decode("latin-1"))


CSV_GUARD = [
    # name, the series name, its cell in oska-fit's CSV
    ("formula", "=HYPERLINK(\"x\")", "'=HYPERLINK(\"x\")"),
    ("plus", "+1+2", "'+1+2"),
    ("minus", "-3", "'-3"),
    ("at", "@SUM(A1)", "'@SUM(A1)"),
    ("escape-bytes", "a\x1b[31mred", "a?[31mred"),
    ("plain", "north 2", "north 2"),
]


def csv_guards_text(case, name, cell):
    """A series name that a spreadsheet would take for a formula is kept as
    text by a leading apostrophe in --format csv, and control bytes show as
    '?', as in oska-plot's summary CSV; the fits are unchanged."""
    quoted = '"%s"' % name.replace('"', '""')
    data = ("series,duration,intensity\r\n" + "".join("%s,%s,%s\r\n" % (quoted, t, i) for t, i in EDGE)).encode()
    case.write("in.csv", data)
    r = case.run([fit_tool, "--format", "csv", "in.csv"])
    case.expect(r.status in (0, 3), "exit %s: %r" % (r.status, r.stderr))
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    case.expect([row["series"] for row in rows] == [cell, cell], "series cells %r" % [row["series"] for row in rows])
    case.expect(all(c >= 32 or c in (10, 13) for c in r.stdout), "a control byte in the CSV")
    case.expect(rows and rows[0]["e"] == "0.563", "the program's e: %r" % (rows[0]["e"] if rows else None))


def sample(case):
    r = case.run([fit_tool, SAMPLE])
    case.expect_status(r, 0)
    case.expect_no_stderr(r)
    case.expect_bytes("table", r.stdout, harness.read_file(os.path.join(here, "OSKA.txt")))
    # The README shows the same.
    readme = harness.read_file(os.path.join(source_dir, "README.md"))
    case.expect(r.stdout in readme, "the README does not show the sample's output")


# A table of mixed series: twenty points, seventy, five, a duration 0, durations
# past the hour (a band to 123 minutes), points out of order and repeated,
# d at the lower end of its search, wide scatter, two durations, flat.
EVERY_DIGIT = [  # (case, options, the output it gives)
    ("json", ["--format", "json"], "every-digit.json"),
    ("csv-in-log-mm", ["--format", "csv", "--in-log", "--units", "mm"], "every-digit-log-mm.csv"),
    ("table", [], "every-digit.txt"),
]


def every_digit(case, options, want):
    """oska-fit's output of the mixed table, byte for byte: every digit of
    every figure, error and band value (CSV and JSON give the shortest text
    that reads back as the double, so a change in its last bit shows), every
    note and refusal."""
    case.write("every-digit.csv", harness.read_file(os.path.join(here, "every-digit.csv")))
    for jobs in ("1", "3"):
        r = case.run([fit_tool, "--jobs", jobs] + options + ["every-digit.csv"])
        case.expect_status(r, 3)
        case.expect_no_stderr(r)
        case.expect_bytes("%s (--jobs %s)" % (want, jobs), r.stdout, harness.read_file(os.path.join(here, want)))


WIDE = [  # figures wider than their columns
    [("5", "6.123456789"), ("10", "5.00000001"), ("15", "4.3"), ("30", "0.000001234567"),
     ("60", "123456789")],
    [("5", "6.0"), ("10", "5.0"), ("15", "4.3"), ("30", "3.0"), ("60", "2.0"),
     ("45", "0.0000123456789")],
]


def wide_figures_stay_apart(case, sets):
    """A figure too wide for its column of the table still stands apart
    from its neighbours: every cell of the fit and point rows reads back as
    a number (or '-', '%', 'to')."""
    rows = []
    for points in sets:
        case.write("in.csv", table(points, ("duration", "intensity")))
        r = case.run([fit_tool, "--units", "mm", "in.csv"])
        case.expect(r.status in (0, 3), "exit %s: %r" % (r.status, r.stderr))
        rows += r.stdout.decode().splitlines()[2:]
    for line in rows:
        cells = line.split()
        if not cells or cells[0] in ("note", "minutes") or "refused:" in cells:
            continue
        while cells and not re.match(r"^[-+.0-9]", cells[0]):
            cells.pop(0)  # the fit's name
        for c in cells:
            if c in ("-", "%", "to"):
                continue
            try:
                float(c)
            except ValueError:
                case.fail("cells run together in %r: %r" % (line, c))


def readme_three_lines(case):
    """The README's three lines from a CSV to OSKA's reports, run as
    printed (from a copy of the source's layout): the reports print the
    program's fit and the least-squares fit as printed."""
    readme = harness.read_file(os.path.join(source_dir, "README.md")).decode()
    block = re.search(r"in three lines[^\n]*\n(?:[^\n]+\n)*\n((?:    \S[^\n]*\n)+)", readme)
    if not case.expect(block is not None, "no three lines in the README"):
        return
    lines = [l.strip() for l in block.group(1).splitlines()]
    case.expect(len(lines) == 3, "not three lines: %r" % lines)
    os.makedirs(case.path("tests", "fit"))
    case.write(os.path.join("tests", "fit", "OSKA.csv"), harness.read_file(SAMPLE))
    tools = {"./build/oska-fit": fit_tool, "./build/oska": oska}
    for line in lines:
        argv = line.split("#")[0].split()
        if not case.expect(argv and argv[0] in tools, "not a command of the build: %r" % line):
            return
        r = case.run([tools[argv[0]]] + argv[1:])
        case.expect_status(r, 0)
    got = fit_json(case, harness.read_file(SAMPLE))
    if got is None:
        return
    f = fits_of(got[0])
    for report, fit, key in (("rain.txt", "program", ""), ("lsq.txt", "least_squares", "rounded_")):
        runs = report_runs(case.read(report).decode("latin-1"))
        want = tuple(f[fit][key + c] for c in "ebd")
        got = tuple(float(runs[0][c]) for c in "ebd") if len(runs) == 1 else None
        case.expect(got == want, "%s: %r, want %r" % (report, got, want))


def formats_agree(case):
    """CSV and JSON carry the same records under the same names."""
    got = fit_json(case, harness.read_file(SAMPLE), "--units", "mm")
    r = case.run([fit_tool, "--format", "csv", "--units", "mm", "in.csv"])
    case.expect_status(r, 0)
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    if got is None or not case.expect(len(rows) == 2, "%d CSV rows" % len(rows)):
        return
    for row, fit in zip(rows, got[0]["fits"]):
        case.expect(set(row) == set(fit) | {"series"}, "CSV columns %s, JSON keys %s"
                    % (sorted(row), sorted(fit)))
        for key in ("e", "b", "d", "b_mm", "max_abs_pct", "rounded_rms_pct"):
            if fit[key] is not None:
                case.expect(float(row[key]) == fit[key], "%s: CSV %s, JSON %s" % (key, row[key], fit[key]))
        if fit["b"] is not None:
            case.expect(abs(fit["b_mm"] - 25.4 * fit["b"]) <= 1e-7 * fit["b_mm"], "b_mm is not 25.4 b")


def missing_lists_are_empty(case):
    """A list of figures none of which exists (the differences and band of
    a refused fit, the band of the program's fit) is an empty CSV field, as
    JSON's is null or nulls, never a row of nan; a list that exists is
    JSON's, value for value."""
    rows = [("span", t, i) for t, i in PERIODS["span"]] + [("2-year", t, i) for t, i in PERIODS["2-year"]]
    got = fit_json(case, table(rows))
    r = case.run([fit_tool, "--format", "csv", "in.csv"])
    case.expect_status(r, 3)
    records = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    fits = [fit for series in got or [] for fit in series["fits"]]
    if not case.expect(len(records) == len(fits) == 4, "%d CSV rows, %d fits" % (len(records), len(fits))):
        return
    for row, fit in zip(records, fits):
        for key in ("differences_pct", "band_lo", "band_hi"):
            values = fit[key] or []
            if all(v is None for v in values):
                want = ""
            else:
                want = " ".join("nan" if v is None else repr(float(v)) for v in values)
            case.expect(row[key] == want or [float(x) for x in row[key].split()] == [float(x) for x in want.split()],
                        "%s %s: CSV %r, JSON %r" % (row["series"], row["fit"], row[key][:80], values[:5]))


def worst_under_prediction(case):
    """The worst under-prediction, the most negative difference (the
    equation furthest below a point), is its own figure beside the largest
    difference: worst_under_pct (and rounded_worst_under_pct, at the
    coefficients as printed) in JSON and CSV, "worst under" in the table."""
    got = fit_json(case, harness.read_file(SAMPLE))
    if got is None:
        return
    r = case.run([fit_tool, "--format", "csv", "in.csv"])
    rows = {row["fit"]: row for row in csv.DictReader(io.StringIO(r.stdout.decode()))}
    for name, fit in fits_of(got[0]).items():
        worst = fit.get("worst_under_pct")
        case.expect(worst is not None and worst == min(fit["differences_pct"]) and worst < 0,
                    "%s: worst_under_pct %r, differences %s" % (name, worst, fit["differences_pct"]))
        case.expect("rounded_worst_under_pct" in fit, "%s: no rounded_worst_under_pct" % name)
        cell = rows.get(name, {}).get("worst_under_pct") or "nan"
        case.expect(float(cell) == worst,
                    "%s: CSV %r, JSON %r" % (name, rows.get(name, {}).get("worst_under_pct"), worst))
    table = case.run([fit_tool, "in.csv"]).stdout.decode()
    case.expect("max |diff|  worst under       RMS\n" in table and
                "  program                0.563       21.4       3.8      4.84 %      -4.59 %    3.54 %\n" in table,
                "table:\n%s" % table)


def units_scale_b(case):
    """The same points in mm/hr: least squares' e and d stay, b scales."""
    pts = [(t, 60 / (t + 8) ** 0.7 * (1 + 0.02 * math.sin(t))) for t in (5, 10, 15, 20, 30, 45, 60)]
    inch = fit_json(case, table([("s", t, "%.6g" % i) for t, i in pts]))
    mm = fit_json(case, table([("s", t, "%.6g" % (i * 25.4)) for t, i in pts]), "--units", "mm")
    if inch is None or mm is None:
        return
    a, b = fits_of(inch[0])["least_squares"], fits_of(mm[0])["least_squares"]
    for key in ("e", "d"):
        case.expect(abs(a[key] - b[key]) <= 1e-5 * abs(a[key]), "%s: %s in, %s mm" % (key, a[key], b[key]))
    case.expect(abs(b["b_mm"] - 25.4 * a["b"]) <= 1e-5 * b["b_mm"], "b_mm %s for b %s" % (b["b_mm"], a["b"]))


def scipy_agrees(case):
    """The default fit gives the coefficients that scipy's curve_fit of the
    same form gives, to 5 significant figures, and the same standard
    errors."""
    python = os.environ.get("OSKA_SCIPY_PYTHON", "/usr/bin/python3")
    probe = subprocess.run([python, "-c", "import scipy.optimize"], capture_output=True) \
        if os.path.exists(python) else None
    if probe is None or probe.returncode != 0:
        case.skip("no scipy in %s (Debian: python3-scipy)" % python)
    rng = random.Random(20)
    sets = [("sample", [(t, i) for t, i in [("5", "6.0"), ("10", "5.0"), ("15", "4.3"),
                                            ("30", "3.0"), ("60", "2.0")]])]
    exact = [(t, "%.2f" % (40 / (t + 8) ** 0.8)) for t in (5, 10, 15, 30, 58, 59, 60)]
    sets.append(("rounded-curve", exact))
    for k in range(6):
        ts = (5, 10, 15, 20, 30, 40, 45, 50, 60)
        sets.append(("scatter-%d" % k, [(t, "%.4f" % (60 / (t + 8) ** 0.7 * math.exp(rng.gauss(0, 0.02))))
                                         for t in ts]))
    rows = [(name, t, i) for name, points in sets for t, i in points]
    got = fit_json(case, table(rows))
    if got is None:
        return
    # curve_fit as a user calls it: its own start (1, 1, 1), its own limits.
    script = (
        "import json, sys\n"
        "import numpy as np\n"
        "from scipy.optimize import curve_fit\n"
        "out = []\n"
        "for t, i in json.load(sys.stdin):\n"
        "    p, c = curve_fit(lambda t, e, b, d: b / (t + d) ** e, np.array(t, float),\n"
        "                     np.array(i, float), maxfev=20000)\n"
        "    out.append([list(p), list(np.sqrt(np.diag(c)))])\n"
        "print(json.dumps(out))\n")
    work = [[s["points"]["duration"], s["points"]["intensity"]] for s in got]
    r = subprocess.run([python, "-c", script], input=json.dumps(work).encode(), capture_output=True)
    if not case.expect(r.returncode == 0, "scipy: %s" % r.stderr.decode()[-300:]):
        return
    for s, (p, se) in zip(got, json.loads(r.stdout)):
        f = fits_of(s)["least_squares"]
        # The standard errors too, to three figures (scipy's from its own
        # Jacobian at its own answer).
        for key, want in zip("ebd", se):
            case.expect(abs(f["se_" + key] - want) <= 1e-3 * want,
                        "%s: se_%s = %.5g, scipy %.5g" % (s["series"], key, f["se_" + key], want))
        for key, want in zip("ebd", p):
            # Half a unit of the fifth significant figure.
            unit = 10 ** (math.floor(math.log10(abs(want))) - 4)
            case.expect(abs(f[key] - want) <= unit / 2,
                        "%s: %s = %.7g, scipy %.7g" % (s["series"], key, f[key], want))


# ---- notes ----

EDGE = [("5", "6.0"), ("10", "5.0"), ("15", "4.3"), ("30", "3.0"), ("60", "2.0")]


def rounded_curve(e, b, d, ts, places=2):
    return [(str(t), "%.*f" % (places, b / (t + d) ** e)) for t in ts]


NOTES = [
    # name, the points, the fit whose notes hold it (None: the series'), a piece of the note
    ("program-d-at-edge", rounded_curve(0.8, 40, 8, (5, 10, 15, 30, 58, 59, 60)), "program",
     "is at an end of the program's search of d"),
    ("program-twice-as-far", rounded_curve(0.8, 40, 8, (5, 10, 15, 30, 58, 59, 60)), "program",
     "is more than twice that of least squares"),
    ("cap-pair", EDGE + [("59", "100.0")], "program",
     "the points at 60 and 59 minutes (2 and 100 in/hr) give a b 999999 or more"),
    ("unsorted", [("5", "6.0"), ("30", "3.0"), ("10", "5.0"), ("60", "2.0"), ("15", "4.3")], "program",
     "points not in duration order"),
    ("lsq-d-at-lower-edge", rounded_curve(0.7, 30, -3, (5, 10, 15, 30, 60), 4), "least_squares",
     "d is at the lower end of its search"),
    ("outside-the-table", EDGE + [("0", "9.0"), ("90", "1.0")], None,
     "durations outside the report's table of 1 to 60 minutes: 0, 90"),
    ("lsq-poor-fit", [(str(t), "%.3f" % (60 / (t + 10) ** 0.8 if t <= 60 else 60 / 70 ** 0.8 * (60 / t) ** 0.45))
                      for t in (5, 10, 15, 20, 30, 45, 60, 90, 120, 180, 240, 360, 480, 600, 720, 1080, 1440)],
     "least_squares", "no single curve of this form fits these durations well"),
    ("lsq-not-determined", [("5", "3.0"), ("10", "2.98"), ("15", "3.01"), ("30", "2.97"), ("60", "2.99")],
     "least_squares", "the coefficients are not determined by these points, and no band is given"),
    ("lsq-band-conditional", rounded_curve(0.7, 30, -3, (5, 10, 15, 30, 60), 4), "least_squares",
     "the band holds d at 0, the end of its search: it leaves out the uncertainty of d"),
    ("lsq-scatter-grows", [(str(t), "%.3f" % (100 / (t + 5) ** 0.9 * (1.03 if k % 2 else 0.97)))
                           for k, t in enumerate(range(3, 61, 3))],
     "least_squares", "the scatter of the points grows with their intensity"),
]


def notes_of(series, where):
    return series["notes"] if where is None else fits_of(series)[where]["notes"]


def note_appears(case, points, where, piece):
    got = fit_json(case, table([("s", t, i) for t, i in points]))
    sample = fit_json(case, harness.read_file(SAMPLE))
    if got is None or sample is None:
        return
    case.expect(any(piece in n for n in notes_of(got[0], where)),
                "no note with %r: %s" % (piece, notes_of(got[0], where)))
    # The sample's program fit is more than three times as far from its
    # points as least squares: that note is true of it, and stays.
    if "more than twice" not in piece:
        case.expect(not any(piece in n for n in notes_of(sample[0], where)),
                    "the sample's points get the note %r" % piece)


def long_note(case):
    """A note longer than the pieces the output is gathered in (400
    durations past the hour, some 2,000 bytes) is written whole, in CSV and
    in JSON."""
    points = rounded_curve(0.8, 40, 8, range(61, 461))
    want = ("durations outside the report's table of 1 to 60 minutes: " +
            ", ".join(str(t) for t in range(61, 461)))
    got = fit_json(case, table([("s", t, i) for t, i in points]))
    if got is not None:
        case.expect(got[0]["notes"] == [want], "JSON: %r" % [n[:80] for n in got[0]["notes"]])
    r = case.run([fit_tool, "--format", "csv", "--columns", "fit,notes", "in.csv"])
    case.expect(r.status in (0, 3), "exit %s" % r.status)
    rows = list(csv.DictReader(io.StringIO(r.stdout.decode())))
    case.expect(len(rows) == 2 and all(row["notes"].endswith(want) for row in rows),
                "CSV: %r" % [row["notes"][:80] for row in rows])


def deck_field_note(case):
    """A value no 8 columns hold gets a note, and the deck holds the closest."""
    points = EDGE[:4] + [("60", "1.23456789")]
    got = fit_json(case, table([("s", t, i) for t, i in points]), "--deck", "D.DAT")
    if got is None:
        return
    notes = fits_of(got[0])["program"]["notes"]
    case.expect(any("intensity 1.2345679 at 60 minutes as 1.234568, the closest value 8 columns hold"
                    in n for n in notes), "no note of the field: %s" % notes)
    case.expect(b"T=60      I=1.234568\r\n" in case.read("D.DAT"), "the deck does not hold 1.234568")


# ---- bad input ----

BAD = [
    # name, the table, the line named, a piece of the message
    ("missing-column", b"duration,series\r\n5,a\r\n", 1, "no column named intensity or depth"),
    ("missing-duration", b"intensity\r\n5\r\n", 1, "no column named duration"),
    ("short-row", b"duration,intensity\r\n5,6\r\n10\r\n", 3, "1 field where the header has 2"),
    ("text-in-a-number", b"duration,intensity\r\n5,6\r\n10,5 in\r\n", 3, "intensity \"5 in\": not a number"),
    ("decimal-comma", b"duration;intensity\r\n5;6,5\r\n", 2, "write a decimal point"),
    ("negative-duration", b"duration,intensity\r\n5,6\r\n-10,5\r\n", 3, "duration \"-10\": negative"),
    ("empty-series", b"series,duration,intensity\r\na,5,6\r\n,10,5\r\n", 3, "series: empty"),
    ("empty-number", b"duration,intensity\r\n5,\r\n", 2, "intensity \"\": empty"),
    ("lone-quote", b"duration,intensity\r\n5,6\"\r\n", 2, "a quote inside a field"),
    ("open-quote", b"duration,intensity\r\n5,\"6\r\n10,5\r\n", 2, "a quoted field is not closed"),
    ("nul-byte", b"duration,intensity\r\n5,6\r\n10,5\x00\r\n", 3, "a NUL byte"),
    ("cr-alone", b"duration,intensity\r\n5,6\r10,5\r\n", 2, "a CR not followed by LF"),
    ("no-rows", b"duration,intensity\r\n", 2, "no rows of points"),
    ("empty-file", b"", 1, "no header row"),
    ("depth-at-zero", b"duration,depth\r\n0,1\r\n", 2, "a depth at duration 0"),
    ("series-comes-back", b"series,duration,intensity\r\na,5,6\r\nb,5,6\r\na,10,5\r\n", 4,
     "comes back after other series"),
    ("overflow", b"duration,intensity\r\n5,1e39\r\n", 2, "beyond single precision"),
]


def bad_input(case, data, line, piece):
    case.write("in.csv", data)
    case.keep("in.csv")
    r = case.run([fit_tool, "--deck", "D.DAT", "--ebd", "E.DAT", "in.csv"])
    case.expect_status(r, 1)
    err = r.stderr.decode("latin-1")
    case.expect(err.startswith("oska-fit: in.csv:%d:" % line) or
                err.startswith("oska-fit: in.csv:%d " % line),
                "the message does not name line %d: %r" % (line, err))
    case.expect(piece in err, "the message does not say %r: %r" % (piece, err))
    case.expect(sorted(os.listdir(case.dir)) == ["in.csv"],
                "files written: %s" % sorted(os.listdir(case.dir)))


USAGE = [
    ("unknown-option", ["--fast"], "unknown option --fast"),
    ("bad-units", ["--units", "cm"], "--units wants in or mm"),
    ("bad-format", ["--format=xml"], "--format wants table, csv or json"),
    ("bad-d-max", ["--d-max", "0"], "--d-max wants a number of minutes above 0"),
    ("two-tables", ["a.csv", "b.csv"], "one table at a time"),
    ("deck-is-ebd", ["--deck", "X", "--ebd", "X", "in.csv"], "name the same file"),
    ("deck-is-table", ["--deck", "in.csv", "in.csv"], "is the table itself"),
]


def bad_usage(case, args, piece):
    case.write("in.csv", harness.read_file(SAMPLE))
    case.keep("in.csv")
    r = case.run([fit_tool] + args)
    case.expect_status(r, 2)
    case.expect(piece in r.stderr.decode(), "stderr %r does not say %r" % (r.stderr, piece))
    case.expect(r.stdout == b"", "something on standard output")


def help_and_version(case):
    r = case.run([fit_tool, "--help"])
    case.expect_status(r, 0)
    text = r.stdout.decode()
    case.expect(text.startswith("Usage: oska-fit "), "no usage line")
    for word in ("--units", "--in-log", "--d-max", "--format", "--deck", "--ebd", "0 done", "2 bad usage"):
        case.expect(word in text, "help does not mention %s" % word)
    case.expect(max(len(l) for l in text.splitlines()) <= 79, "a help line is wider than 79")
    r = case.run([fit_tool, "--version"])
    case.expect(r.stdout == b"oska-fit 1.00\n", "version %r" % r.stdout)


def never_through_a_link(case):
    """The deck's name a link to another file: the file behind it is left
    alone, the deck is made new and given its name, and no other file is
    left. (A temporary name taken by a link: the unit tests, which know the
    secret key.)"""
    case.write("in.csv", harness.read_file(SAMPLE))
    case.write("target", b"keep me")
    case.keep("target")
    os.symlink("target", case.path("D.DAT"))
    r = case.run([fit_tool, "--deck", "D.DAT", "in.csv"])
    case.expect_status(r, 0)
    case.expect(not os.path.islink(case.path("D.DAT")), "the deck is still the link")
    case.expect(case.read("D.DAT").startswith(b"$ the points from line 2\r\nRAIN\r\n"), "no deck")
    case.expect(case.read("D.DAT").endswith(b"RUN\r\nEND\r\n"), "the deck does not end with END")
    case.expect(sorted(os.listdir(case.dir)) == ["D.DAT", "in.csv", "target"], "files: %s" % os.listdir(case.dir))


def long_deck_names(case):
    """A deck's name as long as a folder's entry can be (245 to 255 bytes)
    is made, its temporary name no longer; one byte more is a name the
    system cannot make, said as such, and nothing is left."""
    case.write("in.csv", harness.read_file(SAMPLE))
    for length in (245, 250, 255, 256):
        name = "d" * (length - 4) + ".dat"
        r = case.run([fit_tool, "--deck", name, "--ebd", "e" * length, "in.csv"])
        left = sorted(n for n in os.listdir(case.dir) if n != "in.csv")
        if length <= 255:
            case.expect_status(r, 0)
            case.expect(left == sorted([name, "e" * length]), "%d: files %s" % (length, [n[:8] for n in left]))
            case.expect(case.read(name).endswith(b"RUN\r\nEND\r\n"), "%d: no whole deck" % length)
            for n in left:
                os.remove(case.path(n))
        else:
            case.expect_status(r, 1)
            case.expect(r.stderr == ("oska-fit: %s: cannot be created\n" % name).encode(),
                        "%d: stderr %r" % (length, r.stderr[:80]))
            case.expect(left == [], "%d: files left: %s" % (length, [n[:8] for n in left]))


def deck_mode(case):
    """A deck is a file like any the user makes: mode 0666 less the umask."""
    case.write("in.csv", harness.read_file(SAMPLE))
    for mask, mode in ((0o022, 0o644), (0o077, 0o600), (0o002, 0o664)):
        r = case.run(["/bin/sh", "-c", 'umask %03o && exec "$0" --deck D.DAT --ebd E.DAT in.csv' % mask,
                      fit_tool])
        case.expect_status(r, 0)
        for name in ("D.DAT", "E.DAT"):
            got = stat.S_IMODE(os.stat(case.path(name)).st_mode)
            case.expect(got == mode, "umask %03o: %s has mode %03o, want %03o" % (mask, name, got, mode))
            os.remove(case.path(name))


def deck_name_cannot_serve(case):
    """A deck named as the file that standard input reads the table from,
    as the file that standard output goes to (itself or through a link:
    renamed onto it, the deck would take the place of the table printed
    there), or as a FIFO: exit 2 before anything is read, every file left
    as it was (renaming the deck onto a FIFO or a device would replace
    it)."""
    sample = harness.read_file(SAMPLE)
    case.write("in.csv", sample)
    os.mkfifo(case.path("PIPE"))
    os.symlink("out.txt", case.path("LINK"))
    on_stdin = "is the table itself (on standard input)"
    on_stdout = "is where standard output goes"
    for args, stdin, stdout, piece in (
            (["--deck", "in.csv"], "in.csv", None, on_stdin),
            (["--ebd", "in.csv", "-"], "in.csv", None, on_stdin),
            (["--deck", "out.txt", "in.csv"], b"", "out.txt", on_stdout),
            (["--ebd", "LINK", "in.csv"], b"", "out.txt", on_stdout),
            (["--deck", "PIPE", "in.csv"], b"", None, "PIPE: not a regular file"),
            (["--ebd", "PIPE", "-"], "in.csv", None, "PIPE: not a regular file")):
        r = case.run([fit_tool] + args, stdin=case.path(stdin) if isinstance(stdin, str) else stdin,
                     stdout=case.path(stdout) if stdout else None)
        case.expect_status(r, 2)
        case.expect(piece in r.stderr.decode(), "%s: stderr %r" % (args, r.stderr))
        case.expect(case.read("in.csv") == sample, "%s: the table was changed" % args)
        case.expect(stat.S_ISFIFO(os.lstat(case.path("PIPE")).st_mode), "%s: the FIFO is gone" % args)
        case.expect(os.path.islink(case.path("LINK")), "%s: the link is gone" % args)
        left = sorted(n for n in os.listdir(case.dir) if n != "out.txt")
        case.expect(left == ["LINK", "PIPE", "in.csv"], "%s: files left: %s" % (args, left))
        if stdout:
            case.expect(case.read("out.txt") == b"", "%s: out.txt: %r" % (args, case.read("out.txt")[:80]))
            os.remove(case.path("out.txt"))


# Standard output and standard error are outputs too: appended to the table
# being read (`>> in.csv`, `2>> in.csv`), named or on standard input, they
# are refused before anything is read (exit 2), the table as it was. That
# standard error is the table is said on standard output.
STREAM_IS_TABLE = [
    # arguments                       stdin     stream  where     line
    (["--format", "csv", "in.csv"],   b"",      1,      "stderr", "standard output is the table itself (in.csv)"),
    (["--deck", "D.DAT", "-"],        "in.csv", 1,      "stderr", "standard output is the table itself (standard input)"),
    (["--format", "json", "in.csv"],  b"",      2,      "stdout", "standard error is the table itself (in.csv)"),
    ([],                              "in.csv", 2,      "stdout", "standard error is the table itself (standard input)"),
]


def stream_is_the_table(case):
    sample = harness.read_file(SAMPLE)
    case.write("in.csv", sample)
    for args, stdin, fd, where, line in STREAM_IS_TABLE:
        appended = os.open(case.path("in.csv"), os.O_WRONLY | os.O_APPEND)
        try:
            r = case.run([fit_tool] + args, stdin=case.path(stdin) if isinstance(stdin, str) else stdin,
                         stdout=appended if fd == 1 else None,
                         setup=(lambda a=appended: os.dup2(a, 2)) if fd == 2 else None)
        finally:
            os.close(appended)
        case.expect_status(r, 2)
        said = r.stderr if where == "stderr" else r.stdout
        case.expect(said.startswith(b"oska-fit: %s\n" % line.encode()), "%s: %s %r" % (args, where, said))
        case.expect(case.read("in.csv") == sample, "%s: the table was changed" % args)
        case.expect(sorted(os.listdir(case.dir)) == ["in.csv"], "%s: files left: %s" % (args, os.listdir(case.dir)))
        case.write("in.csv", sample)


def full_disk(case):
    """A deck that cannot be written whole (a file size limit) is not
    left behind, whole or in part, and the run says so."""
    rows = [("s%d" % k, t, i) for k in range(40) for t, i in EDGE]
    case.write("in.csv", table(rows))
    r = case.run([fit_tool, "--deck", "D.DAT", "in.csv"], fsize=len(table(rows)) + 200)
    case.expect_status(r, 1)
    case.expect(b"cannot be written" in r.stderr, "stderr %r" % r.stderr[:200])
    case.expect(sorted(os.listdir(case.dir)) == ["in.csv"], "files left: %s" % os.listdir(case.dir))


def stopped_by_a_signal(case):
    """Ctrl-C, a hang-up or a termination while the table still comes in:
    the temporary deck is removed and the program ends by the signal."""
    import signal
    for sig in (signal.SIGINT, signal.SIGHUP, signal.SIGTERM):
        p = case.start([fit_tool, "--deck", "D.DAT", "-"])
        p.type(b"duration,intensity\r\n5,6.0\r\n")
        temporary = lambda: [n for n in os.listdir(case.dir) if n.startswith(".")]
        harness.wait_until(temporary)
        case.expect(temporary() != [], "no temporary deck while the table comes in")
        p.signal(sig)
        status = p.wait(harness.PATIENCE).status
        case.expect(status == -sig, "ended with %s after signal %d" % (status, sig))
        case.expect(sorted(os.listdir(case.dir)) == [], "files left: %s" % os.listdir(case.dir))


NOT_FINITE = [
    # name, the points, oska-fit's options: least squares ends at an e, b or d
    # that is not a finite number (the second with today's fit; a fit that
    # finds a finite optimum there must still give every figure finite)
    ("span-of-68-decades", [("5", "1e38"), ("10", "1e30"), ("15", "1e20"), ("30", "1e5"), ("60", "1e-30")], []),
    ("d-max-1e300", [("5", "6.262"), ("10", "5.528"), ("15", "6.244"), ("30", "4.758"), ("60", "2.876")],
     ["--d-max", "1e300"]),
]


def not_finite_is_refused(case, points, options):
    """A least-squares fit whose coefficients or figures are not finite is
    refused with its reason in every format: no null b beside a figure, no
    largest difference of 0 from differences that are not numbers."""
    case.write("in.csv", table([("s", t, i) for t, i in points]))
    outputs = {}
    for fmt in ("json", "csv", "table"):
        r = case.run([fit_tool, "--format", fmt] + options + ["in.csv"])
        case.expect(r.status in (0, 3), "--format %s: exit %s: %s" % (fmt, r.status, r.stderr[:300]))
        outputs[fmt] = r.stdout.decode()
    try:
        series = json.loads(outputs["json"])
    except ValueError as e:
        case.fail("not JSON: %s" % e)
        return
    for record in series[0]["fits"]:
        if record["refusal"] is None:
            for key in ("e", "b", "d", "max_abs_pct", "rms_pct", "rounded_b", "rounded_max_abs_pct"):
                case.expect(isinstance(record[key], (int, float)) and math.isfinite(record[key]),
                            "%s: %s is %r with no refusal" % (record["fit"], key, record[key]))
    lsq = fits_of(series[0])["least_squares"]
    if lsq["refusal"] is None and options:
        return  # fitted, and every figure finite (checked above)
    case.expect(lsq["refusal"] is not None and "not a finite number" in lsq["refusal"],
                "least squares not refused: %r" % lsq["refusal"])
    for key in ("e", "b", "d", "max_abs_pct", "rms_pct", "rounded_e", "rounded_b", "rounded_d",
                "rounded_max_abs_pct", "rounded_rms_pct"):
        case.expect(lsq[key] is None, "refused, yet %s is %r" % (key, lsq[key]))
    case.expect(lsq["band_lo"] is None or all(v is None for v in lsq["band_lo"]), "a band of no fit")
    rows = list(csv.DictReader(io.StringIO(outputs["csv"])))
    lsq_rows = [row for row in rows if row["fit"] == "least_squares"]
    case.expect(len(lsq_rows) == 1 and lsq_rows[0]["refusal"] == lsq["refusal"] and lsq_rows[0]["b"] == "",
                "CSV: %s" % lsq_rows)
    case.expect("  least squares     not fitted: %s\n" % lsq["refusal"] in outputs["table"],
                "table:\n%s" % outputs["table"])
    case.expect(" 0.00 %" not in outputs["table"] and "inf" not in outputs["table"].replace(
                "(inf)", ""), "table:\n%s" % outputs["table"])


def refused_series_left_out(case):
    """A series the program refuses stays out of the deck, as comments, so
    that the runs after it are made."""
    rows = [("a", t, i) for t, i in EDGE[:4]] + [("b", t, i) for t, i in EDGE]
    got = fit_json(case, table(rows), "--deck", "D.DAT")
    if got is None:
        return
    deck = case.read("D.DAT")
    case.expect(b"$ series a\r\n$ left out: the program refuses these points (no 60-minute point)\r\n"
                in deck, "series a is not left out as comments")
    status, report = run_oska(case, "D.DAT")
    case.expect(status == 0 and len(report_runs(report)) == 1, "oska: exit %s" % status)


# Three return periods of one station; a series named here with "!" has no
# 15-minute point, which the program refuses.
PERIODS = {
    "2-year": [("5", "6.0"), ("10", "5.0"), ("15", "4.3"), ("30", "3.0"), ("60", "2.0")],
    "10-year": [("5", "7.1"), ("10", "5.9"), ("15", "5.0"), ("30", "3.6"), ("60", "2.4")],
    "100-year": [("5", "9.9"), ("10", "8.1"), ("15", "7.0"), ("30", "5.0"), ("60", "3.4")],
    "500-year": [("5", "12.0"), ("10", "9.8"), ("15", "8.4"), ("30", "6.1"), ("60", "4.1")],
    # no least-squares fit: its coefficients would not be finite
    "span": [("5", "1e38"), ("10", "1e30"), ("15", "1e20"), ("30", "1e5"), ("60", "1e-30")],
    # least squares' coefficients not determined by the points
    "flat": [("5", "3.0"), ("10", "2.98"), ("15", "3.01"), ("30", "2.97"), ("60", "2.99")],
}

LABELS = [
    # name, the series in table order ("!": refused)
    ("refused-first", ["10-year!", "2-year", "100-year"]),
    ("refused-middle", ["2-year", "10-year!", "100-year"]),
    ("refused-last", ["2-year", "100-year", "10-year!"]),
    ("refused-in-a-row", ["2-year", "10-year!", "100-year!", "500-year"]),
    ("every-other-refused", ["2-year!", "10-year", "100-year!", "500-year", "2y!"]),
]


def runs_named_by_their_series(case, order):
    """oska-fit --deck, oska, oska-plot --family --summary-csv: every run is
    named by its own series wherever refused series stand, in the summary
    CSV and on the family chart, and no refused series names a run."""
    rows = []
    for entry in order:
        name, refused = entry.rstrip("!"), entry.endswith("!")
        points = PERIODS.get(name, PERIODS["2-year"])
        rows += [(name, t, i) for t, i in points if not (refused and t == "15")]
    case.write("in.csv", table(rows))
    r = case.run([fit_tool, "--deck", "FAM.DAT", "in.csv"])
    case.expect_status(r, 3)
    r = case.run([oska, "FAM.DAT", "FAM.TXT"])
    case.expect_status(r, 0)
    r = case.run([plot_tool, "--family", "--summary-csv", "FAM.csv", "FAM.TXT"])
    case.expect_status(r, 0)
    want = ["series " + e for e in order if not e.endswith("!")]
    summary = list(csv.DictReader(io.StringIO(case.read("FAM.csv").decode())))
    case.expect([row["name"] for row in summary] == want, "runs named %s, want %s"
                % ([row["name"] for row in summary], want))
    chart = case.read("FAM-family.svg").decode()
    for e in order:
        if e.endswith("!"):
            case.expect("series %s" % e[:-1] not in chart, "the family chart names %s" % e[:-1])
        else:
            case.expect(">series %s: e = " % e in chart, "the family chart's legend has no %s" % e)


COLUMNS = [
    # name, the header, exit status, standard error (after "oska-fit: in.csv:")
    ("misspelt-series", "serie,duration,intensity", 1,
     '1:1: column "serie" is not one oska-fit reads: did you mean "series"? '
     '(the header holds "serie", "duration", "intensity")\n'),
    ("misspelt-duration-any-case", "Series,Duratoin,intensity", 1,
     '1:8: column "Duratoin" is not one oska-fit reads: did you mean "duration"? '
     '(the header holds "Series", "Duratoin", "intensity")\n'),
    ("misspelt-intensity", "series,duration,intnsity", 1,
     '1:17: column "intnsity" is not one oska-fit reads: did you mean "intensity"? '
     '(the header holds "series", "duration", "intnsity")\n'),
    ("misspelt-depth", "series,duration,dpeth", 1,
     '1:17: column "dpeth" is not one oska-fit reads: did you mean "depth"? '
     '(the header holds "series", "duration", "dpeth")\n'),
    ("other-column", "series,duration,intensity,station", 0,
     '1: column "station" ignored (oska-fit reads duration, intensity or depth, and series)\n'),
    ("near-a-name-present", "series,duration,intensity,durations,gauge", 0,
     '1: columns "durations", "gauge" ignored (oska-fit reads duration, intensity or depth, and series)\n'),
]


def columns_named(case, header, status, err):
    """A column oska-fit does not read is named on standard error as
    ignored, and the fits are those of the table without it; a near miss of
    a name it reads, that name missing, is an error naming the file and the
    line, the columns found and the name meant: nothing on standard output,
    no deck."""
    names = header.split(",")
    cells = {"series": "a", "serie": "a", "duration": None, "duratoin": None, "intensity": None,
             "intnsity": None, "dpeth": None}
    lines = [header]
    for t, i in EDGE:
        row = []
        for n in names:
            key = n.lower()
            row.append(t if key.startswith("dur") and key != "durations" else
                       i if key in ("intensity", "intnsity", "dpeth") else
                       cells.get(key) or "x")
        lines.append(",".join(row))
    case.write("in.csv", ("\r\n".join(lines) + "\r\n").encode())
    case.keep("in.csv")
    r = case.run([fit_tool, "--deck", "D.DAT", "in.csv"])
    case.expect_status(r, status)
    case.expect(r.stderr.decode() == "oska-fit: in.csv:" + err, "stderr %r" % r.stderr.decode())
    if status == 0:
        plain = table([("a", t, i) for t, i in EDGE])
        case.write("plain.csv", plain)
        want = case.run([fit_tool, "plain.csv"]).stdout
        case.expect_bytes("standard output", r.stdout, want)
    else:
        case.expect(r.stdout == b"", "standard output %r" % r.stdout[:80])
        case.expect(sorted(os.listdir(case.dir)) == ["in.csv"], "files: %s" % os.listdir(case.dir))


def float32(x):
    import struct
    return struct.unpack("f", struct.pack("f", x))[0]


MM_POINTS = [("5", "152"), ("10", "127"), ("15", "109"), ("30", "76"), ("60", "51"), ("45", "61.7")]


def units_mm_everywhere(case, fmt):
    """With --units mm every intensity oska-fit prints or writes is in
    mm/hr (the table's points and band, JSON and CSV points and band), the
    same fit as of the same values given in in/hr."""
    inch = [(t, repr(float32(float(i) / 25.4))) for t, i in MM_POINTS]
    case.write("mm.csv", table([("s", t, i) for t, i in MM_POINTS]))
    case.write("in.csv", table([("s", t, i) for t, i in inch]))
    got = {}
    for name, extra in (("mm", ["--units", "mm"]), ("in", [])):
        r = case.run([fit_tool, "--format", fmt] + extra + [name + ".csv"])
        case.expect(r.status in (0, 3), "%s: exit %s: %r" % (name, r.status, r.stderr))
        got[name] = r.stdout.decode()
    if fmt == "json":
        mm, inch_json = json.loads(got["mm"])[0], json.loads(got["in"])[0]
        case.expect(mm["points"]["intensity"] == [float(i) for _, i in MM_POINTS],
                    "JSON points %s" % mm["points"]["intensity"])
        a, b = fits_of(mm)["least_squares"], fits_of(inch_json)["least_squares"]
        for key in ("band_lo", "band_hi"):
            case.expect(a[key] == [x * 25.4 for x in b[key]], "%s not in mm/hr: %s" % (key, a[key][:3]))
        case.expect(a["e"] == b["e"] and a["b_mm"] == b["b"] * 25.4, "not the same fit")
    elif fmt == "csv":
        rows = {n: list(csv.DictReader(io.StringIO(got[n]))) for n in got}
        mm_band = [float(x) for x in rows["mm"][1]["band_lo"].split()]
        in_band = [float(x) for x in rows["in"][1]["band_lo"].split()]
        case.expect(mm_band == [x * 25.4 for x in in_band], "CSV band_lo not in mm/hr: %s" % mm_band[:3])
    else:
        inch_band = json.loads(case.run([fit_tool, "--format", "json", "in.csv"]).stdout)[0]
        band = fits_of(inch_band)["least_squares"]
        case.expect("    minutes      mm/hr    program" in got["mm"], "no mm/hr column:\n%s" % got["mm"])
        for t, i in MM_POINTS:
            lo, hi = band["band_lo"][int(t) - 1] * 25.4, band["band_hi"][int(t) - 1] * 25.4
            row = re.search(r"^ +%s +(\S+) .*   (\S+) to (\S+)$" % t, got["mm"], re.M)
            case.expect(row is not None and row.groups() == ("%#.4g" % float(i), "%#.4g" % lo, "%#.4g" % hi),
                        "the %s-minute row: %s" % (t, row.group(0) if row else None))


def units_mm_decks_in_in_hr(case):
    """With --units mm the decks stay in in/hr, the program's unit: the same
    cards as for the same values given in in/hr, and their RAIN and EBD
    cards say so after the keyword, where the program reads nothing."""
    inch = [(t, repr(float32(float(i) / 25.4))) for t, i in MM_POINTS]
    case.write("mm.csv", table([("s", t, i) for t, i in MM_POINTS]))
    case.write("in.csv", table([("s", t, i) for t, i in inch]))
    for name, extra in (("mm", ["--units", "mm"]), ("in", [])):
        r = case.run([fit_tool, "--deck", name + ".dat", "--ebd", name + "-ebd.dat"] + extra + [name + ".csv"])
        case.expect(r.status in (0, 3), "%s: exit %s: %r" % (name, r.status, r.stderr))
    for deck, card, says in (("", b"RAIN", b"intensities in in/hr, the program's unit"),
                             ("-ebd", b"EBD", b"b and intensities for in/hr, the program's unit")):
        mm_deck, in_deck = case.read("mm%s.dat" % deck), case.read("in%s.dat" % deck)
        case.expect(re.sub(rb"\r\n%s +\S.*?\r\n" % card, b"\r\n%s\r\n" % card, mm_deck) == in_deck,
                    "the mm deck is not the in/hr deck:\n%s" % mm_deck.decode())
        case.expect(re.search(rb"\r\n%s +%s" % (card, re.escape(says)), mm_deck),
                    "the deck does not say it is in in/hr:\n%s" % mm_deck.decode())
        status, _ = run_oska(case, "mm%s.dat" % deck)
        case.expect(status == 0, "oska on the mm deck: exit %s" % status)


def units_mm_in_notes(case):
    """A note that gives intensities gives them in the table's units."""
    points = [(t, "%g" % (float(i) * 25.4)) for t, i in EDGE] + [("59", "2540")]
    got = fit_json(case, table([("s", t, i) for t, i in points]), "--units", "mm")
    if got is None:
        return
    notes = fits_of(got[0])["program"]["notes"]
    case.expect(any("(50.8 and 2540 mm/hr)" in n for n in notes), "notes %s" % notes)


HOUR = [
    # name, the points, options, a piece of the note (None: no note)
    ("mm-hr-given-as-in-hr", [("5", "152"), ("10", "127"), ("15", "109"), ("30", "76"), ("60", "51")], [],
     "the 60-minute intensity, 51 in/hr, is more than any rainfall reaches in an hour (12 in/hr): "
     "if the table is in mm/hr, give --units mm"),
    ("longer-than-an-hour", EDGE + [("120", "13")], [], "the 120-minute intensity, 13 in/hr"),
    ("depth-in-mm", [("5", "12.7"), ("10", "21.2"), ("15", "27.3"), ("30", "38"), ("60", "51")], ["depth"],
     "if the table is in mm, give --units mm"),
    ("an-hour-of-12-in", [("5", "30"), ("10", "25"), ("15", "21"), ("30", "16"), ("60", "12")], [], None),
    ("with-units-mm", [("5", "152"), ("10", "127"), ("15", "109"), ("30", "76"), ("60", "51")],
     ["--units", "mm"], None),
]


def hour_note(case, points, options, piece):
    """Without --units mm, an intensity above 12 in/hr at an hour or longer,
    which no rainfall reaches, gets a note asking whether the table is in
    mm/hr; at 12 in/hr or with --units mm, none."""
    header = ("series", "duration", "depth" if "depth" in options else "intensity")
    got = fit_json(case, table([("s", t, i) for t, i in points], header),
                   *[o for o in options if o != "depth"])
    if got is None:
        return
    notes = [n for n in got[0]["notes"] if "rainfall reaches" in n]
    if piece is None:
        case.expect(notes == [], "a note: %s" % notes)
    else:
        case.expect(len(notes) == 1 and piece in notes[0], "notes %s" % got[0]["notes"])


STATUS = [
    # name, the table's series ("!": no 15-minute point), options, exit status
    ("every-fit-made", ["2-year", "10-year"], [], 0),
    ("program-refuses-one", ["2-year", "10-year!"], [], 3),
    ("program-refuses-first", ["2-year!", "10-year"], ["--format", "json"], 3),
    ("least-squares-not-made", ["2-year", "span"], [], 3),
    ("least-squares-not-determined", ["flat", "2-year"], ["--format", "csv"], 3),
]


def refusals_in_the_status(case, order, options, status):
    """Exit status 3 when any fit of any series is refused or not made, 0
    only when every fit is made; every series is still printed."""
    rows = []
    for entry in order:
        name = entry.rstrip("!")
        rows += [(name, t, i) for t, i in PERIODS[name] if not (entry.endswith("!") and t == "15")]
    case.write("in.csv", table(rows))
    r = case.run([fit_tool] + options + ["in.csv"])
    case.expect_status(r, status)
    case.expect_no_stderr(r)
    for entry in order:
        case.expect(entry.rstrip("!").encode() in r.stdout, "%s is not printed" % entry)
    if "span" in order:
        case.expect(b"not fitted" in r.stdout, "least squares fitted:\n%s" % r.stdout.decode())


def refused_then_bad_row(case):
    """A bad row after a refused series: the bad row's status, 1."""
    rows = [("a", t, i) for t, i in EDGE[:4]] + [("b", "5", "x")]
    case.write("in.csv", table(rows))
    r = case.run([fit_tool, "in.csv"])
    case.expect_status(r, 1)
    case.expect(r.stderr.startswith(b"oska-fit: in.csv:6:"), "stderr %r" % r.stderr)


def usage_without_a_table_at_a_terminal(case):
    """oska-fit with no table named and a terminal on standard input prints
    its usage on standard error and exits 2 at once, instead of waiting for
    a table typed; '-' still reads the terminal."""
    master, slave = os.openpty()
    try:
        r = case.run([fit_tool], stdin=slave, timeout=5)
        case.expect_status(r, 2)
        case.expect(r.stderr.startswith(b"Usage: oska-fit [OPTION]... [FILE]\n"), "stderr %r" % r.stderr[:80])
        case.expect(r.stdout == b"", "standard output %r" % r.stdout[:80])
        os.write(master, b"duration,intensity\n5,6\n10,5\n15,4.3\n30,3\n60,2\n\x04")
        r = case.run([fit_tool, "-"], stdin=slave, timeout=5)
        case.expect_status(r, 0)
        case.expect(r.stdout.startswith(b"table (5 points, line 2)"), "standard output %r" % r.stdout[:80])
    finally:
        os.close(master)
        os.close(slave)


def help_names_the_manual(case):
    """-h is --help; the help names the manual page to read: in the build
    tree `man -l oskafit/oska-fit.1`, beside an installed page that page."""
    r = case.run([fit_tool, "-h"])
    case.expect_status(r, 0)
    case.expect(r.stdout == case.run([fit_tool, "--help"]).stdout, "-h is not --help")
    case.expect(b"Manual: man -l oskafit/oska-fit.1 in the source tree.\n" in r.stdout,
                "the build tree's help: %r" % r.stdout[-120:])
    os.makedirs(case.path("bin"))
    os.makedirs(case.path("share", "man", "man1"))
    import shutil
    shutil.copy(fit_tool, case.path("bin", "oska-fit"))
    shutil.copy(os.path.join(source_dir, "oskafit", "oska-fit.1"), case.path("share", "man", "man1"))
    r = case.run([case.path("bin", "oska-fit"), "--help"])
    want = "Manual: man oska-fit (the page is %s).\n" % case.path("share", "man", "man1", "oska-fit.1")
    case.expect(want.encode() in r.stdout, "the installed help: %r" % r.stdout[-160:])


def oska_points_to_oska_fit(case):
    """oska given a CSV table (its first card has commas and no keyword):
    the deck is refused as before, and one line on standard error points to
    oska-fit; a deck whose first card is another unknown card gets none."""
    for deck, hint in ((b"duration,intensity\r\n5,6.0\r\n", True),
                       (b"series;duration,intensity\r\n", True),
                       (b"RAIN\r\nduration,intensity\r\n", False),
                       (b"rain\r\n", False)):
        case.write("T.DAT", deck)
        r = case.run([oska, "T.DAT", "T.TXT"])
        case.expect_status(r, 1)
        case.expect(abort_line(case.read("T.TXT").decode("latin-1")) == "Preceeding Card not recognized - ABORT",
                    "%r: the report's last line" % deck)
        line = (b"oska: the deck's first card looks like a CSV table of points: oska-fit fits such a table "
                b"and writes a deck of it (oska-fit --deck DECK TABLE)\n")
        case.expect(r.stderr == (line if hint else b""), "%r: stderr %r" % (deck, r.stderr))


suite = harness.Suite("fit", sys.argv[4:])
suite.case("sample", sample)
for name, options, want in EVERY_DIGIT:
    suite.case("every-digit/" + name, every_digit, options, want)
suite.case("readme-three-lines", readme_three_lines)
suite.case("formats-agree", formats_agree)
suite.case("wide-figures-stay-apart", wide_figures_stay_apart, WIDE)
suite.case("units-scale-b", units_scale_b)
suite.case("worst-under-prediction", worst_under_prediction)
suite.case("program-fit-is-oska/fixtures", program_fit_is_oska, fixture_points())
suite.case("program-fit-is-oska/random", program_fit_is_oska, random_sets(17, 120))
suite.case("ebd-deck-prints-lsq/sample-and-random", ebd_deck_prints_lsq,
           [("sample", EDGE)] + random_sets(18, 30))
suite.case("ebd-deck-prints-lsq/in-log", ebd_deck_prints_lsq, random_sets(19, 20), "--in-log")
suite.case("ebd-deck-prints-lsq/full-digits", ebd_deck_prints_lsq, [("sample", EDGE)] + random_sets(18, 30),
           "--ebd-digits", "full")
suite.case("ebd-deck-carries-points", ebd_deck_carries_points)
for name, digits in (("as-printed", []), ("full-digits", ["--ebd-digits", "full"])):
    suite.case("ebd-never-writes-what-no-field-holds/" + name, ebd_never_writes_what_no_field_holds, digits)
suite.case("deck-runs-are-oska/near-flat-random", deck_runs_are_oska, near_flat_sets(2, 400))
for name, names, before in SAME_FILE:
    suite.case("one-name-one-file/" + name, one_name_one_file, names, before)
for name, raw, want in UTF8:
    suite.case("json-is-utf8/" + name, json_is_utf8, raw, want)
for name, series, cell in CSV_GUARD:
    suite.case("csv-guards-text/" + name, csv_guards_text, series, cell)
for name, order in LABELS:
    suite.case("runs-named-by-their-series/" + name, runs_named_by_their_series, order)
for name, header, status, err in COLUMNS:
    suite.case("columns-named/" + name, columns_named, header, status, err)
for fmt in ("table", "json", "csv"):
    suite.case("units-mm-everywhere/" + fmt, units_mm_everywhere, fmt)
suite.case("units-mm-decks-in-in-hr", units_mm_decks_in_in_hr)
suite.case("units-mm-in-notes", units_mm_in_notes)
for name, points, options, piece in HOUR:
    suite.case("hour-note/" + name, hour_note, points, options, piece)
for name, order, options, status in STATUS:
    suite.case("refusals-in-the-status/" + name, refusals_in_the_status, order, options, status)
suite.case("refusals-in-the-status/refused-then-bad-row", refused_then_bad_row)
suite.case("usage-without-a-table-at-a-terminal", usage_without_a_table_at_a_terminal)
suite.case("help-names-the-manual", help_names_the_manual)
suite.case("oska-points-to-oska-fit", oska_points_to_oska_fit)
suite.case("scipy-agrees", scipy_agrees)
for name, points, where, piece in NOTES:
    suite.case("note/" + name, note_appears, points, where, piece)
suite.case("note/deck-field", deck_field_note)
suite.case("note/long", long_note)
for name, data, line, piece in BAD:
    suite.case("bad-input/" + name, bad_input, data, line, piece)
for name, args, piece in USAGE:
    suite.case("bad-usage/" + name, bad_usage, args, piece)
suite.case("help-and-version", help_and_version)
suite.case("never-through-a-link", never_through_a_link)
suite.case("long-deck-names", long_deck_names)
suite.case("refused-series-left-out", refused_series_left_out)
for name, points, options in NOT_FINITE:
    suite.case("not-finite-is-refused/" + name, not_finite_is_refused, points, options)
suite.case("deck-mode", deck_mode)
suite.case("deck-name-cannot-serve", deck_name_cannot_serve)
suite.case("stream-is-the-table", stream_is_the_table)
suite.case("missing-lists-are-empty", missing_lists_are_empty)
suite.case("full-disk", full_disk)
suite.case("stopped-by-a-signal", stopped_by_a_signal)
sys.exit(suite.finish())
