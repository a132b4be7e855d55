"""Arguments the functions refuse, each with its error and message, and
arguments of every shape and type that must fit as the plain lists do."""

import re

import numpy as np
import pytest

import oska

T = [5, 10, 15, 30, 60]
I = [6.0, 5.0, 4.3, 3.0, 2.0]
MISSING = "Program requires 5,10,15,30 and 60 minute Intensities - ABORT"
BAD_INTENSITY = "Intensities must be greater than 0 and finite - ABORT"
BAD_DURATION = "Durations must be >= 0 and <= 60 and rounded to nearest minute - ABORT"
MANY = 10**6

FIT_ERRORS = [
    # (case, durations, intensities, error, message, status of a refusal)
    ("lengths differ", T, I[:4], ValueError, "durations and intensities differ in length (5 and 4)", None),
    ("empty", [], [], oska.Refused, MISSING, oska.Status.MISSING_DURATION),
    ("no 60", T[:4], I[:4], oska.Refused, MISSING, oska.Status.MISSING_DURATION),
    ("21 points", T + [60] * 16, I + [2.0] * 16, oska.Refused,
     "21 points, more than the 20 of a run: Too Many Points - ABORT", oska.Status.TOO_MANY_POINTS),
    ("10^6 points", np.full(MANY, 60.0), np.full(MANY, 2.0), oska.Refused,
     f"{MANY} points, more than the 20 of a run: Too Many Points - ABORT", oska.Status.TOO_MANY_POINTS),
    ("61 minutes", T + [61], I + [1.0], oska.Refused, BAD_DURATION, oska.Status.BAD_DURATION),
    ("7.5 minutes", T + [7.5], I + [1.0], oska.Refused, BAD_DURATION, oska.Status.BAD_DURATION),
    ("negative minutes", [-1] + T, [1.0] + I, oska.Refused, BAD_DURATION, oska.Status.BAD_DURATION),
    ("NaN minutes", T + [np.nan], I + [1.0], oska.Refused, BAD_DURATION, oska.Status.BAD_DURATION),
    ("infinite minutes", T + [np.inf], I + [1.0], oska.Refused, BAD_DURATION, oska.Status.BAD_DURATION),
    ("NaN intensity", T, [6.0, np.nan, 4.3, 3.0, 2.0], oska.Refused, BAD_INTENSITY, oska.Status.BAD_INTENSITY),
    ("infinite intensity", T, [np.inf] + I[1:], oska.Refused, BAD_INTENSITY, oska.Status.BAD_INTENSITY),
    ("beyond float32", T, [1e39] + I[1:], oska.Refused, BAD_INTENSITY, oska.Status.BAD_INTENSITY),
    ("zero intensity", T, [0.0] + I[1:], oska.Refused, BAD_INTENSITY, oska.Status.BAD_INTENSITY),
    ("text", ["5", "10"], [1, 2], TypeError, "durations must hold real numbers, not <U2", None),
    ("None", None, I, TypeError, "durations must hold real numbers, not object", None),
    ("a None inside", T, [6.0, None, 4.3, 3.0, 2.0], TypeError, "intensities must hold real numbers, not object", None),
    ("booleans", [True] * 5, I, TypeError, "durations must hold real numbers, not bool", None),
    ("complex", T, np.array(I) + 1j, TypeError, "intensities must hold real numbers, not complex128", None),
    ("a number", 5, 6.0, ValueError, "durations must be one-dimensional, not 0-dimensional", None),
    ("a table", [T, T], [I, I], ValueError, "durations must be one-dimensional, not 2-dimensional", None),
]


@pytest.mark.parametrize("case,t,i,error,message,status", FIT_ERRORS, ids=[c[0] for c in FIT_ERRORS])
def test_fit_refuses(case, t, i, error, message, status):
    with pytest.raises(error, match="^" + re.escape(message) + "$") as caught:
        oska.fit(t, i)
    if status is not None:
        assert caught.value.status == status
        assert caught.value.text == oska.Status.text(status)
        assert isinstance(caught.value, ValueError)


def test_report_refuses_as_fit():
    for case, t, i, error, message, _ in FIT_ERRORS:
        with pytest.raises(error, match="^" + re.escape(message) + "$"):
            oska.report(t, i)


