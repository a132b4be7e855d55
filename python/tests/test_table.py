"""oska.table and oska.report(e=, b=, d=) against the EBD runs of the deck
fixtures: every row's calculated intensity as the report prints it, and the
report's bytes."""

import glob
import os

import numpy as np
import pytest

import oska
from program import SOURCE, deck_runs, field_value, run_segments, table_rows


def ebd_runs():
    runs = []
    for deck in sorted(glob.glob(os.path.join(SOURCE, "tests", "decks", "*", "deck"))):
        name = os.path.basename(os.path.dirname(deck))
        with open(os.path.join(os.path.dirname(deck), "expected.report"), "rb") as f:
            segments = run_segments(deck, f.read())
        err_path = os.path.join(os.path.dirname(deck), "expected.stderr")
        reports = 0
        if os.path.exists(err_path):
            with open(err_path, "rb") as f:
                reports = f.read().count(b"Error number 1230")
        for k, ((method, _, cards), segment) in enumerate(zip(deck_runs(deck), segments)):
            # The runs whose e, b and d all come from cards.
            if method == "EBD" and set(cards) == {"e", "b", "d"}:
                runs.append((f"{name} run {k + 1}", cards, segment, reports))
    return runs


RUNS = ebd_runs()


def test_the_fixtures_are_found():
    assert RUNS, "no EBD run under tests/decks"


def agrees(value, field):
    """The float32 `value` is what a real(10.2) field printing `field` shows."""
    if set(field) == {"+"}:
        return value == np.inf
    if set(field) == {"-"}:
        return value == -np.inf
    if set(field) == {"?"}:
        return np.isnan(value)
    if set(field) == {"*"}:
        return np.isfinite(value) and len(f"{value:.2f}") > 10
    return abs(float(field) - float(value)) <= 0.005


@pytest.mark.parametrize("name,cards,segment,reports", RUNS, ids=[r[0] for r in RUNS])
def test_ebd_fixture(name, cards, segment, reports, capfd):
    e, b, d = (field_value(cards[c]) for c in "ebd")
    capfd.readouterr()
    rows = oska.table(e, b, d)
    err = capfd.readouterr().err
    assert rows.dtype == np.float32 and rows.shape == (60,)
    fields = table_rows(segment)
    assert [k + 1 for k in range(60) if not agrees(rows[k], fields[k])] == []
    # The power's run-time error reports, one per row whose base it refuses.
    assert err.count("Error number 1230") == reports
    assert oska.report(e=e, b=b, d=d) == segment


def test_table_of_a_fit_is_its_report_rows():
    fit = oska.fit([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0])
    fields = table_rows(oska.report([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0]))
    rows = oska.table(fit.e, fit.b, fit.d)
    assert all(agrees(v, f) for v, f in zip(rows, fields))
    # The 5-minute row of e 0.75, b 30, d 10: 30 / 15**0.75.
    assert abs(oska.table(0.75, 30, 10)[4] - 30 / 15**0.75) < 1e-6
