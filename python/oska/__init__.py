"""OSKA's rainfall intensity-duration fit, from Python.

The coefficients e, b and d of the equation I = b / (tc + d)**e (I in inches
per hour, tc in minutes) exactly as the program ``oska`` computes them: the
same compiled fit, table and report, not a rewrite.

    fit(durations, intensities)         the program's RAIN fit of one run
    fit_many(series, durations, ...)    many series at once, on several threads
    fit_least_squares(durations, ...)   the least-squares fit, as oska-fit gives it
    fit_least_squares_many(series, ...) that fit of many series, on several threads
    fit_frame(df, by=...)               both fits of every series of a DataFrame
    fit_xarray(intensity, dim=...)      both fits of every cell of a grid (dask too)
    frequency_xarray(maxima, ...)       annual maxima of every cell to quantiles and equations
    annual_maxima(times, depths, ...)   a gauge's record to its annual maxima, as oska-idf makes them
    frequency(years, durations, ...)    a station's annual maxima to quantiles with bootstrap intervals
    idf(years, durations, ...)          and to both equations of each return period and one for all
    table(e, b, d)                      the report's 60 calculated intensities
    report(...)                         the report of one run, as bytes

Their results are the named tuples Fit, FitMany, LeastSquares and
LeastSquaresMany, the Status and LeastSquaresStatus of a fit and the
exception Refused: help(oska.Fit) and so on describe each. Intensities are
in inches per hour, or in mm/h with units="mm" where a function takes it.

Values are stored as the program stores them, in float32: durations and
intensities are rounded to the nearest float32, as the program rounds a
card's field, and e, b and d come back as numpy.float32, so that round(e, 3),
round(b, 1) and round(d, 1) give what the report prints.
"""

import collections.abc
import enum
import math
import numbers
import os
from fractions import Fraction
from typing import NamedTuple, Optional

import sys

_USE = ("run it with the interpreter the build chose (configuring says \"Python module built for "
        "...\"; Debian's is /usr/bin/python3, with python3-numpy)")
try:
    import numpy as np
except ImportError as missing:
    raise ImportError(f"oska needs numpy, which this Python cannot import: {sys.executable} "
                      f"(Python {sys.version.split()[0]}); {_USE}") from missing
try:
    from . import _oska
except ImportError as missing:
    raise ImportError(f"oska's compiled half does not load into this Python: {sys.executable} "
                      f"(Python {sys.version.split()[0]}); {_USE}") from missing

# What help(oska) documents: the functions and constants. The result
# classes (Fit, FitMany, LeastSquares, LeastSquaresMany, Status,
# LeastSquaresStatus, Refused) are the package's
# too, each with its own help, but their pages would bury the functions
# under the methods they inherit from tuple, int and ValueError.
__all__ = [
    "LSQ_DEFAULT_D_MAX",
    "MAX_POINTS",
    "MM_PER_INCH",
    "annual_maxima",
    "fit",
    "fit_frame",
    "fit_least_squares",
    "fit_least_squares_many",
    "fit_many",
    "fit_xarray",
    "frequency",
    "frequency_xarray",
    "idf",
    "report",
    "table",
]

#: The most points a run holds (a deck refuses a 21st point card).
MAX_POINTS = _oska.MAX_POINTS

#: Millimetres in an inch: units="mm" divides intensities in mm/h by it.
MM_PER_INCH = 25.4

#: The widest d that fit_least_squares searches unless told otherwise.
LSQ_DEFAULT_D_MAX = _oska.LSQ_DEFAULT_D_MAX

_STATUSES = _oska.statuses()

Status = enum.IntEnum("Status", [(name, code) for code, (name, _) in enumerate(_STATUSES)])
Status.__doc__ = """How the fit of a point set ended (fit_many's status array holds these codes).

FITTED: e, b and d hold the coefficients. Otherwise the program refused the
points, with the deck error it writes for them (Status.text(code) gives its
text; Status(code).name the name, and FitMany.status_names every series'
name), in the order the program checks: TOO_MANY_POINTS (more than
MAX_POINTS points), BAD_DURATION (a duration that is not a whole number of
minutes from 0 to 60), MISSING_DURATION (no point at one of 5, 10, 15, 30 and
60 minutes), BAD_INTENSITY (an intensity 0, negative, infinite or NaN), NO_FIT
(no d from 0.0 to 99.9 scores), RISING (the best line rises), TOO_SMALL (b
rounds to 0.0).
"""


