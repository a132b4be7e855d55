"""oska.fit_least_squares against oska-fit: every coefficient, standard
error, band value and figure that oska-fit's JSON gives, and the same
refusals, for both kinds of fit, on the RAIN fixtures' points and random
point sets written as a CSV table."""

import json
import math
import os
import re
import subprocess
import tempfile

import numpy as np
import pytest

import oska
from point_sets import fixture_sets, random_sets
from program import field_value
from test_identity import arrays

OSKA_FIT = os.environ.get("OSKA_FIT_BINARY", "")

SCALARS = ["e", "b", "d", "se_e", "se_b", "se_d", "d_at_edge", "max_abs_pct", "rms_pct",
           "rounded_e", "rounded_b", "rounded_d", "rounded_max_abs_pct", "rounded_rms_pct"]
ARRAYS = ["band_lo", "band_hi", "differences_pct"]
LATER = ["worst_under_pct"]


def oska_fit_json(sets, options, program="program"):
    """oska-fit's least-squares fit of each set (with program=None, its
    program's fit): its JSON object."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "points.csv")
        with open(path, "w") as f:
            f.write("series,duration,intensity\n")
            for k, points in enumerate(sets):
                f.writelines(f"s{k},{t},{i}\n" for t, i in points)
        done = subprocess.run([OSKA_FIT, "--format", "json", *options, path],
                              capture_output=True, text=True, timeout=600)
    # 3: some fit of some series refused or not made.
    assert done.returncode in (0, 3), done.stderr
    series = json.loads(done.stdout)
    assert [s["series"] for s in series] == [f"s{k}" for k in range(len(sets))]
    if program is None:
        return [next(f for f in s["fits"] if f["fit"] == "program") for s in series]
    return [next(f for f in s["fits"] if f["fit"] != program) for s in series]


def same(mine, theirs):
    """A value of the module and oska-fit's JSON for it (null for NaN)."""
    if theirs is None:
        return mine is None or (isinstance(mine, float) and math.isnan(mine))
    return mine == theirs


def differences(points, want, options):
    t, i = arrays(points)
    kwargs = {"in_log": "--in-log" in options}
    if "--d-max" in options:
        kwargs["d_max"] = float(options[options.index("--d-max") + 1])
    try:
        got = oska.fit_least_squares(t, i, **kwargs)
    except ValueError as error:
        return [] if str(error) == want["refusal"] else [f"raised {error!r}, oska-fit: {want['refusal']}"]
    if want["refusal"] is not None:
        return [f"fitted, oska-fit: {want['refusal']}"]
    # Figures oska-fit's JSON gives once it carries them.
    found = [name for name in SCALARS + [n for n in LATER if n in want] if not same(getattr(got, name), want[name])]
    # oska-fit's notes of the fit, without those it adds on the table's
    # points: durations outside the report's table, and whether the table
    # is in mm/hr (the module's caller says so with units=).
    of_points = ("give --units mm", "durations outside the report's table")
    if list(got.notes) != [n for n in want["notes"] if not any(p in n for p in of_points)]:
        found.append("notes")
    for name in ARRAYS:
        theirs = want[name] if want[name] is not None else [None] * len(getattr(got, name))
        if len(theirs) != len(getattr(got, name)) or not all(
                same(float(m), w) for m, w in zip(getattr(got, name), theirs)):
            found.append(name)
    return found


SETS = [points for _, points in fixture_sets()] + random_sets(300, seed=20)
# Duplicated durations and too few of them: the fit's own refusal.
SETS += [[("5", "1.0"), ("5", "2.0"), ("10", "1.5")], [("5", "3.0"), ("10", "2.0"), ("0", "4.0")]]
# Intensities over 68 decades: a fit whose b is not a finite number, refused
# with the same reason.
SETS += [[("5", "1e38"), ("10", "1e30"), ("15", "1e20"), ("30", "1e5"), ("60", "1e-30")]]


@pytest.mark.skipif(not OSKA_FIT, reason="OSKA_FIT_BINARY names no oska-fit")
@pytest.mark.parametrize("options", [[], ["--in-log"], ["--d-max", "30"]], ids=["I", "ln I", "d to 30"])
def test_equals_oska_fit(options):
    # A table holds no empty series, and oska-fit refuses one with an
    # intensity not positive or beyond float32, or a negative duration:
    # those sets stay out.
    sets = [p for p in SETS if p and all(np.isfinite(field_value(i)) and field_value(i) > 0
                                   and field_value(t) >= 0 for t, i in p)]
    wanted = oska_fit_json(sets, options)
    wrong = [(k, found) for k, (points, want) in enumerate(zip(sets, wanted))
             if (found := differences(points, want, options))]
    assert wrong == []
    assert sum(w["refusal"] is None for w in wanted) > len(sets) // 2


