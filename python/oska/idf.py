"""The frequency analysis of a rain gauge, as oska-idf makes it, from the
same library: annual maxima from a record, the fit of each duration and its
quantiles with bootstrap intervals, the equation of each return period by
both fits and one equation for every return period. The work runs in the
compiled half without the interpreter lock; tables come back as pandas
DataFrames when pandas is installed, else as dicts of numpy arrays."""
import numpy as np

from . import _oska

DEFAULT_DURATIONS = (5, 10, 15, 30, 60, 120, 180, 360, 720, 1440)
DEFAULT_RETURN_PERIODS = (2, 5, 10, 25, 50, 100)
_MM_PER_INCH = 25.4


def _frame(columns, index=None):
    try:
        import pandas as pd
    except ImportError:
        return columns
    frame = pd.DataFrame(columns)
    return frame.set_index(index) if index else frame


def _scale(units):
    if units not in ("in", "mm"):
        raise ValueError(f"units must be 'in' or 'mm', not {units!r}")
    return _MM_PER_INCH if units == "mm" else 1.0


def _minutes(times):
    t = np.asarray(times)
    if np.issubdtype(t.dtype, np.datetime64):
        return t.astype("datetime64[m]").astype(np.int64)
    if t.dtype == object:  # datetime.datetime, pandas.Timestamp
        return np.array(t, dtype="datetime64[m]").astype(np.int64)
    raise TypeError("times must be datetimes (numpy datetime64, pandas or datetime.datetime)")


def annual_maxima(times, depths, durations=DEFAULT_DURATIONS, *, water_year=1, complete=0.9, units="in"):
    """The annual maxima of a rainfall record at a fixed step (1, 5, 10,
    15 or 60 minutes), as ``oska-idf --record`` makes them: for each
    duration (a multiple of the step) the largest sum over a window sliding
    one step at a time, wholly within the year and without a missing
    interval.

    times : datetimes, each the start of its interval, increasing, a whole
        number of steps apart (a larger gap leaves its intervals missing).
    depths : the depth of each interval, inches (mm with units="mm"); NaN
        for a value missing. Missing intervals are never taken as zeros.
    water_year : the month the years begin (1: calendar years; 10: water
        years named by the calendar year in which they end).
    complete : the share of a year's intervals that must hold a value; the
        other years are left out and listed.

    Returns (maxima, record): maxima a DataFrame of depths (index year,
    one column a duration), record a dict (step, missing, left_out: the
    years left out with their shares). ValueError names the first value
    that cannot follow.
    """
    f = _scale(units)
    r = _oska.annual_maxima(_minutes(times), np.asarray(depths, dtype=np.float64) / f,
                            [int(d) for d in durations], int(water_year), float(complete))
    depths = r["depths"] * f
    columns = {int(d): depths[:, k] for k, d in enumerate(r["durations"])}
    try:
        import pandas as pd
        maxima = pd.DataFrame(columns, index=pd.Index(r["years"], name="year"))
        maxima.columns.name = "duration"
    except ImportError:
        maxima = {"year": r["years"], **columns}
    record = {"step": int(r["step"]), "missing": int(r["missing"]),
              "left_out": dict(zip(r["left_out_years"].tolist(), r["left_out_shares"].tolist()))}
    return maxima, record


def _long(years, durations, depths, f):
    return (np.asarray(years, dtype=np.int64), np.asarray(durations, dtype=np.int64),
            np.asarray(depths, dtype=np.float64) / f)


def _options(distribution, method):
    if distribution not in ("gumbel", "gev"):
        raise ValueError(f"distribution must be 'gumbel' or 'gev', not {distribution!r}")
    if method not in ("lmoments", "ml"):
        raise ValueError(f"method must be 'lmoments' or 'ml', not {method!r}")
    return distribution == "gev", method == "ml"


def _tables(r, f):
    pd_cols = dict(r["per_duration"])
    for k in ("location", "scale", "l1", "l2"):
        pd_cols[k] = pd_cols[k] * f
    q = dict(r["quantiles"])
    for k in ("depth", "intensity", "lo", "hi", "depth_lo", "depth_hi"):
        q[k] = q[k] * f
    return _frame(pd_cols, "duration"), _frame(q, ["duration", "return_period"])


def frequency(years, durations, depths, *, return_periods=DEFAULT_RETURN_PERIODS, distribution="gumbel",
              method="lmoments", bootstrap=1000, seed=1, level=0.90, units="in"):
    """The frequency analysis of a long table of annual maxima (one row a
    year and duration), as oska-idf makes it: each duration's distribution
    (Gumbel or GEV, by L-moments or maximum likelihood), its L-moment
    ratios and probability-plot correlation with the critical value at 10 %,
    and the quantile of each return period with its bootstrap interval
    (``bootstrap`` resamples of the years, ``seed``; 0: none).

    Returns a dict: per_duration and quantiles (DataFrames; quantiles'
    lo and hi are the intensity's interval, depth_lo and depth_hi the
    depth's), notes. ValueError says why a table cannot be analysed (a
    duration with fewer than 10 years, a year given twice).
    """
    f = _scale(units)
    gev, ml = _options(distribution, method)
    r = _oska.frequency(*_long(years, durations, depths, f), gev, ml, [float(t) for t in return_periods],
                        int(bootstrap), int(seed), float(level))
    per_duration, quantiles = _tables(r, f)
    return {"per_duration": per_duration, "quantiles": quantiles, "notes": list(r["notes"])}


def idf(years, durations, depths, *, return_periods=DEFAULT_RETURN_PERIODS, distribution="gumbel",
        method="lmoments", bootstrap=1000, seed=1, level=0.90, units="in"):
    """frequency(), and the equation I = b / (t + d)**e of each return
    period by the program's fit (the quantiles at 5 to 60 minutes, bit for
    bit as oska fits them; program_refusal 0 where it fits) and by least
    squares over every duration, with intervals of e, b and d and of the
    equation's intensity at each duration from the same resamples
    (intensity_lo, intensity_hi: return period by duration, in/hr); and
    general, I = k T**m / (t + d)**e over the whole table. The equations'
    b and k are in/hr whatever the units.
    """
    f = _scale(units)
    gev, ml = _options(distribution, method)
    r = _oska.idf(*_long(years, durations, depths, f), gev, ml, [float(t) for t in return_periods],
                  int(bootstrap), int(seed), float(level))
    per_duration, quantiles = _tables(r, f)
    eq = dict(r["equations"])
    bands = {"intensity_lo": eq.pop("intensity_lo") * f, "intensity_hi": eq.pop("intensity_hi") * f}
    return {"per_duration": per_duration, "quantiles": quantiles, "equations": _frame(eq, "return_period"),
            "bands": bands, "general": dict(r["general"]), "notes": list(r["notes"])}
