"""OSKA's rainfall intensity-duration fit, from Python.

The coefficients e, b and d of the equation I = b / (tc + d)**e (I in inches
per hour, tc in minutes) exactly as the program ``oska`` computes them: the
same compiled fit, table and report, not a rewrite.

    fit(durations, intensities)         the program's RAIN fit of one run
    fit_many(series, durations, ...)    many series at once, on several threads
    fit_least_squares(durations, ...)   the least-squares fit, as oska-fit gives it
    fit_frame(df, by=...)               both fits of every series of a DataFrame
    table(e, b, d)                      the report's 60 calculated intensities
    report(...)                         the report of one run, as bytes

Their results are the named tuples Fit, FitMany and LeastSquares, the Status
of a fit and the exception Refused: help(oska.Fit) and so on describe each.

Values are stored as the program stores them, in float32: durations and
intensities are rounded to the nearest float32, as the program rounds a
card's field, and e, b and d come back as numpy.float32, so that round(e, 3),
round(b, 1) and round(d, 1) give what the report prints.
"""

import collections.abc
import enum
import numbers
import os
from typing import NamedTuple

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
# classes (Fit, FitMany, LeastSquares, Status, Refused) are the package's
# too, each with its own help, but their pages would bury the functions
# under the methods they inherit from tuple, int and ValueError.
__all__ = [
    "LSQ_DEFAULT_D_MAX",
    "MAX_POINTS",
    "fit",
    "fit_frame",
    "fit_least_squares",
    "fit_many",
    "report",
    "table",
]

#: The most points a run holds (a deck refuses a 21st point card).
MAX_POINTS = _oska.MAX_POINTS

#: The widest d that fit_least_squares searches unless told otherwise.
LSQ_DEFAULT_D_MAX = _oska.LSQ_DEFAULT_D_MAX

_STATUSES = _oska.statuses()

Status = enum.IntEnum("Status", [(name, code) for code, (name, _) in enumerate(_STATUSES)])
Status.__doc__ = """How the fit of a point set ended (fit_many's status array holds these codes).

FITTED: e, b and d hold the coefficients. Otherwise the program refused the
points, with the deck error it writes for them (Status.text(code) gives its
text), in the order the program checks: TOO_MANY_POINTS (more than
MAX_POINTS points), BAD_DURATION (a duration that is not a whole number of
minutes from 0 to 60), MISSING_DURATION (no point at one of 5, 10, 15, 30 and
60 minutes), BAD_INTENSITY (an intensity 0, negative, infinite or NaN), NO_FIT
(no d from 0.0 to 99.9 scores), RISING (the best line rises), TOO_SMALL (b
rounds to 0.0).
"""