@pytest.mark.parametrize("intensities, piece", [
    ([6.0, 5.0, 4.3, 3.0, 2.0], None),
    ([3.0, 2.98, 3.01, 2.97, 2.99], "the coefficients are not determined by these points, and no band is given"),
    ([30 / (t - 3) ** 0.7 for t in (5, 10, 15, 30, 60)], "the band holds d at 0, the end of its search"),
    ([30 / (t - 3) ** 0.7 for t in (5, 10, 15, 30, 60)], "no single curve of this form fits these durations well"),
], ids=["sample", "not determined", "band conditional on d", "poor"])
def test_notes_say_where_the_fit_is_not_to_be_trusted(intensities, piece):
    notes = oska.fit_least_squares([5, 10, 15, 30, 60], intensities).notes
    assert isinstance(notes, tuple)
    if piece is None:
        assert notes == ()
    else:
        assert any(piece in n for n in notes), notes


def test_noise_free_points_give_their_curve_back():
    t = np.array([5, 10, 15, 30, 60, 2, 45], dtype=float)
    for e, b, d in ((0.8, 40.0, 8.0), (0.6, 120.0, 20.0), (1.1, 15.0, 0.5)):
        got = oska.fit_least_squares(t, b / (t + d) ** e)
        assert got.e == pytest.approx(e, rel=1e-5) and got.b == pytest.approx(b, rel=1e-5)
        assert got.d == pytest.approx(d, rel=1e-4) and got.converged
        assert np.all(got.band_lo <= got.band_fit) and np.all(got.band_fit <= got.band_hi)


MANY_SETS = SETS + random_sets(3000, seed=28) + [[("5", "1.0"), ("10", "2.0")], []]


def long_table(sets):
    labels, t, i = [], [], []
    for k, points in enumerate(sets):
        st, si = arrays(points) if points else (np.zeros(0, np.float32), np.zeros(0, np.float32))
        labels += [k] * len(points)
        t.append(st)
        i.append(si)
    return np.array(labels, dtype=np.int64), np.concatenate(t), np.concatenate(i)


def bits_equal(a, b):
    a, b = np.asarray(a), np.asarray(b)
    if a.dtype == object:
        return b.dtype == object and a.tolist() == b.tolist()
    return a.shape == b.shape and a.dtype == b.dtype and a.tobytes() == b.tobytes()


@pytest.mark.parametrize("options", [{}, {"in_log": True}, {"d_max": 30.0}, {"units": "mm"}],
                         ids=["I", "ln I", "d to 30", "mm"])
@pytest.mark.parametrize("threads", [1, 8])
def test_many_equals_one_by_one(options, threads):
    # Every series of a long table, fitted on threads, gives to the bit what
    # fit_least_squares gives for its points alone, or the status whose
    # phrase fit_least_squares raises.
    labels, t, i = long_table(MANY_SETS)
    got = oska.fit_least_squares_many(labels, t, i, band=True, threads=threads, **options)
    assert got.series.tolist() == sorted(set(labels.tolist()))
    assert got.status.dtype == np.int8 and got.dof.dtype == np.int32 and got.d_at_edge.dtype == np.bool_
    wrong = []
    for row, k in enumerate(got.series):
        st, si = t[labels == k], i[labels == k]
        try:
            one = oska.fit_least_squares(st, si, **options)
        except ValueError as error:
            # The series' refusal is the phrase; its status that of the
            # kind (a fit that ends at numbers that are not finite says
            # which in the phrase).
            kind = oska.LeastSquaresStatus.text(got.status[row])
            if got.status[row] == oska.LeastSquaresStatus.NOT_FINITE:
                kind = str(error) if str(error).startswith("the fit's ") else kind
            if got.refusal[row] != str(error) or kind != str(error) or not np.isnan(got.e[row]):
                wrong.append((k, str(error), got.status_names[row], got.refusal[row]))
            continue
        if got.status[row] != oska.LeastSquaresStatus.FITTED or got.refusal[row] is not None:
            wrong.append((k, "fitted", got.status_names[row]))
            continue
        for name in got._fields[3:]:
            mine = getattr(got, name)[row]
            theirs = getattr(one, name)
            if name.startswith("band_"):
                # A row is as wide as the longest band of any series: the
                # series' own band, then NaN.
                if not np.isnan(mine[len(theirs):]).all():
                    wrong.append((k, name, "past its own band"))
                mine = mine[:len(theirs)]
            if not bits_equal(np.asarray(mine, dtype=np.asarray(theirs).dtype), theirs):
                wrong.append((k, name, mine, theirs))
        # differences_pct stays with the single fit; its figures are here.
        assert one.worst_under_pct == min(one.differences_pct)
        assert one.max_abs_pct == max(abs(one.differences_pct))
    assert wrong == []
    fitted = got.status == oska.LeastSquaresStatus.FITTED
    assert fitted.sum() > len(MANY_SETS) // 2 and (~fitted).sum() >= 3
    assert set(got.status_names[~fitted]) >= {"TOO_FEW_DURATIONS"}