def _status_text(status):
    """The program's deck-error text for a refusal, as the report shows it
    after the blank that starts its line (" - ABORT" at the end); "fitted"
    for FITTED."""
    return _STATUSES[int(status)][1].removeprefix(" ")


_STATUS_NAMES = np.array([name for name, _ in _STATUSES])


Status.text = staticmethod(_status_text)


class Fit(NamedTuple):
    """The program's fit of one run: e, b and d as the program stores them
    (numpy.float32) and the number of the best trial of d, from 0 (trial k
    tries d = k/10)."""

    e: np.float32
    b: np.float32
    d: np.float32
    best: int


class FitMany(NamedTuple):
    """The fits of many series, one element per series in the order the series
    first appear: the label, e, b and d (float32; NaN unless fitted), the best
    trial (int32; -1 unless fitted), the Status code (int8; status_names
    gives their names as text) and unsorted (bool: a duration stands before
    a shorter one; the program's fit scores consecutive points, so sorting
    them could change e, b and d); and what choosing between this fit and
    the least-squares one needs, as oska-fit gives it (float64, NaN unless
    fitted): the largest |difference| on the series' points (max_abs_pct),
    the root mean square (rms_pct) and the worst under-prediction
    (worst_under_pct, the most negative difference: the equation below the
    data), each equation minus measured in % of measured, and d_at_end
    (bool: d at an end of the program's search, 0.0 or 99.9).
    ``pandas.DataFrame(result._asdict())`` makes a table of it."""

    series: np.ndarray
    e: np.ndarray
    b: np.ndarray
    d: np.ndarray
    best: np.ndarray
    status: np.ndarray
    unsorted: np.ndarray
    max_abs_pct: np.ndarray
    rms_pct: np.ndarray
    worst_under_pct: np.ndarray
    d_at_end: np.ndarray

    @property
    def status_names(self):
        """The name of each series' Status ("FITTED", "RISING", ...), as text."""
        return _STATUS_NAMES[self.status]


class LeastSquares(NamedTuple):
    """The least-squares fit of the rainfall equation, as oska-fit computes it
    (floats, not rounded): e, b and d; their standard errors se_e, se_b and
    se_d (NaN where not estimated: d at an end of its search, or no degrees
    of freedom); d_at_edge; converged (False only when the iteration limit
    ended it); sse, the minimised sum of squares, and dof, its degrees of
    freedom; the 90 % confidence band of the curve at 1 to 60 minutes, or
    to the longest duration when that is longer (a week at most), as
    oska-fit gives it (band_fit, band_lo, band_hi: arrays of 60 or more,
    element k for k + 1 minutes; band_lo and band_hi NaN where no band is
    given);
    the signed difference at every point, equation minus measured in % of
    measured (differences_pct, in the order given), the largest |difference|
    (max_abs_pct), the root mean square (rms_pct) and the worst
    under-prediction (worst_under_pct: the most negative difference, where
    the equation is furthest below the data, the unsafe side); and the coefficients
    rounded as the report prints them (rounded_e, rounded_b, rounded_d) with
    their largest and root-mean-square differences; notes, a tuple of
    oska-fit's notes of the fit where it is not to be trusted (d at an end
    of its search, coefficients not determined, a band conditional on d, a
    poor fit, scatter that grows with intensity)."""

    e: float
    b: float
    d: float
    se_e: float
    se_b: float
    se_d: float
    d_at_edge: bool
    converged: bool
    sse: float
    dof: int
    band_fit: np.ndarray
    band_lo: np.ndarray
    band_hi: np.ndarray
    differences_pct: np.ndarray
    max_abs_pct: float
    rms_pct: float
    worst_under_pct: float
    rounded_e: float
    rounded_b: float
    rounded_d: float
    rounded_max_abs_pct: float
    rounded_rms_pct: float
    notes: tuple


if LeastSquares._fields != tuple(_oska.LEAST_SQUARES_FIELDS):
    raise ImportError("oska's compiled half gives other least-squares fields than oska/__init__.py names: "
                      "rebuild the package")