OTHER_ERRORS = [
    ("table of text", lambda: oska.table("1", 2, 3), TypeError, "e must be a real number, not str"),
    ("table of None", lambda: oska.table(0.75, None, 3), TypeError, "b must be a real number, not NoneType"),
    ("table of a bool", lambda: oska.table(0.75, 30, True), TypeError, "d must be a real number, not bool"),
    ("report of nothing", lambda: oska.report(), TypeError, "report takes durations and intensities, or e, b and d"),
    ("report of both", lambda: oska.report(T, I, e=1), TypeError,
     "report takes durations and intensities, or e, b and d, not both"),
    ("fit_many lengths", lambda: oska.fit_many([1] * 4, T, I), ValueError,
     "series and durations differ in length (4 and 5)"),
    ("fit_many columns", lambda: oska.fit_many([1] * 5, T, I[:4]), ValueError,
     "durations and intensities differ in length (5 and 4)"),
    ("fit_many 2-D series", lambda: oska.fit_many([[1] * 5], T, I), ValueError,
     "series must be one-dimensional, not 2-dimensional"),
    ("fit_many text", lambda: oska.fit_many([1] * 5, T, ["6"] * 5), TypeError,
     "intensities must hold real numbers, not <U1"),
    ("least squares of a negative duration", lambda: oska.fit_least_squares([-1] + T, [1.0] + I),
     ValueError, "a duration is negative or not a number"),
    ("least squares of NaN", lambda: oska.fit_least_squares(T, [np.nan] + I[1:]), ValueError,
     "an intensity is not above 0 or not a number"),
    ("least squares of two durations", lambda: oska.fit_least_squares([5, 5, 10], [1, 2, 3]), ValueError,
     "fewer than three different durations"),
    ("least squares to d 0", lambda: oska.fit_least_squares(T, I, d_max=0), ValueError,
     "the largest d is not above the smallest"),
    ("least squares of empty columns", lambda: oska.fit_least_squares([], []), ValueError,
     "fewer than three different durations"),
    ("least squares lengths", lambda: oska.fit_least_squares(T, I[:3]), ValueError,
     "durations and intensities differ in length (5 and 3)"),
    ("least squares d_max as text", lambda: oska.fit_least_squares(T, I, d_max="9"), TypeError,
     "d_max must be a real number, not str"),
    ("no threads", lambda: oska.fit_many([1] * 5, T, I, threads=0), ValueError, "threads must be 1 or more, not 0"),
    ("threads as text", lambda: oska.fit_many([1] * 5, T, I, threads="8"), TypeError,
     "threads must be an integer, not str"),
]


@pytest.mark.parametrize("case,call,error,message", OTHER_ERRORS, ids=[c[0] for c in OTHER_ERRORS])
def test_other_refusals(case, call, error, message):
    with pytest.raises(error, match="^" + re.escape(message) + "$"):
        call()


PLAIN = oska.fit(T, I)
ASKEW = np.array([5, 0, 10, 0, 15, 0, 30, 0, 60, 0], dtype=np.float64)

SAME_FIT = [
    ("integers", np.array(T, dtype=np.int16), np.array(I)),
    ("unsigned", np.array(T, dtype=np.uint8), np.array(I)),
    ("float32", np.array(T, dtype=np.float32), np.array(I, dtype=np.float32)),
    ("float16 durations", np.array(T, dtype=np.float16), I),
    ("big-endian", np.array(T, dtype=">f8"), np.array(I, dtype=">f4")),
    ("non-contiguous", ASKEW[::2], np.repeat(np.array(I), 2)[::2]),
    ("reversed view", np.array(T[::-1])[::-1], np.array(I[::-1])[::-1]),
    ("Fortran column", np.asfortranarray(np.array([T, T]).T)[:, 0], np.array(I)),
    ("tuples", tuple(T), tuple(I)),
    ("float64 that rounds to the float32", T, [6.0000000001, 5.0, 4.3, 3.0, 2.0]),
]


@pytest.mark.parametrize("case,t,i", SAME_FIT, ids=[c[0] for c in SAME_FIT])
def test_fits_as_the_plain_lists(case, t, i):
    assert oska.fit(t, i) == PLAIN


def test_pandas_columns():
    pd = pytest.importorskip("pandas")
    frame = pd.DataFrame({"t": T, "i": I}, index=[7, 3, 9, 1, 4])
    assert oska.fit(frame["t"], frame["i"]) == PLAIN
    many = oska.fit_many(pd.Series(["x"] * 5), frame["t"], frame["i"])
    assert (many.e[0], many.b[0], many.d[0], many.best[0]) == tuple(PLAIN)