def test_many_without_band_and_its_refusals():
    labels, t, i = long_table(MANY_SETS[:200])
    got = oska.fit_least_squares_many(labels, t, i)
    assert got.band_fit is None and got.band_lo is None and got.band_hi is None
    with_band = oska.fit_least_squares_many(labels, t, i, band=True)
    # Minutes 1 to 60, or to the longest duration of any series (a week at
    # most).
    minutes = int(min(max(60, np.ceil(t.max())), 7 * 24 * 60))
    assert with_band.band_lo.shape == (len(with_band.series), minutes)
    assert all(bits_equal(a, b) for a, b in zip(got[:-3], with_band[:-3]))
    # The series' statuses: refused ones are NaN, flags false, dof 0.
    refused = got.status != 0
    assert np.isnan(got.e[refused]).all() and not got.converged[refused].any() and (got.dof[refused] == 0).all()
    assert np.isnan(with_band.band_fit[refused]).all()
    # Each refused series says why, as fit_least_squares would; a fit that
    # overflows is NOT_FINITE and names the coefficient.
    table = {"overflows": ([5, 10, 15, 30, 60], [1e38, 1e30, 1e20, 1e5, 1e-30], "NOT_FINITE",
                           "the fit's b is not a finite number (inf)"),
             "two durations": ([5, 5, 10], [1.0, 2.0, 3.0], "TOO_FEW_DURATIONS", "fewer than three different durations"),
             "fits": (T7, [7.0, 6.0, 5.1, 3.6, 2.4, 8.0, 2.8], "FITTED", None)}
    got = oska.fit_least_squares_many(np.concatenate([[k] * len(t) for k, (t, _, _, _) in table.items()]),
                                      np.concatenate([t for t, _, _, _ in table.values()]),
                                      np.concatenate([i for _, i, _, _ in table.values()]))
    assert got.series.tolist() == list(table)
    assert got.status_names.tolist() == [name for _, _, name, _ in table.values()]
    assert got.refusal.tolist() == [why for _, _, _, why in table.values()]


MM = [
    # (what, call in mm/h, the same in in/hr, the names that are intensities)
    ("least squares", lambda i: oska.fit_least_squares(T7, i, units="mm"),
     lambda i: oska.fit_least_squares(T7, i), ["b", "se_b", "rounded_b", "band_fit", "band_lo", "band_hi"]),
    ("least squares of ln I", lambda i: oska.fit_least_squares(T7, i, units="mm", in_log=True),
     lambda i: oska.fit_least_squares(T7, i, in_log=True), ["b", "se_b", "rounded_b", "band_fit"]),
    ("many least squares", lambda i: oska.fit_least_squares_many([1] * 7, T7, i, units="mm", band=True),
     lambda i: oska.fit_least_squares_many([1] * 7, T7, i, band=True), ["b", "se_b", "rounded_b", "band_hi"]),
    ("program's fit", lambda i: oska.fit_many([1] * 7, T7, i, units="mm"),
     lambda i: oska.fit_many([1] * 7, T7, i), ["b"]),
]
T7 = [5, 10, 15, 30, 60, 2, 45]


@pytest.mark.parametrize("what,in_mm,in_inches,intensities", MM, ids=[m[0] for m in MM])
def test_units_mm(what, in_mm, in_inches, intensities):
    # Intensities in mm/h, as oska-fit --units mm reads them (each value
    # rounded to float32, divided by 25.4, rounded again), give the fit of
    # those values in inches per hour, and every intensity comes back in
    # mm/h: a curve of b = 600 mm/h is fitted as b 600, not 23.6 or 15,240.
    t = np.array(T7, dtype=float)
    mm = (600 / (t + 9) ** 0.75).astype(np.float32)
    inches = (mm.astype(np.float64) / 25.4).astype(np.float32)
    got, want = in_mm(mm), in_inches(inches)
    for name in got._fields:
        mine, theirs = np.asarray(getattr(got, name)), np.asarray(getattr(want, name))
        if name in intensities:
            scaled = (theirs.astype(np.float64) * 25.4).astype(theirs.dtype)
            assert bits_equal(mine, scaled), name
        elif name == "sse":
            assert bits_equal(mine, theirs * 25.4**2)
        elif name not in ("band_fit", "band_lo", "band_hi", "series"):
            assert bits_equal(mine, theirs), name
    assert float(np.ravel(got.b)[0]) == pytest.approx(600, rel=1e-3)
    if hasattr(got, "band_fit") and got.band_fit is not None:
        assert np.ravel(got.band_fit)[0] == pytest.approx(600 / 10**0.75, rel=1e-3)


