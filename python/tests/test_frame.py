"""oska.fit_frame: a long DataFrame in, both fits of every series out, held
to what oska-fit writes for the same table and to fit_many."""

import json
import os
import subprocess
import tempfile

import numpy as np
import pytest

pd = pytest.importorskip("pandas")

import oska  # noqa: E402
from point_sets import fixture_sets, random_sets  # noqa: E402

OSKA_FIT = os.environ.get("OSKA_FIT_BINARY", "")

SAMPLE_T = [5, 10, 15, 30, 60]
SAMPLE_I = [6.0, 5.0, 4.3, 3.0, 2.0]


def table(point_sets):
    """A long table of labelled point sets (lists of (duration, intensity)
    texts): the frame, and the same rows as a CSV for oska-fit."""
    rows = [(name, t, i) for name, points in point_sets for t, i in points]
    frame = pd.DataFrame({"series": [r[0] for r in rows],
                          "duration": [float(r[1]) for r in rows],
                          "intensity": [float(r[2]) for r in rows]})
    csv = "series,duration,intensity\n" + "".join(f"{s},{t},{i}\n" for s, t, i in rows)
    return frame, csv


def oska_fit_json(csv):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "points.csv")
        with open(path, "w", encoding="ascii") as f:
            f.write(csv)
        done = subprocess.run([OSKA_FIT, "--format", "json", path], capture_output=True, timeout=600)
    assert done.returncode in (0, 3), done.stderr
    return json.loads(done.stdout)


def same(ours, theirs):
    """A figure of the frame equals oska-fit's (null for NaN or NA), bit for bit."""
    if theirs is None:
        return pd.isna(ours)
    if isinstance(theirs, str):
        return ours == theirs
    return not pd.isna(ours) and float(ours) == theirs


def test_every_figure_is_oska_fits():
    """Every RAIN fixture and random point sets (refusals of both fits among
    them): each row of the frame is oska-fit's record of that series and fit."""
    sets = [(f"s{k}", points) for k, (_, points) in enumerate(fixture_sets())]
    sets += [(f"r{k}", points) for k, points in enumerate(random_sets(400, seed=30))]
    # oska-fit refuses a table holding a value beyond float32 (a deck takes
    # it), and a table has no rows for a run without points.
    sets = [(name, points) for name, points in sets
            if points and all(abs(float(x)) <= np.finfo(np.float32).max for p in points for x in p)]
    sets.append(("two-durations", [("5", "6.0"), ("10", "5.0"), ("5", "6.1")]))
    frame, csv = table(sets)
    result = oska.fit_frame(frame, by="series", threads=3)
    records = oska_fit_json(csv)
    assert len(result) == 2 * len(records) == 2 * len(sets)
    figures = ["e", "b", "d", "se_e", "se_b", "se_d", "max_abs_pct", "rms_pct", "rounded_e",
               "rounded_b", "rounded_d", "rounded_max_abs_pct", "rounded_rms_pct", "d_at_edge",
               "refusal", "program_text"]
    statuses = set()
    for k, record in enumerate(records):
        for fit in record["fits"]:
            row = result.loc[(record["series"], fit["fit"])]
            for name in figures:
                assert same(row[name], fit[name]), (record["series"], fit["fit"], name)
            assert list(row["notes"]) == fit["notes"], record["series"]
            diffs = [x for x in fit["differences_pct"] if x is not None]
            assert same(row["worst_under_pct"], min(diffs) if diffs else None)
            assert (row["status"] == "FITTED") == (fit["refusal"] is None)
            statuses.add(row["status"])
    # The sets reach refusals of both fits, so the table above checks them.
    assert {"FITTED", "MISSING_DURATION", "BAD_DURATION", "TOO_FEW_DURATIONS"} <= statuses


def test_program_fit_is_fit_many_bit_for_bit():
    sets = [(k, points) for k, points in enumerate(random_sets(2000, seed=31))]
    frame, _ = table(sets)
    program = oska.fit_frame(frame, by="series").xs("program", level="fit")
    many = oska.fit_many(frame.series, frame.duration, frame.intensity)
    assert list(program.index) == list(many.series)
    for name in "ebd":
        stored = program[name].to_numpy().astype(np.float32)
        np.testing.assert_array_equal(stored.view(np.int32)[many.status == 0],
                                      getattr(many, name).view(np.int32)[many.status == 0])
    assert list(program.status) == [oska.Status(s).name for s in many.status]


