"""The real program on decks that the tests write: runs of points in, the
program's verdict on each run out.

A deck holds many runs, so thousands of point sets go through a few runs of
the program: a refused run ends its deck, and the sets after it go into the
next deck.
"""

import os
import subprocess
import tempfile
from decimal import Decimal

import numpy as np

OSKA = os.environ.get("OSKA_BINARY", "")
SOURCE = os.environ.get("OSKA_SOURCE_DIR", "")

FIELD = 8  # columns of a point card's duration and intensity fields
RUNS_PER_DECK = 1000  # keeps each report a few megabytes


def card(text):
    return text.encode("ascii") + b"\r\n"


def point_card(duration, intensity):
    """A point card: T= in columns 1-2, the duration in 3-10, I= in 11-12, the
    intensity in 13-20. Both are texts that fit their fields."""
    assert len(duration) <= FIELD and len(intensity) <= FIELD, (duration, intensity)
    return card(f"T={duration:<{FIELD}}I={intensity}")


def copy_of(text):
    """A card as the report copies it: line control, then its 80 columns."""
    return b"\r\n" + text.encode("ascii")[:80].ljust(80)


def field_value(text):
    """The float32 the program reads from a field holding `text`. The field
    reader rounds the decimal number to the nearest float32; Python rounds it
    to the nearest double and numpy that to the nearest float32, which is the
    same for every text here (at most 8 digits after the point, so the double
    never lands on a float32 midpoint the decimal is not on)."""
    with np.errstate(over="ignore"):
        return np.float32(float(text))


def run_deck(deck):
    """Runs the program on `deck` (bytes) as a user does: the dialogue names
    the deck and the report. Returns (report bytes, exit status)."""
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "DECK.DAT"), "wb") as f:
            f.write(deck)
        done = subprocess.run([OSKA], input=b"DECK.DAT\r\nREPORT.TXT\r\n", cwd=folder,
                              stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=600)
        with open(os.path.join(folder, "REPORT.TXT"), "rb") as f:
            return f.read(), done.returncode


class Verdict:
    """The program's outcome of one run: `refusal`, the deck-error text of a
    refused run (None when fitted), and `report`, the bytes that a fitted run
    wrote after the copy of its run card."""

    def __init__(self, report, refusal):
        self.report = report
        self.refusal = refusal

    def coefficient(self, name):
        """The text the report prints for e, b or d ("0.563")."""
        start = self.report.index(b"\r\n" + name.encode() + b" =") + 5
        end = self.report.index(b"\r\n", start)
        return self.report[start:end].decode().strip()


def program_verdicts(point_sets):
    """The program's verdict on each point set, a set being a list of
    (duration text, intensity text) in card order."""
    runs = [card(f"$ set {k}") + b"".join(point_card(t, i) for t, i in points) + card("RUN")
            for k, points in enumerate(point_sets)]
    verdicts = []
    while len(verdicts) < len(point_sets):
        first = len(verdicts)
        last = min(first + RUNS_PER_DECK, len(point_sets))
        report, status = run_deck(card("RAIN") + b"".join(runs[first:last]) + card("END"))
        assert status in (0, 1), f"the program ended with status {status}"
        pos = 0
        for k in range(first, last):
            begin = report.index(copy_of(f"$ set {k}"), pos)
            nxt = copy_of(f"$ set {k + 1}") if k + 1 < last else copy_of("END")
            end = report.find(nxt, begin)
            if end < 0:
                # A refusal, at a point card or the run card: its record ends
                # the report, with the final line end.
                assert status == 1 and report.endswith(b" - ABORT\r\n"), report[begin:]
                record = report[report.rindex(b"\r\n", 0, len(report) - 2):]
                verdicts.append(Verdict(None, record.strip(b"\r\n").decode()))
                break
            run = report.index(copy_of("RUN"), begin) + len(copy_of("RUN"))
            verdicts.append(Verdict(report[run:end], None))
            pos = end
    return verdicts


def stored(text, scale):
    """The float32 the program stores for a coefficient that its report prints
    as `text` with log10(scale) decimals: the fit stores round(x)/scale,
    divided in extended precision, then rounded to float32."""
    whole = int(Decimal(text) * scale)
    return np.float32(np.longdouble(whole) / np.longdouble(scale))


def deck_runs(path):
    """The runs of a fixture deck as the program reads them: (method, points,
    (e, b, d) field texts) for each run card, points as field texts. Only
    the cards the fixtures use: methods, coefficients, points, comments."""
    method, coefficients, points, runs = None, {}, [], []
    with open(path, "rb") as f:
        for line in f.read().split(b"\r\n"):
            text = line.decode("ascii")
            if text.startswith("END"):
                break
            if text.startswith("RAIN"):
                method = "RAIN"
            elif text.startswith("EBD"):
                method = "EBD"
            elif text[:2] in ("E=", "B=", "D="):
                coefficients[text[0].lower()] = text[2:10].strip()
            elif text.startswith("T="):
                points.append((text[2:10].strip(), text[12:20].strip()))
            elif text.startswith("RUN"):
                runs.append((method, points, dict(coefficients)))
                points = []
    return runs


def run_segments(deck_path, report):
    """The bytes each run card of a fixture's deck wrote in `report` (its
    expected report): from the end of the run card's copy to the copy of the
    next card, for the run cards that the program reached."""
    with open(deck_path, "rb") as f:
        cards = [line.decode("ascii") for line in f.read().split(b"\r\n")]
    segments, pos = [], 0
    for k, text in enumerate(cards):
        if not text.startswith("RUN"):
            continue
        start = report.find(copy_of(text), pos)
        if start < 0:
            break  # the deck stopped before this run card
        start += len(copy_of(text))
        end = report.find(copy_of(cards[k + 1]), start) if k + 1 < len(cards) else -1
        segments.append(report[start:end if end >= 0 else len(report)])
        pos = start
    return segments


def table_rows(segment):
    """The calculated-intensity fields (10 columns) of a report's 60 rows."""
    lines = segment.split(b"\r\n")
    rows = [line for line in lines if len(line) >= 28 and line[:10].strip().endswith(b".")
            and line[:10].strip()[:-1].isdigit()]
    assert len(rows) == 60, rows
    return [row[18:28].decode() for row in rows]