def test_units_refused():
    for units, error, message in (("MM", ValueError, "units must be 'in' or 'mm', not 'MM'"),
                                  (None, TypeError, "units must be 'in' or 'mm', not NoneType")):
        for call in (lambda: oska.fit_least_squares(T7, T7, units=units),
                     lambda: oska.fit_many([1] * 7, T7, T7, units=units),
                     lambda: oska.fit_least_squares_many([1] * 7, T7, T7, units=units)):
            with pytest.raises(error, match="^" + re.escape(message) + "$"):
                call()


def test_python_threads_at_once_give_what_one_gives():
    # Eight Python threads calling fit_least_squares at once, on sets small
    # enough that it keeps the interpreter lock and large enough that it
    # lets it go, give to the bit what one thread gives.
    from concurrent.futures import ThreadPoolExecutor

    rng = np.random.default_rng(8)
    sets = []
    for n in [5, 7, 20, 199, 200, 600] * 40:
        t = np.sort(rng.uniform(1, 120, n))
        sets.append((t, 40 / (t + 8) ** 0.8 * rng.normal(1, 0.03, n)))

    def run(points):
        r = oska.fit_least_squares(*points)
        return b"".join(np.asarray(v).tobytes() for v in r)

    with ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(run, sets))
    assert together == [run(points) for points in sets]


@pytest.mark.skipif(not OSKA_FIT, reason="OSKA_FIT_BINARY names no oska-fit")
def test_program_figures_of_fit_many_equal_oska_fit():
    # fit_many's figures of the program's fit (what choosing between the
    # fits needs) are oska-fit's, series by series: the same analysis.
    sets = [p for p in SETS if p and all(np.isfinite(field_value(i)) and field_value(i) > 0
                                         and field_value(t) >= 0 for t, i in p)]
    wanted = oska_fit_json(sets, [], program=None)
    labels, t, i = long_table(sets)
    got = oska.fit_many(labels, t, i, threads=4)
    wrong = []
    for row, want in enumerate(wanted):
        fitted = want["refusal"] is None
        if fitted != (got.status[row] == oska.Status.FITTED):
            wrong.append((row, "status", want["refusal"]))
            continue
        for name in ["max_abs_pct", "rms_pct"] + [n for n in LATER if n in want]:
            if not same(float(getattr(got, name)[row]), want[name] if fitted else None):
                wrong.append((row, name, getattr(got, name)[row], want[name]))
        printed = round(float(got.d[row]), 1) if fitted else None
        if got.d_at_end[row] != (printed in (0.0, 99.9)):
            wrong.append((row, "d_at_end", got.d[row]))
    assert wrong == []
    assert got.d_at_end.any() and (got.status == 0).sum() > len(sets) // 2


@pytest.mark.skipif(not OSKA_FIT, reason="OSKA_FIT_BINARY names no oska-fit")
def test_units_mm_as_oska_fit():
    # The same table read as mm/h by oska-fit --units mm and by the module
    # with units="mm": the same e and d and the same b in mm/h, both fits.
    sets = [p for p in SETS[:120] if p and all(np.isfinite(field_value(i)) and field_value(i) > 0
                                               and field_value(t) >= 0 for t, i in p)]
    lsq_want = oska_fit_json(sets, ["--units", "mm"])
    program_want = oska_fit_json(sets, ["--units", "mm"], program=None)
    labels, t, i = long_table(sets)
    lsq = oska.fit_least_squares_many(labels, t, i, units="mm")
    program = oska.fit_many(labels, t, i, units="mm")
    wrong = []
    for row, (lw, pw) in enumerate(zip(lsq_want, program_want)):
        if lw["refusal"] is None:
            b_mm = lw.get("b_mm", lw["b"])
            if (lsq.e[row], lsq.d[row], lsq.b[row]) != (lw["e"], lw["d"], b_mm):
                wrong.append((row, "least squares", lsq.b[row], b_mm))
        if pw["refusal"] is None:
            b_mm = np.float32(pw.get("b_mm", pw["b"]))
            if (program.e[row], program.d[row], program.b[row]) != (np.float32(pw["e"]), np.float32(pw["d"]), b_mm):
                wrong.append((row, "program", program.b[row], b_mm))
    assert wrong == []
    assert (lsq.status == 0).sum() > len(sets) // 2 and (program.status == 0).sum() > len(sets) // 3