_LSQ_STATUSES = _oska.least_squares_statuses()

LeastSquaresStatus = enum.IntEnum(
    "LeastSquaresStatus", [(name, code) for code, (name, _) in enumerate(_LSQ_STATUSES)])
LeastSquaresStatus.__doc__ = """How the least-squares fit of a series ended
(fit_least_squares_many's status array holds these codes): FITTED, or the
reason the fit refused the points (LeastSquaresStatus.text(code) gives the
phrase that fit_least_squares raises with): BAD_DURATION (a duration
negative or not finite), BAD_INTENSITY (an intensity not above 0 or not
finite), TOO_FEW_DURATIONS (fewer than three different durations),
BAD_D_MAX (d_max not above the lower end of d), NOT_FINITE (the fit ends
at coefficients or figures that are not finite numbers: no curve of this
form meets the points; fit_least_squares says which)."""
LeastSquaresStatus.text = staticmethod(lambda status: _LSQ_STATUSES[int(status)][1])
_LSQ_STATUS_NAMES = np.array([s.name for s in LeastSquaresStatus])


class LeastSquaresMany(NamedTuple):
    """The least-squares fits of many series, one element per series in the
    order the series first appear, as LeastSquares gives them for one: the
    label; the LeastSquaresStatus code (int8; status_names gives the
    names); refusal (objects: None when fitted, else the phrase that
    fit_least_squares raises for the series, which says which coefficient
    is not finite); e, b, d, their standard errors, sse, the figures and the rounded
    coefficients' figures (float64; NaN unless fitted, the errors NaN where
    not estimated); d_at_edge and converged (bool; False unless fitted);
    dof (int32; 0 unless fitted); and, when asked for with band=True, the
    90 % band as three float64 arrays of (series, minutes), column k for
    k + 1 minutes, minutes 60 or as far as the longest duration of any
    series (NaN past a series' own band; else None). What choosing between this fit and the program's
    needs is here per series: max_abs_pct, rms_pct, worst_under_pct (the
    most negative difference, the equation below the data) and d_at_edge.
    ``pandas.DataFrame({k: v for k, v in r._asdict().items() if k[:4] != "band"})``
    makes a table of it."""

    series: np.ndarray
    status: np.ndarray
    refusal: np.ndarray
    e: np.ndarray
    b: np.ndarray
    d: np.ndarray
    se_e: np.ndarray
    se_b: np.ndarray
    se_d: np.ndarray
    d_at_edge: np.ndarray
    converged: np.ndarray
    sse: np.ndarray
    dof: np.ndarray
    max_abs_pct: np.ndarray
    rms_pct: np.ndarray
    worst_under_pct: np.ndarray
    rounded_e: np.ndarray
    rounded_b: np.ndarray
    rounded_d: np.ndarray
    rounded_max_abs_pct: np.ndarray
    rounded_rms_pct: np.ndarray
    band_fit: Optional[np.ndarray]
    band_lo: Optional[np.ndarray]
    band_hi: Optional[np.ndarray]

    @property
    def status_names(self):
        """The name of each series' LeastSquaresStatus ("FITTED", ...), as text."""
        return _LSQ_STATUS_NAMES[self.status]


class Refused(ValueError):
    """The program refused the points: ``text`` is its deck-error text as the
    report shows it after the blank that starts the line, ``status`` the
    Status. The message is that text, after the count for TOO_MANY_POINTS. A
    ValueError, like every other argument a run cannot take."""

    def __init__(self, status, count=None):
        self.status = Status(status)
        self.text = _status_text(self.status)
        if self.status == Status.TOO_MANY_POINTS:
            super().__init__(f"{count} points, more than the {MAX_POINTS} of a run: {self.text}")
        else:
            super().__init__(self.text)


_FLOAT32_MAX_BITS = 128  # 2**128 is the first power of two float32 cannot hold