def test_values_no_deck_gives_do_not_crash_the_table(capfd):
    for e, b, d in ((np.nan, 30, 10), (0.75, np.inf, 10), (np.inf, 30, -1), (1e39, 1e39, 1e39)):
        rows = oska.table(e, b, d)
        assert rows.shape == (60,) and rows.dtype == np.float32
    assert oska.table(0.0, 2.5, 10).tolist() == [2.5] * 60
    capfd.readouterr()


def test_integers_beyond_a_double_are_rounded_once():
    # An int of any size is rounded once to the nearest float32, beyond the
    # largest float32 to an infinity, as a card's field is: in a column and
    # as a coefficient. Rounding it to a double first lands 2**60 + 2**36 + 1
    # (just above halfway between two float32) on the halfway point, and then
    # on the even float32 below.
    above_half = 2**60 + 2**36 + 1
    cases = [
        # (int, the float32 it is)
        (above_half, np.float32(2**60 + 2**37)),
        (-above_half, np.float32(-(2**60 + 2**37))),
        (2**60 + 2**36, np.float32(2**60)),  # halfway: to even
        (2**64 + 2**40 + 1, np.float32(2**64 + 2**41)),
        (10**400, np.float32(np.inf)),
        (-(10**400), np.float32(-np.inf)),
        (2**128 - 2**103, np.float32(np.inf)),  # halfway to 2**128: to even, the infinity
        (2**128 - 2**103 - 1, np.finfo(np.float32).max),
    ]
    for value, want in cases:
        # e = 0 makes the table b itself; the report prints b.
        assert oska.table(0, value, 0)[0] == want, value
        assert oska.report(e=0, b=value, d=0) == oska.report(e=0, b=float(want), d=0), value
    # In a column: the intensity 10**400 is an infinity, which the fit refuses.
    with pytest.raises(oska.Refused, match="^" + re.escape(BAD_INTENSITY) + "$"):
        oska.fit(T, [10**400] + I[1:])
    with pytest.raises(oska.Refused, match="^" + re.escape(BAD_INTENSITY) + "$"):
        oska.report(T, I[:4] + [-(10**400)])
    # In a column, however numpy reads the list (as int64 alone, as doubles
    # beside a float, as Python objects beside an int beyond int64), each
    # duration is the float32 it rounds to: the least-squares fit (which
    # takes any duration) sees the same points.
    near = np.float32(2**60 + 2**37)
    for durations, want in (
        (T + [above_half], T + [near]),
        ([5.0] + T[1:] + [above_half], T + [near]),
        (T + [above_half, 2**64 + 2**40 + 1], T + [near, np.float32(2**64 + 2**41)]),
    ):
        intensities = I + [1e-18] * (len(durations) - len(I))
        got = oska.fit_least_squares(durations, intensities)
        assert same_fit(got, oska.fit_least_squares(np.array(want, dtype=np.float32), intensities)), durations


def same_fit(a, b):
    """Two results of a fit hold the same values, NaN where one has NaN."""
    return all(x == y if isinstance(x, tuple) else np.array_equal(np.asarray(x), np.asarray(y), equal_nan=True)
               for x, y in zip(a, b))


def test_masked_points_are_left_out():
    # fit, report and fit_least_squares leave out the points a numpy mask
    # masks, in either column, as if they were not there.
    t = np.ma.masked_array(T + [45, 20], mask=[0, 0, 0, 0, 0, 1, 0])
    i = np.ma.masked_array(I + [0.5, 99.0], mask=[0, 0, 0, 0, 0, 0, 1])
    assert oska.fit(t, i) == PLAIN
    assert oska.report(t, i) == oska.report(T, I)
    assert same_fit(oska.fit_least_squares(t, i), oska.fit_least_squares(T, I))
    # Masking the 60-minute point leaves a run without one.
    with pytest.raises(oska.Refused, match="^" + re.escape(MISSING) + "$"):
        oska.fit(np.ma.masked_array(T, mask=[0, 0, 0, 0, 1]), I)
    # What a mask hides is no point, whatever it holds.
    hidden = np.ma.masked_array(np.array(I + [None, "x"], dtype=object), mask=[0] * 5 + [1, 1])
    assert oska.fit(T + [7, 8], hidden) == PLAIN
    # A masked column of text is still text.
    with pytest.raises(TypeError, match="^durations must hold real numbers, not <U2$"):
        oska.fit(np.ma.masked_array(["5", "10"]), [1, 2])
