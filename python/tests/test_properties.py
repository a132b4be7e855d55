"""Property tests of the argument conversion: any array-like of any dtype,
shape and stride gives the result that the same points give as a plain
list of floats (each value rounded once to float32), or TypeError or
ValueError naming the column; never a crash, a hang or another result."""

import numpy as np
import pytest

hypothesis = pytest.importorskip("hypothesis")
from hypothesis import HealthCheck, given, settings  # noqa: E402
from hypothesis import strategies as st  # noqa: E402
from hypothesis.extra import numpy as npst  # noqa: E402

import oska  # noqa: E402

# No example database: the tests write nothing, in the source or the build.
SETTINGS = settings(max_examples=500, deadline=None, database=None,
                    suppress_health_check=[HealthCheck.too_slow])

T = [5, 10, 15, 30, 60]
I = [6.0, 5.0, 4.3, 3.0, 2.0]

# Every kind of dtype numpy has, in both byte orders where it has them.
DTYPES = st.one_of(
    npst.integer_dtypes(endianness="?"),
    npst.unsigned_integer_dtypes(endianness="?"),
    npst.floating_dtypes(endianness="?"),
    st.just(np.dtype(np.longdouble)),
    npst.boolean_dtypes(),
    npst.complex_number_dtypes(endianness="?"),
    npst.datetime64_dtypes(endianness="?"),
    npst.timedelta64_dtypes(endianness="?"),
    npst.byte_string_dtypes(max_len=4),
    npst.unicode_string_dtypes(max_len=4),
    st.just(np.dtype([("a", "f8"), ("b", "i4")])),
)


LISTS = ("list", "tuple", "python list")


def float32_of(x):
    """The float32 a value of a real dtype is, as a Python float, worked out
    apart from the module: integers by way of long double (64 bits of
    significand: exact for every int64 and uint64), floats directly."""
    if isinstance(x, np.integer):
        x = np.longdouble(int(x))
    with np.errstate(over="ignore"):
        return float(np.float32(x))


@st.composite
def columns(draw, length):
    """(an array-like of the drawn kind, the plain list of floats it stands
    for or None when it must be refused, and the error it must raise)."""
    dtype = draw(DTYPES)
    # Values near a fit's, cast to the dtype where they can be, or any.
    if dtype.kind in "iuf" and draw(st.booleans()):
        base = np.array(draw(st.sampled_from([T, I])) + [draw(st.integers(0, 60))] * (length - 5))
        with np.errstate(all="ignore"):
            values = base[:length].astype(dtype)
    else:
        values = draw(npst.arrays(dtype, length))
    # A shape, a stride, an order, a container.
    form = draw(st.sampled_from(["array", "strided", "reversed", "fortran", "2-D", "0-D", "list", "tuple",
                                 "python list", "shifted ints", "masked"]))
    if form in ("array", "shifted ints"):
        like = values
    elif form == "strided":
        step = draw(st.integers(2, 3))
        wide = np.zeros(length * step, dtype=dtype)
        wide[::step] = values
        like = wide[::step]
    elif form == "reversed":
        like = values[::-1].copy()[::-1]
    elif form == "fortran":
        like = np.asfortranarray(np.stack([values, values], axis=1))[:, 0]
    elif form == "2-D":
        like = values.reshape(1, length)
    elif form == "0-D":
        like = values[0] if length else np.zeros((), dtype=dtype)
    elif form == "list":
        like = list(values)
    elif form == "tuple":
        like = tuple(values)
    elif form == "python list":
        like = values.tolist()
    else:  # masked
        mask = np.array(draw(st.lists(st.booleans(), min_size=length, max_size=length)), dtype=bool)
        like = np.ma.masked_array(values, mask=mask)
    if form == "shifted ints" and dtype.kind in "iu":
        # Python ints beyond any numpy type (numpy reads them as doubles or
        # objects): each is still rounded once.
        shift = draw(st.integers(0, 140))
        like = [int(x) << shift for x in values]
        return like, [float32_of(np.longdouble(int(x)) * np.longdouble(2) ** shift) for x in values], \
            np.ones(length, dtype=bool)
    if form == "python list" and all(type(x) in (int, float) for x in like):
        # Dates and time spans of some units list as Python ints: numbers.
        return like, [float32_of(np.longdouble(x)) if type(x) is int else float32_of(x) for x in like], \
            np.ones(length, dtype=bool)
    if dtype.kind not in "iuf":
        # Booleans, complex numbers, dates, texts and records are not real
        # numbers; a list of records reads as a table, a ValueError.
        return like, None, (TypeError, ValueError) if dtype.kind == "V" and form in LISTS else (TypeError,)
    if form in ("2-D", "0-D"):
        return like, None, (ValueError,)
    kept = ~np.ma.getmaskarray(like) if form == "masked" else np.ones(length, dtype=bool)
    return like, [float32_of(x) for x, keep in zip(values, kept) if keep], kept


def outcome(call):
    """What a call gives: its result as comparable values (NaN equal to
    NaN), or the type of the error and its message."""
    try:
        result = call()
    except (TypeError, ValueError) as error:
        return type(error), str(error)
    flat = []
    for value in result:
        a = np.asarray(value)
        flat.append((a.dtype.str, a.shape, a.tobytes()) if a.dtype != object else tuple(a.tolist()))
    return tuple(flat)


def check(like, plain, error, name, other, call):
    """call(durations, intensities) with `like` as the column `name` and
    `other` (a plain list) as the other one."""
    args = (like, other) if name == "durations" else (other, like)
    labels = np.array(["s"] * len(other))
    got = outcome(lambda: call(*args, labels))
    if plain is None:
        assert got[0] in error, got
        assert got[1].startswith(name + " "), got
        return
    kept = error
    other = [x for x, keep in zip(other, kept) if keep]
    want = outcome(lambda: call(*((plain, other) if name == "durations" else (other, plain)), labels[kept]))
    assert got == want


FITS = {
    # (durations, intensities, series labels)
    "fit": lambda t, i, s: oska.fit(t, i),
    "fit_least_squares": lambda t, i, s: oska.fit_least_squares(t, i),
    "fit_many": lambda t, i, s: oska.fit_many(s, t, i, threads=2),
    "fit_least_squares_many": lambda t, i, s: oska.fit_least_squares_many(s, t, i, band=True, threads=2),
}


@pytest.mark.parametrize("fit", list(FITS))
@pytest.mark.parametrize("name", ["durations", "intensities"])
@SETTINGS
@given(data=st.data(), length=st.integers(5, 8))
def test_any_array_like_gives_its_points_or_a_clear_error(fit, name, length, data):
    like, plain, error = data.draw(columns(length))
    other = (T + [20] * 3 if name == "intensities" else I + [1.0] * 3)[:length]
    check(like, plain, error, name, [float(x) for x in other], FITS[fit])