def _nearest_float32(value):
    """A rational value (an int of any size, a Fraction) rounded once to the
    nearest float32, halves to even, as a Python float; beyond the largest
    float32, an infinity. (float(value) would round twice, to a double
    first, and can land on the other side of a float32 halfway point.)"""
    q = Fraction(value)
    if q == 0:
        return 0.0
    sign, q = (-1.0, -q) if q < 0 else (1.0, q)
    top = q.numerator.bit_length() - q.denominator.bit_length()
    if Fraction(2) ** top > q:
        top -= 1
    # float32 keeps 24 bits below the leading one, fewer below 2**-126.
    ulp = Fraction(2) ** (max(top, -126) - 23)
    rounded = round(q / ulp) * ulp
    if rounded >= Fraction(2) ** _FLOAT32_MAX_BITS:
        return sign * math.inf
    return sign * float(rounded)


def _float32_of(name, x):
    """One element of an object column as a float32 value, or TypeError."""
    if isinstance(x, (bool, np.bool_)) or not isinstance(x, numbers.Real):
        raise TypeError(f"{name} must hold real numbers, not object")
    if isinstance(x, numbers.Rational):
        return _nearest_float32(int(x) if isinstance(x, numbers.Integral) else x)
    with np.errstate(over="ignore"):
        return np.float32(x)


def _floats(name, values):
    """values as a one-dimensional contiguous float32 array, and the mask of a
    numpy masked array (None for any other): integers and floats of any
    width, each rounded once to the nearest float32 (an overflow gives an
    infinity, as a card's field does)."""
    mask = np.ma.getmaskarray(values) if isinstance(values, np.ma.MaskedArray) else None
    try:
        a = np.asarray(values.data if mask is not None else values)
    except ValueError as error:
        raise ValueError(f"{name} is not a column of numbers: {error}") from None
    if a.dtype.kind == "f" and not isinstance(values, np.ndarray) and a.size and _beyond_2_53(a):
        # numpy reads a list of floats and ints beyond 2**53 as doubles,
        # rounding those ints twice: take the values themselves.
        a = np.asarray(values, dtype=object)
    if a.dtype.kind == "O":
        # Python's own numbers (ints too large for any numpy type among
        # them), each rounded as a field is; what a mask hides is no point,
        # whatever it holds.
        if mask is not None and mask.shape == a.shape and mask.any():
            a = a.copy()
            a[mask] = 0
        a = np.array([_float32_of(name, x) for x in a.flat], dtype=np.float32).reshape(a.shape)
    elif a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not {a.ndim}-dimensional")
    if a.dtype != np.float32 and len(a) <= _SMALL:
        small = _small_float32(a)
        if small is not None:
            return small, mask
    with np.errstate(over="ignore"):
        return np.ascontiguousarray(a, dtype=np.float32), mask


# Columns of at most this many values are rounded to float32 by way of
# Python's floats: numpy's casting lets the interpreter lock go even for a
# handful of values, and Python threads calling the fits at once then hand
# the lock to each other at every call, each call many times slower.
_SMALL = 256
_FLOAT32_MAX = float(np.finfo(np.float32).max)


def _small_float32(a):
    """a (one-dimensional, integers or floats) as float32 without numpy's
    casting loop, the same values to the bit; None where that needs the
    general conversion: long double, an int beyond 2**53 (a double would
    round it first), a value beyond float32, NaN."""
    if a.dtype.kind not in "iuf" or a.dtype == np.longdouble:
        return None
    values = a.tolist()
    limit = 2.0 ** 53 if a.dtype.kind in "iu" else _FLOAT32_MAX
    if not all(abs(v) <= limit for v in values):
        return None
    return np.array(values, dtype=np.float32)


def _beyond_2_53(a):
    """Whether an array of floats holds a value of 2**53 or more in size (a
    short one looked at in Python, without numpy's loops)."""
    if a.ndim == 1 and len(a) <= _SMALL:
        return any(abs(v) >= 2.0 ** 53 for v in a.tolist())
    with np.errstate(invalid="ignore"):
        return bool(np.any(np.abs(a) >= 2.0 ** 53))


def _kept(*masks):
    """The rows that no mask leaves out, or None when every row is kept."""
    masks = [m for m in masks if m is not None and m.any()]
    if not masks:
        return None
    masked = masks[0].copy()
    for m in masks[1:]:
        masked |= m
    return ~masked