def _status_text(status):
    """The program's deck-error text for a refusal, as the report shows it (a
    leading blank, " - ABORT" at the end); "fitted" for FITTED."""
    return _STATUSES[int(status)][1]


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
    trial (int32; -1 unless fitted) and the Status code (int8).
    ``pandas.DataFrame(result._asdict())`` makes a table of it."""

    series: np.ndarray
    e: np.ndarray
    b: np.ndarray
    d: np.ndarray
    best: np.ndarray
    status: np.ndarray


class LeastSquares(NamedTuple):
    """The least-squares fit of the rainfall equation, as oska-fit computes it
    (floats, not rounded): e, b and d; their standard errors se_e, se_b and
    se_d (NaN where not estimated: d at an end of its search, or no degrees
    of freedom); d_at_edge; converged (False only when the iteration limit
    ended it); sse, the minimised sum of squares, and dof, its degrees of
    freedom; the 90 % confidence band of the curve at 1 to 60 minutes
    (band_fit, band_lo, band_hi: arrays of 60, element k for k + 1 minutes);
    the signed difference at every point, equation minus measured in % of
    measured (differences_pct, in the order given), the largest |difference|
    (max_abs_pct) and the root mean square (rms_pct); and the coefficients
    rounded as the report prints them (rounded_e, rounded_b, rounded_d) with
    their largest and root-mean-square differences."""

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
    rounded_e: float
    rounded_b: float
    rounded_d: float
    rounded_max_abs_pct: float
    rounded_rms_pct: float


class Refused(ValueError):
    """The program refused the points: ``text`` is its deck-error text, exactly
    as the report shows it, ``status`` the Status. The message is that text,
    after the count for TOO_MANY_POINTS. A ValueError, like every other
    argument a run cannot take."""

    def __init__(self, status, count=None):
        self.status = Status(status)
        self.text = _status_text(self.status)
        if self.status == Status.TOO_MANY_POINTS:
            super().__init__(f"{count} points, more than the {MAX_POINTS} of a run:{self.text}")
        else:
            super().__init__(self.text)


def _floats(name, values):
    """values as a one-dimensional contiguous float32 array: integers and
    floats of any width, rounded to the nearest float32 (an overflow gives an
    infinity, as a card's field does)."""
    a = np.asarray(values)
    if a.dtype.kind not in "iuf":
        raise TypeError(f"{name} must hold real numbers, not {a.dtype}")
    if a.ndim != 1:
        raise ValueError(f"{name} must be one-dimensional, not {a.ndim}-dimensional")
    with np.errstate(over="ignore"):
        return np.ascontiguousarray(a, dtype=np.float32)


def _points(durations, intensities):
    """The two columns of a point set as float32 arrays of one length."""
    t = _floats("durations", durations)
    i = _floats("intensities", intensities)
    if len(t) != len(i):
        raise ValueError(f"durations and intensities differ in length ({len(t)} and {len(i)})")
    return t, i


def _real(name, value):
    """A real number rounded to float32 (as the program stores e, b and d), as a
    Python float."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a real number, not {type(value).__name__}")
    with np.errstate(over="ignore"):
        return float(np.float32(value))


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
    values that are not real numbers.

    >>> fit([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0])
    Fit(e=0.563, b=21.4, d=3.8, best=38)
    """
    t, i = _points(durations, intensities)
    status, e, b, d, best = _oska.fit(t, i)
    if status != Status.FITTED:
        raise Refused(status, len(t))
    return Fit(np.float32(e), np.float32(b), np.float32(d), best)


def fit_least_squares(durations, intensities, *, in_log=False, d_max=LSQ_DEFAULT_D_MAX):
    """The least-squares fit of I = b / (tc + d)**e that oska-fit computes
    beside the program's fit, from the same library.

    durations (minutes, 0 or more) and intensities (inches per hour,
    positive): any sequences of real numbers, in any order (the fit does not
    depend on it), at least three different durations; as oska-fit does, the
    values are rounded to float32 as the program reads a card's field. The fit
    of I itself (Levenberg-Marquardt over a continuous d from 0 to d_max,
    started from the fit of ln I), or with in_log=True the fit of ln I.

    Returns LeastSquares: the coefficients, their standard errors, the 90 %
    band and the figures. Raises ValueError with the fit's phrase for points
    it cannot fit (a duration negative or not finite, an intensity not
    positive or not finite, fewer than three different durations, a d_max not
    above the lower end of d) and for columns that differ in length,
    TypeError for values that are not real numbers.
    """
    t, i = _points(durations, intensities)
    if isinstance(d_max, bool) or not isinstance(d_max, numbers.Real):
        raise TypeError(f"d_max must be a real number, not {type(d_max).__name__}")
    return LeastSquares(**_oska.fit_least_squares(t, i, bool(in_log), float(d_max)))


def _labels(series):
    """series as a one-dimensional array, and whether its labels must be told
    apart by Python's equality (an object column, or a list that numpy would
    turn into one text, 1 and "1" alike) rather than by numpy's."""
    s = np.asarray(series)
    if s.ndim != 1:
        raise ValueError(f"series must be one-dimensional, not {s.ndim}-dimensional")
    if s.dtype.kind == "O":
        return s, True
    if s.dtype.kind in "US" and not hasattr(series, "dtype"):
        kind = str if s.dtype.kind == "U" else bytes
        if not all(isinstance(x, kind) for x in series):
            values = np.empty(len(s), dtype=object)
            for k, x in enumerate(series):
                values[k] = x
            return values, True
    return s, False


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


def _group(series, count):
    """The rows of each series label, in the order the labels first appear:
    (labels, row order, offsets)."""
    s, by_hash = _labels(series)
    if len(s) != count:
        raise ValueError(f"series and durations differ in length ({len(s)} and {count})")
    if count == 0:
        return s[:0], None, np.zeros(1, dtype=np.int64)
    if by_hash:
        return _group_by_hash(s, count)
    # Rows of a series side by side, the usual table, need no reordering:
    # the starts of the runs of equal labels, when no label starts two runs.
    starts = np.flatnonzero(np.concatenate(([True], s[1:] != s[:-1])))
    labels = s[starts]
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


def _default_threads():
    """The processors this process may run on."""
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


def fit_many(series, durations, intensities, *, threads=None):
    """The program's fit of many series at once, from a long table.

    series, durations, intensities: columns of equal length (numpy arrays,
    pandas columns, lists), one row per point; the rows with the same series
    label (any hashable values: station names, numbers; labels are told apart
    as Python tells them, so 1 and "1" are two series) form one
    series, its points in row order, as fit takes them. The series come out
    in the order their labels first appear.

    threads: how many threads fit the series (default: the processors this
    process may run on); the interpreter lock is released meanwhile.

    Returns FitMany(series, e, b, d, best, status) of numpy arrays, one element
    per series. A series that does not fit is a status, never an exception:
    its e, b and d are NaN and best is -1 (see Status; Status.text(code) gives
    the program's deck-error text). Raises ValueError or TypeError only for the columns
    themselves (lengths that differ, values that are not real numbers, a
    threads value below 1).

    >>> r = fit_many(["a"] * 5, [5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0])
    >>> r.e, r.status
    (array([0.563], dtype=float32), array([0], dtype=int8))
    """
    t, i = _points(durations, intensities)
    if threads is None:
        threads = _default_threads()
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be 1 or more, not {threads}")
    labels, rows, offsets = _group(series, len(t))
    if rows is not None:
        t, i = t[rows], i[rows]
    # More threads than series would only wait; the count also fits a C int.
    threads = min(int(threads), max(len(labels), 1))
    e, b, d, best, status = _oska.fit_many(t, i, offsets, threads)
    return FitMany(labels, e, b, d, best, status)


def table(e, b, d):
    """The report's calculated intensities for 1 to 60 minutes: a float32 array
    of 60 values (element k is tc = k + 1 minutes), b / (tc + d)**e as the
    program computes them. e, b and d are rounded to float32 first, as the
    program stores them (pass fit's results as they are). Where tc + d is 0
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
    report(e=..., b=..., d=...): an EBD run of these coefficients.
    """
    if durations is None and intensities is None:
        if e is None or b is None or d is None:
            raise TypeError("report takes durations and intensities, or e, b and d")
        return _oska.report_ebd(_real("e", e), _real("b", b), _real("d", d))
    if e is not None or b is not None or d is not None:
        raise TypeError("report takes durations and intensities, or e, b and d, not both")
    t, i = _points(durations, intensities)
    status = _oska.fit(t, i)[0]
    if status != Status.FITTED:
        raise Refused(status, len(t))
    return _oska.report_rain(t, i)


# Tables of labelled series: pandas DataFrames (frame.py).
from .frame import fit_frame  # noqa: E402