def test_coefficients_read_as_the_report_prints_them():
    """b of these points is 34.1 in the report, 34.099998 as float32."""
    points = pd.DataFrame({"duration": SAMPLE_T, "intensity": np.array(SAMPLE_I) * 1.588})
    result = oska.fit_frame(points)
    assert oska.fit(points.duration, points.intensity).b == np.float32(34.1)
    assert result.loc["program", "b"] == 34.1
    assert "34.099998" not in result.to_string()
    # Over many fits: the decimals printed, which round back to the program's float32.
    sets = [(k, points) for k, points in enumerate(random_sets(1000, seed=32))]
    program = oska.fit_frame(table(sets)[0], by="series").xs("program", level="fit").dropna(subset="e")
    for name, decimals in (("e", 3), ("b", 1), ("d", 1)):
        values = program[name].to_numpy()
        assert all(float(f"{v:.{decimals}f}") == v for v in values if abs(v) < 1e6), name


def labelled(labels_a, labels_b=None):
    """The sample's points as three series labelled by labels_a (and
    labels_b), one of them missing its 60-minute point."""
    rows = {"duration": [], "intensity": [], "a": [], "b": []}
    for k in range(3):
        n = 4 if k == 1 else 5
        rows["duration"] += SAMPLE_T[:n]
        rows["intensity"] += [x * (1 + k / 10) for x in SAMPLE_I[:n]]
        rows["a"] += [labels_a[k]] * n
        rows["b"] += [labels_b[k] if labels_b else None] * n
    return rows


@pytest.mark.parametrize("dtype, labels", [
    ("category", ["north", "south", "east"]),
    ("string", ["north", "south", "east"]),
    ("Int64", [100, 2, 10]),
    ("object", [1, "1", 2.5]),
    ("int64", [7, 3, 5]),
])
def test_labels_keep_their_dtype_and_order(dtype, labels):
    rows = labelled(labels)
    frame = pd.DataFrame({"station": pd.array(rows["a"], dtype=dtype), "duration": rows["duration"],
                          "intensity": rows["intensity"]})
    result = oska.fit_frame(frame, by="station")
    assert result.index.names == ["station", "fit"]
    assert result.index.get_level_values("station").dtype == frame.station.dtype
    assert list(result.index.get_level_values("station")[::2]) == labels
    assert list(result.status[0::2]) == ["FITTED", "MISSING_DURATION", "FITTED"]
    first = oska.fit(rows["duration"][:5], rows["intensity"][:5])
    assert np.float32(result.e.iloc[0]) == first.e


def test_a_multiindex_stays_a_multiindex():
    rows = labelled(["A", "A", "B"], [2, 10, 2])
    index = pd.MultiIndex.from_arrays([pd.Categorical(rows["a"]), pd.array(rows["b"], dtype="Int64")],
                                      names=["station", "rp"])
    frame = pd.DataFrame({"duration": rows["duration"], "intensity": rows["intensity"]}, index=index)
    result = oska.fit_frame(frame, by=["station", "rp"])
    assert isinstance(result.index, pd.MultiIndex)
    assert result.index.names == ["station", "rp", "fit"]
    assert list(result.index[::2]) == [("A", 2, "program"), ("A", 10, "program"), ("B", 2, "program")]
    assert result.index.get_level_values("station").dtype == "category"
    assert result.index.get_level_values("rp").dtype == "Int64"
    # A column and an index level mixed, and no labels at all.
    mixed = oska.fit_frame(frame.reset_index("rp"), by=["station", "rp"])
    pd.testing.assert_frame_equal(mixed, result)
    whole = oska.fit_frame(frame.iloc[:5])
    assert list(whole.index) == ["program", "least_squares"]
    pd.testing.assert_series_equal(whole.iloc[0], result.iloc[0], check_names=False)


@pytest.mark.parametrize("column, dtype", [
    ("duration", "Int64"), ("duration", "Float64"), ("intensity", "Float64"), ("intensity", "float64"),
    ("station", "string"), ("station", "category"),
])
def test_missing_values_are_named_or_dropped(column, dtype):
    rows = labelled(["x", "y", "z"])
    frame = pd.DataFrame({"station": rows["a"], "duration": rows["duration"],
                          "intensity": rows["intensity"]}, index=[f"p{k}" for k in range(14)])
    frame[column] = frame[column].astype(dtype)
    frame.loc["p6", column] = None  # the second series' second point
    with pytest.raises(ValueError, match=rf"row 6 of the frame \(index 'p6'\) has no {column} \(NA\)"):
        oska.fit_frame(frame, by="station")
    dropped = oska.fit_frame(frame, by="station", na="drop")
    pd.testing.assert_frame_equal(dropped, oska.fit_frame(frame.drop(index="p6"), by="station"))