def _points(durations, intensities, units="in"):
    """The two columns of a point set as float32 arrays of one length, the
    rows a numpy mask leaves out taken away, and the intensities in inches
    per hour."""
    t, t_mask = _floats("durations", durations)
    i, i_mask = _floats("intensities", intensities)
    if len(t) != len(i):
        raise ValueError(f"durations and intensities differ in length ({len(t)} and {len(i)})")
    kept = _kept(t_mask, i_mask)
    if kept is not None:
        t, i = t[kept], i[kept]
    return t, _in_inches(i, units), kept


def _in_inches(i, units):
    """Intensities read in `units` as float32, in inches per hour: mm/h values
    divided by 25.4 and rounded to float32 again, as oska-fit reads them."""
    if _millimetres(units):
        i = (i.astype(np.float64) / MM_PER_INCH).astype(np.float32)
    return i


def _millimetres(units):
    """Whether units asks for millimetres (mm/h); "in" is inches per hour."""
    if not isinstance(units, str):
        raise TypeError(f"units must be 'in' or 'mm', not {type(units).__name__}")
    if units not in ("in", "mm"):
        raise ValueError(f"units must be 'in' or 'mm', not {units!r}")
    return units == "mm"


def _real(name, value):
    """A real number rounded once to float32 (as the program stores e, b and
    d), as a Python float: an int of any size too, beyond float32 an
    infinity."""
    if isinstance(value, (bool, np.bool_)) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    return float(_float32_of(name, value))


def fit(durations, intensities):
    """The program's RAIN fit of the points, in the order given.

    durations: minutes, each a whole number from 0 to 60 (the deck's rule);
    intensities: inches per hour. Any sequence or array of real numbers, at
    most MAX_POINTS of each; both are rounded to float32 as the program reads
    a card's field. The order matters, as in the deck: the fit scores pairs of
    consecutive points.

    Returns Fit(e, b, d, best): the coefficients as numpy.float32, exactly as
    the program stores them, and the best trial.

    Raises Refused, a ValueError, with the program's own deck-error text for
    points that the program refuses: more than MAX_POINTS of them, a duration
    that is not a whole minute from 0 to 60, no point at one of 5, 10, 15, 30
    and 60 minutes, an intensity 0, negative, infinite or NaN, no d that fits,
    rising intensities, b too small (see Status). Raises ValueError for
    columns that differ in length or are not one-dimensional, TypeError for
    values that are not real numbers. The points that a numpy masked array
    masks (in either column) are left out, as if they were not there.

    >>> fit([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0])
    Fit(e=0.563, b=21.4, d=3.8, best=38)
    """
    t, i, _ = _points(durations, intensities)
    status, e, b, d, best = _oska.fit(t, i)
    if status != Status.FITTED:
        raise Refused(status, len(t))
    return Fit(np.float32(e), np.float32(b), np.float32(d), best)


def _d_max(d_max):
    if isinstance(d_max, (bool, np.bool_)) or not isinstance(d_max, numbers.Real):
        raise TypeError(f"d_max must be a real number, not {type(d_max).__name__}")
    return float(d_max)


# What the least-squares fit gives in units of intensity (b, its error, the
# band) and of intensity squared (sse): scaled for units="mm".
_LSQ_INTENSITIES = ("b", "se_b", "rounded_b", "band_fit", "band_lo", "band_hi")


def _lsq_in_mm(r):
    """The results of a least-squares fit in inches per hour (a LeastSquares
    or LeastSquaresMany), in mm/h."""
    scaled = {name: getattr(r, name) * MM_PER_INCH for name in _LSQ_INTENSITIES
              if getattr(r, name) is not None}
    return r._replace(sse=r.sse * MM_PER_INCH ** 2, **scaled)


def fit_least_squares(durations, intensities, *, in_log=False, d_max=LSQ_DEFAULT_D_MAX, units="in"):
    """The least-squares fit of I = b / (tc + d)**e that oska-fit computes
    beside the program's fit, from the same library.

    durations (minutes, 0 or more) and intensities (inches per hour,
    positive): any sequences of real numbers, in any order (the fit does not
    depend on it), at least three different durations; as oska-fit does, the
    values are rounded to float32 as the program reads a card's field. The fit
    of I itself (Levenberg-Marquardt over a continuous d from 0 to d_max,
    started from the fit of ln I), or with in_log=True the fit of ln I. The
    points that a numpy masked array masks are left out.

    units="mm": the intensities are in mm/h, and so is every intensity that
    comes back (b, se_b, rounded_b, the band; sse in (mm/h)**2), as
    ``oska-fit --units mm`` reads and writes them: each value is rounded to
    float32, divided by 25.4 and rounded again, fitted in inches per hour,
    and the results multiplied by 25.4. e, d and the figures in % do not
    depend on the unit.

    Python threads calling it at once take the time one thread takes (it
    keeps the interpreter lock below 200 points, where handing the lock over
    costs more than the fit): fit_least_squares_many fits many series on
    every core.

    Returns LeastSquares: the coefficients, their standard errors, the 90 %
    band and the figures. Raises ValueError with the fit's phrase for points
    it cannot fit (a duration negative or not finite, an intensity not
    positive or not finite, fewer than three different durations, a d_max not
    above the lower end of d) and for columns that differ in length,
    TypeError for values that are not real numbers.
    """
    t, i, _ = _points(durations, intensities, units)
    r = LeastSquares._make(_oska.fit_least_squares(t, i, bool(in_log), _d_max(d_max)))
    return _lsq_in_mm(r) if units == "mm" else r


def fit_least_squares_many(series, durations, intensities, *, in_log=False, d_max=LSQ_DEFAULT_D_MAX,
                           units="in", band=False, threads=None):
    """The least-squares fit of many series at once, from a long table: the
    counterpart of fit_many for fit_least_squares.

    series, durations, intensities: a long table as fit_many takes it (the
    same labels, the same order of the series, masked rows left out); each
    series is fitted as fit_least_squares fits its points, with the same
    in_log, d_max and units, and gives the same values to the bit. band=True
    adds the 90 % band of every series ((series, 60) arrays for durations
    to an hour, 1.4 KB a series; wider for longer durations). threads: how many threads fit the series (default: the
    processors this process may run on), the interpreter lock released
    meanwhile; Ctrl-C stops them (and the grouping of the rows) within a
    tenth of a second.

    Returns LeastSquaresMany of numpy arrays, one element per series. A
    series the fit refuses is a status, never an exception (NaN in its
    reals; LeastSquaresStatus.text(code) is the phrase). Raises ValueError or
    TypeError only for the arguments themselves.
    """
    mm = _millimetres(units)
    limit = _d_max(d_max)
    if threads is not None:
        _threads(threads, 1)
    labels, t, i, offsets = _long_table(series, durations, intensities, units)
    columns = _oska.fit_least_squares_many(t, i, offsets, bool(in_log), limit, bool(band),
                                           _threads(threads, len(labels)))
    refusal = np.empty(len(labels), dtype=object)
    refusal[:] = columns.pop("refusal")
    r = LeastSquaresMany(series=labels, refusal=refusal, **columns)
    return _lsq_in_mm(r) if mm else r


def _labels(series):
    """series as a one-dimensional array; whether its labels must be told
    apart by Python's equality (an object column, or a list that numpy would
    turn into one text, 1 and "1" alike, or whose texts end in NUL
    characters, which numpy's texts drop) rather than by numpy's; and the
    mask of a numpy masked array (None for any other)."""
    mask = np.ma.getmaskarray(series) if isinstance(series, np.ma.MaskedArray) else None
    s = np.asarray(series.data if mask is not None else series)
    if s.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {s.ndim}-dimensional")
    if s.dtype.kind == "O":
        return s, True, mask
    if s.dtype.kind in "US" and not hasattr(series, "dtype"):
        kind, nul = (str, "\0") if s.dtype.kind == "U" else (bytes, b"\0")
        if not all(isinstance(x, kind) and not x.endswith(nul) for x in series):
            values = np.empty(len(s), dtype=object)
            for k, x in enumerate(series):
                values[k] = x
            return values, True, mask
    return s, False, mask