def test_nullable_columns_fit_as_plain_ones():
    rows = labelled(["x", "y", "z"])
    plain = pd.DataFrame({"station": rows["a"], "duration": rows["duration"], "intensity": rows["intensity"]})
    nullable = plain.astype({"station": "string", "duration": "Int64", "intensity": "Float64"})
    pd.testing.assert_frame_equal(oska.fit_frame(nullable, by="station"),
                                  oska.fit_frame(plain, by="station"), check_index_type=False)


def test_band_is_the_least_squares_band():
    rows = labelled(["x", "y", "z"])
    frame = pd.DataFrame({"station": rows["a"], "duration": rows["duration"], "intensity": rows["intensity"]})
    fits, band = oska.fit_frame(frame, by="station", band=True)
    assert band.index.names == ["station", "minutes"]
    assert list(band.columns) == ["fit", "lo", "hi"]
    for station in ["x", "y", "z"]:
        mine = frame[frame.station == station]
        direct = oska.fit_least_squares(mine.duration, mine.intensity)
        got = band.loc[station]
        assert list(got.index) == list(range(1, 61))
        np.testing.assert_array_equal(got.lo, direct.band_lo)
        np.testing.assert_array_equal(got.hi, direct.band_hi)
        np.testing.assert_array_equal(got.fit, direct.band_fit)
    pd.testing.assert_frame_equal(fits, oska.fit_frame(frame, by="station"))


def test_band_reaches_each_series_longest_duration():
    # A station measured to a day and one to an hour: each band runs to its
    # own longest duration (past the hour too), as fit_least_squares gives it.
    day = [5, 10, 15, 30, 60, 120, 360, 1440]
    frame = pd.DataFrame({"station": ["day"] * len(day) + ["hour"] * 5,
                          "duration": day + SAMPLE_T,
                          "intensity": [40 / (t + 8) ** 0.8 for t in day] + SAMPLE_I})
    _, band = oska.fit_frame(frame, by="station", band=True)
    for station, t, i in (("day", day, frame.intensity[:len(day)]), ("hour", SAMPLE_T, SAMPLE_I)):
        direct = oska.fit_least_squares(t, i)
        got = band.loc[station]
        assert list(got.index) == list(range(1, max(t) + 1)), station
        np.testing.assert_array_equal(got.lo, direct.band_lo)
        np.testing.assert_array_equal(got.hi, direct.band_hi)
        np.testing.assert_array_equal(got.fit, direct.band_fit)


def test_in_log_and_d_max_reach_the_least_squares_fit():
    frame = pd.DataFrame({"duration": SAMPLE_T, "intensity": SAMPLE_I})
    result = oska.fit_frame(frame, in_log=True, d_max=10)
    direct = oska.fit_least_squares(SAMPLE_T, SAMPLE_I, in_log=True, d_max=10)
    row = result.loc["least_squares_log"]
    assert (row.e, row.b, row.d, bool(row.d_at_edge)) == (direct.e, direct.b, direct.d, direct.d_at_edge)


@pytest.mark.parametrize("call, error, text", [
    (lambda f: oska.fit_frame(f, by="site"), KeyError, "no by column 'site' in the frame"),
    (lambda f: oska.fit_frame(f, duration="minutes"), KeyError, "no duration column 'minutes'"),
    (lambda f: oska.fit_frame(f.astype({"duration": str})), TypeError, "duration column must hold real numbers"),
    (lambda f: oska.fit_frame(f.assign(intensity=True)), TypeError, "intensity column must hold real numbers"),
    (lambda f: oska.fit_frame(f, na="fill"), ValueError, "na must be 'raise' or 'drop'"),
    (lambda f: oska.fit_frame(f, threads=0), ValueError, "threads must be 1 or more"),
    (lambda f: oska.fit_frame(f.to_dict()), TypeError, "takes a pandas DataFrame"),
])
def test_refusals(call, error, text):
    frame = pd.DataFrame({"station": ["a"] * 5, "duration": SAMPLE_T, "intensity": SAMPLE_I})
    with pytest.raises(error, match=text):
        call(frame)


def test_empty_frame():
    empty = oska.fit_frame(pd.DataFrame({"s": [], "duration": [], "intensity": []}), by="s")
    assert len(empty) == 0 and "worst_under_pct" in empty.columns



def test_docstring_example():
    import doctest

    import oska.frame
    result = doctest.testmod(oska.frame, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted and not result.failed


def test_help_shows_the_functions_not_the_tuples_methods():
    import pydoc

    text = pydoc.render_doc(oska, renderer=pydoc.plaintext)
    for name in ["fit", "fit_frame", "fit_least_squares", "fit_many", "report", "table"]:
        assert f"\n    {name}(" in text, name
    assert "inherited from" not in text and "_asdict" not in text
    # The result classes stay where help reaches them.
    assert "Alias for field number 0" in pydoc.render_doc(oska.Fit, renderer=pydoc.plaintext)