def _group_by_hash(s, count):
    """_group for labels told apart by Python's equality (None, pandas.NA,
    values of mixed types): a code a label, in the order they first appear."""
    first_seen = {}
    try:
        code = np.fromiter((first_seen.setdefault(x, len(first_seen)) for x in s), dtype=np.int64,
                           count=count)
    except TypeError:
        unhashable = next(x for x in s if not isinstance(x, collections.abc.Hashable))
        raise TypeError(f"series labels must be hashable, not {type(unhashable).__name__}") from None
    labels = np.empty(len(first_seen), dtype=object)
    for k, x in enumerate(first_seen):
        labels[k] = x
    offsets = np.zeros(len(labels) + 1, dtype=np.int64)
    np.cumsum(np.bincount(code, minlength=len(labels)), out=offsets[1:])
    # Codes count up in the order of first appearance: the rows of every
    # series stand together exactly when the codes never go down.
    rows = None if np.all(code[1:] >= code[:-1]) else np.argsort(code, kind="stable")
    return labels, rows, offsets


def _label_bytes(s):
    """The labels of a numpy column as rows of bytes, equal exactly where
    numpy's == holds them equal (0.0 and -0.0 one label, every NaN one), or
    None for a dtype whose bytes do not tell that (long double, complex,
    dates, records)."""
    kind, size = s.dtype.kind, s.dtype.itemsize
    if kind in "iub" or kind in "US":
        native = np.ascontiguousarray(s, dtype=s.dtype.newbyteorder("="))
    elif kind == "f" and size <= 8:
        native = np.array(s, dtype=s.dtype.newbyteorder("="))
        native[native == 0] = 0
        native[np.isnan(native)] = np.nan
    else:
        return None
    return native.view(np.uint8).reshape(len(s), size) if size else np.zeros((len(s), 0), np.uint8)


def _group(s, by_hash, count):
    """The rows of each series label (s from _labels), in the order the
    labels first appear: (labels, row order, offsets)."""
    if count == 0:
        return s[:0], None, np.zeros(1, dtype=np.int64)
    if by_hash:
        return _group_by_hash(s, count)
    # Rows of a series side by side, the usual table, need no reordering:
    # the starts of the runs of equal labels, when no label starts two runs
    # (at once when the labels of the runs go up).
    starts = np.flatnonzero(np.concatenate(([True], s[1:] != s[:-1])))
    labels = s[starts]
    if np.all(labels[1:] > labels[:-1]):
        return labels, None, np.append(starts, count).astype(np.int64)
    keys = _label_bytes(s)
    if keys is not None:
        # One pass over the rows with a table of the labels seen (stopped by
        # Ctrl-C like the fits): the first row of each label, and the rows
        # in label order when they do not stand so already.
        first, offsets, rows = _oska.group_rows(keys)
        return s[first], rows, offsets
    if len(np.unique(labels)) == len(labels):
        return labels, None, np.append(starts, count).astype(np.int64)
    uniq, first, inverse = np.unique(s, return_index=True, return_inverse=True)
    by_first = np.argsort(first, kind="stable")
    rank = np.empty(len(uniq), dtype=np.int64)
    rank[by_first] = np.arange(len(uniq))
    code = rank[inverse]
    rows = np.argsort(code, kind="stable")
    offsets = np.zeros(len(uniq) + 1, dtype=np.int64)
    np.cumsum(np.bincount(code, minlength=len(uniq)), out=offsets[1:])
    return uniq[by_first], rows, offsets


def _long_table(series, durations, intensities, units="in"):
    """A long table's columns grouped by series: (labels, t, i, offsets), t
    and i float32 with the rows of each series together in their order, i
    in inches per hour; rows that a numpy mask leaves out (in any column)
    taken away."""
    t, t_mask = _floats("durations", durations)
    i, i_mask = _floats("intensities", intensities)
    if len(t) != len(i):
        raise ValueError(f"durations and intensities differ in length ({len(t)} and {len(i)})")
    s, by_hash, s_mask = _labels(series)
    if len(s) != len(t):
        raise ValueError(f"series and durations differ in length ({len(s)} and {len(t)})")
    kept = _kept(s_mask, t_mask, i_mask)
    if kept is not None:
        s, t, i = s[kept], t[kept], i[kept]
    labels, rows, offsets = _group(s, by_hash, len(t))
    if rows is not None:
        t, i = t[rows], i[rows]
    return labels, t, _in_inches(i, units), offsets


def _threads(threads, count):
    """The threads to fit `count` series on."""
    if threads is None:
        threads = _default_threads()
    if isinstance(threads, (bool, np.bool_)) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be 1 or more, not {threads}")
    # More threads than series would only wait; the count also fits a C int.
    return min(int(threads), max(count, 1))


def _default_threads():
    """The processors this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def fit_many(series, durations, intensities, *, threads=None, units="in"):
    """The program's fit of many series at once, from a long table.

    series, durations, intensities: columns of equal length (numpy arrays,
    pandas columns, lists), one row per point; the rows with the same series
    label (any hashable values: station names, numbers; labels are told apart
    as Python tells them, so 1 and "1", or "a" and "a\\0", are two series)
    form one series, its points in row order, as fit takes them. The series
    come out in the order their labels first appear. The rows that a numpy
    masked array masks (in any of the three columns) are left out.

    threads: how many threads fit the series (default: the processors this
    process may run on); the interpreter lock is released meanwhile. Ctrl-C
    (any signal handler that raises) stops the fits, and the grouping of the
    rows, within a tenth of a second (milliseconds as measured) and raises
    its exception once every thread has stopped.

    units="mm": the intensities are in mm/h (each rounded to float32, divided
    by 25.4 and rounded again, as oska-fit reads them), and b comes back in
    mm/h (the program's b times 25.4, as float32); e and d are the same in
    either unit.

    Returns FitMany(series, e, b, d, best, status, unsorted, max_abs_pct,
    rms_pct, worst_under_pct, d_at_end) of numpy arrays, one element per
    series. A series that does not fit is a status, never an
    exception: its e, b and d are NaN and best is -1 (see Status;
    Status.text(code) gives the program's deck-error text, status_names the
    names). unsorted tells which series had a duration before a shorter
    one. Raises ValueError or TypeError only for the columns themselves
    (lengths that differ, values that are not real numbers, a threads value
    below 1, units other than "in" and "mm").

    >>> r = fit_many(["a"] * 5, [5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0])
    >>> r.e, r.status_names
    (array([0.563], dtype=float32), array(['FITTED'], dtype='<U16'))
    """
    mm = _millimetres(units)
    if threads is not None:
        _threads(threads, 1)
    labels, t, i, offsets = _long_table(series, durations, intensities, units)
    e, b, d, *rest = _oska.fit_many(t, i, offsets, _threads(threads, len(labels)))
    if mm:
        b = (b.astype(np.float64) * MM_PER_INCH).astype(np.float32)
    return FitMany(labels, e, b, d, *rest)


def table(e, b, d):
    """The report's calculated intensities for 1 to 60 minutes: a float32 array
    of 60 values (element k is tc = k + 1 minutes), b / (tc + d)**e as the
    program computes them. e, b and d are rounded to float32 first, as the
    program stores them (pass fit's results as they are); a value beyond
    float32, an int of any size too, is an infinity. Where tc + d is 0
    or below with e not 0, the program's run-time error report of the power
    goes to standard error and the value is what the arithmetic gives (an
    infinity or NaN), as in the report.
    """
    return _oska.table(_real("e", e), _real("b", b), _real("d", d))


def report(durations=None, intensities=None, *, e=None, b=None, d=None):
    """The report of one run, as the bytes ``oska`` writes for it: from the
    line control of the method line to the page eject, CR LF line control
    and all (the bytes that follow the run card's copy in the program's
    report).

    report(durations, intensities): a RAIN run of the points (the fit, then
    the report with the matched rows), with fit's rules and exceptions;
    report(e=..., b=..., d=...): an EBD run of these coefficients, each
    rounded to float32 as table rounds them (beyond float32, an infinity,
    which the report prints as its field's fill).
    """
    if durations is None and intensities is None:
        if e is None or b is None or d is None:
            raise TypeError("report takes durations and intensities, or e, b and d")
        return _oska.report_ebd(_real("e", e), _real("b", b), _real("d", d))
    if e is not None or b is not None or d is not None:
        raise TypeError("report takes durations and intensities, or e, b and d, not both")
    t, i, _ = _points(durations, intensities)
    status = _oska.fit(t, i)[0]
    if status != Status.FITTED:
        raise Refused(status, len(t))
    return _oska.report_rain(t, i)


# Tables of labelled series and grids: pandas (frame.py) and xarray (grid.py).
from .frame import fit_frame  # noqa: E402
from .grid import fit_xarray, frequency_xarray  # noqa: E402
from .idf import annual_maxima, frequency, idf  # noqa: E402
