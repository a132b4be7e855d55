"""Both fits of every series of a pandas DataFrame, as a DataFrame."""

import numbers
import os

import numpy as np

from . import _frames, _oska

_PROGRAM = "program"
_LEAST_SQUARES = {False: "least_squares", True: "least_squares_log"}

_OUTCOMES = _frames.outcomes()
# Every status name, the program's first in the order of oska.Status, then
# those only the least-squares fit has.
_PROGRAM_NAMES = {text: name for name, text in _oska.statuses()}
_STATUS_OF_REFUSAL = {number: _PROGRAM_NAMES[text] for number, text in _OUTCOMES["program"].items()}
_STATUS_OF_LSQ = {number: name for number, (name, _) in _OUTCOMES["least_squares"].items()}
STATUS_NAMES = [name for name, _ in _oska.statuses()]
STATUS_NAMES += [n for n in _STATUS_OF_LSQ.values() if n not in STATUS_NAMES]



def _codes(names_by_number):
    """A table from an outcome's number to the code of its name in STATUS_NAMES."""
    table = np.zeros(max(names_by_number) + 1, dtype=np.int8)
    for number, name in names_by_number.items():
        table[number] = STATUS_NAMES.index(name)
    return table


_CODE_OF_REFUSAL = _codes(_STATUS_OF_REFUSAL)
_CODE_OF_LSQ = _codes(_STATUS_OF_LSQ)

#: The minutes of the 90 % band: the report's table, 1 to 60.
BAND_MINUTES = np.arange(_frames.BAND_FIRST_MINUTE, _frames.BAND_FIRST_MINUTE + _frames.BAND_MINUTES)

# The decimals the report prints of e, b and d.
_PRINTED = {"e": 3, "b": 1, "d": 1}


def _pandas():
    try:
        import pandas
    except ImportError as missing:
        raise ImportError("oska.fit_frame needs pandas (Debian: python3-pandas)") from missing
    return pandas


def _threads(threads):
    if threads is None:
        try:
            return len(os.sched_getaffinity(0))
        except (AttributeError, OSError):
            return os.cpu_count() or 1
    if isinstance(threads, bool) or not isinstance(threads, numbers.Integral):
        raise TypeError(f"threads must be an integer, not {type(threads).__name__}")
    if threads < 1:
        raise ValueError(f"threads must be 1 or more, not {threads}")
    return int(threads)


def _as_printed(values, decimals):
    """The program's float32 coefficients as float64 numbers of the decimals
    the report prints (0.563, 34.1), each of which rounds back to the same
    float32; a value that would not keeps its own float64 value."""
    wide = values.astype(np.float64)
    shown = np.round(wide, decimals)
    with np.errstate(over="ignore", invalid="ignore"):
        same = shown.astype(np.float32) == values
    return np.where(same, shown, wide)


def _get(pd, df, name, role):
    """The column or index level `name` of df, as a Series in row order."""
    in_columns = name in df.columns
    in_index = name is not None and name in df.index.names
    if in_columns and in_index:
        raise ValueError(f"{name!r} is both a column and an index level of the frame; rename one")
    if in_columns:
        column = df[name]
        if isinstance(column, pd.DataFrame):
            raise ValueError(f"the frame has {column.shape[1]} columns named {name!r}")
        return column.reset_index(drop=True)
    if in_index:
        return pd.Series(df.index.get_level_values(name), name=name)
    found = ", ".join(repr(c) for c in df.columns)
    levels = [n for n in df.index.names if n is not None]
    if levels:
        found += "; index levels " + ", ".join(repr(n) for n in levels)
    raise KeyError(f"no {role} column {name!r} in the frame (columns {found})")


def _floats(pd, column, name):
    """A numeric column without NA as float32, each value rounded once to the
    nearest float32 as the program reads a card's field."""
    if pd.api.types.is_bool_dtype(column.dtype) or not pd.api.types.is_numeric_dtype(column.dtype):
        raise TypeError(f"the {name} column must hold real numbers, not {column.dtype}")
    dtype = getattr(column.dtype, "numpy_dtype", None)
    values = column.to_numpy(dtype=dtype) if dtype is not None else column.to_numpy()
    with np.errstate(over="ignore"):
        return np.ascontiguousarray(values, dtype=np.float32)


def _by_names(by):
    if by is None:
        return []
    if isinstance(by, list):
        return list(by)
    return [by]


def _missing(pd, df, names, columns, na):
    """The rows to keep: every row, unless some value is missing (NA, None or
    NaN), which refuses the frame naming the first such row, or with
    na='drop' leaves those rows out."""
    if na not in ("raise", "drop"):
        raise ValueError(f"na must be 'raise' or 'drop', not {na!r}")
    missing = np.zeros(len(df), dtype=bool)
    for name, column in zip(names, columns):
        gone = column.isna().to_numpy()
        if na == "raise" and gone.any():
            row = int(np.flatnonzero(gone)[0])
            raise ValueError(f"row {row} of the frame (index {df.index[row]!r}) has no {name} "
                             f"(NA); na='drop' leaves such rows out")
        missing |= gone
    return ~missing


def _interleave(program, least):
    """One column of the result: each series' program value, then its
    least-squares value."""
    return np.column_stack([program, least]).ravel()


def _nullable(pd, values, known, dtype):
    """values as a pandas nullable array, NA where not known."""
    out = pd.array(values, dtype=dtype)
    out[~known] = pd.NA
    return out


# The figures of both fits that are numbers, in the order of their columns.
_NUMBERS = ["e", "b", "d", "se_e", "se_b", "se_d", "max_abs_pct", "rms_pct", "worst_under_pct"]
# Then the flags and the status, as numbers too: d_at_edge and converged are
# 1 or 0, or -1 where the fit has no such value; status is the code of its
# name in STATUS_NAMES.
_FLAGS = ["d_at_edge", "converged", "status"]


def _numbers(r):
    """The numbers of fit_series' result r, each an array of (series, fit):
    fit 0 the program's, 1 the least squares'."""
    p, q = r["program"], r["least_squares"]
    count = len(p["e"])
    fitted = p["refusal"] == 0
    made = q["status"] == 0
    nan = np.full(count, np.nan)
    out = {}
    for name, decimals in _PRINTED.items():
        out[name] = np.column_stack([_as_printed(p[name], decimals), q[name]])
    for name in ("se_e", "se_b", "se_d"):
        out[name] = np.column_stack([nan, q[name]])
    for name in ("max_abs_pct", "rms_pct", "worst_under_pct"):
        out[name] = np.column_stack([p[name], q[name]])
    program_edge = (p["d"] == np.float32(0.0)) | (p["d"] == np.float32(99.9))
    out["d_at_edge"] = np.column_stack([np.where(fitted, program_edge, -1),
                                        np.where(made, q["d_at_edge"], -1)]).astype(np.int8)
    out["converged"] = np.column_stack([np.full(count, -1), np.where(made, q["converged"], -1)]).astype(np.int8)
    out["status"] = np.column_stack([_CODE_OF_REFUSAL[p["refusal"]], _CODE_OF_LSQ[q["status"]]])
    return out


def fit_frame(df, by=None, *, duration="duration", intensity="intensity", na="raise",
              band=False, in_log=False, d_max=_oska.LSQ_DEFAULT_D_MAX, threads=None):
    """Both fits of every series of a long table, as oska-fit makes them.

    Parameters
    ----------
    df : pandas.DataFrame
        One row per point, with any index.
    by : column or index-level name, list of them, or None
        The labels of a series (station, return period, ...): the rows with
        the same labels are one series, its points in row order, as the
        program's fit takes them. None: the whole frame is one series.
        Labels of any kind: numbers, strings, categoricals, nullable dtypes.
    duration, intensity : column or index-level name
        Minutes and inches per hour: numbers of any dtype, nullable ones
        (``Int64``, ``Float64``) among them; each value is rounded to
        float32, as the program reads a card's field.
    na : {'raise', 'drop'}
        A row with a missing value (NA, None, NaN) in a duration, intensity
        or ``by`` column refuses the frame with a ValueError naming the row;
        'drop' leaves such rows out.
    band : bool
        Also return the 90 % confidence band of each least-squares fit.
    in_log : bool
        Least squares of ln I in place of I, as ``oska-fit --in-log``.
    d_max : float
        The widest d the least-squares fit searches.
    threads : int, optional
        Threads fitting the series (default: the processors this process
        may run on); the interpreter lock is released meanwhile.

    Returns
    -------
    pandas.DataFrame
        Two rows per series, in the order the series first appear: the
        program's fit, then the least-squares fit. Its index is the ``by``
        labels, with their dtypes (a MultiIndex for several), and a last
        level ``fit`` ('program', 'least squares'). Columns:

        - e, b, d: the coefficients. The program's are the decimals the
          report prints (``34.1``, not float32's 34.099998);
          ``.astype('float32')`` gives the program's stored values bit for
          bit. Least squares: not rounded.
        - se_e, se_b, se_d: standard errors (least squares; NaN where not
          estimated).
        - max_abs_pct, rms_pct, worst_under_pct: the largest |difference|,
          the root mean square and the most negative difference (the
          equation below a measured point, the unsafe side; positive when
          it lies above every point), equation minus measured in % of
          measured.
        - rounded_e, rounded_b, rounded_d, rounded_max_abs_pct,
          rounded_rms_pct: the coefficients as the report prints them and
          their figures.
        - d_at_edge: d at an end of its search (boolean; NA when refused).
        - converged: False when the least-squares iterations stopped at
          their limit (NA for the program's fit).
        - status: a categorical of names: 'FITTED', or why the fit refused
          the series (the names of oska.Status; the least-squares fit also
          has 'TOO_FEW_DURATIONS' and 'BAD_D_MAX').
        - refusal: why, in one phrase, as oska-fit says it (NA when
          fitted); program_text: the program's deck-error text.
        - notes: a tuple of the notes oska-fit prints for the fit.
    pandas.DataFrame, with band=True
        A second frame: the band, indexed by the ``by`` labels and
        ``minutes`` (1 to 60, or to the series' longest duration past an hour),
        columns fit, lo and hi (NaN where the fit
        has no band).

    Raises
    ------
    KeyError
        A name that is neither a column nor an index level.
    TypeError
        A duration or intensity column that does not hold numbers.
    ValueError
        A missing value with na='raise', naming its row.

    Examples
    --------
    >>> import pandas as pd
    >>> points = pd.DataFrame({"duration": [5, 10, 15, 30, 60],
    ...                        "intensity": [6.0, 5.0, 4.3, 3.0, 2.0]})
    >>> fit_frame(points)[["e", "b", "d", "status"]].round(3)
                       e       b       d  status
    fit
    program        0.563  21.400   3.800  FITTED
    least_squares  0.849  77.576  15.344  FITTED
    """
    pd = _pandas()
    if not isinstance(df, pd.DataFrame):
        raise TypeError(f"fit_frame takes a pandas DataFrame, not {type(df).__name__}")
    by = _by_names(by)
    if isinstance(d_max, bool) or not isinstance(d_max, numbers.Real):
        raise TypeError(f"d_max must be a real number, not {type(d_max).__name__}")
    threads = _threads(threads)
    keys = [_get(pd, df, name, "by") for name in by]
    t_column = _get(pd, df, duration, "duration")
    i_column = _get(pd, df, intensity, "intensity")
    keep = _missing(pd, df, [duration, intensity] + by, [t_column, i_column] + keys, na)
    if not keep.all():
        keys = [k[keep].reset_index(drop=True) for k in keys]
        t_column = t_column[keep].reset_index(drop=True)
        i_column = i_column[keep].reset_index(drop=True)
    t = _floats(pd, t_column, "duration")
    i = _floats(pd, i_column, "intensity")

    # Each series' rows, in the order the series first appear.
    if keys:
        frame = pd.concat(keys, axis=1, keys=range(len(keys)))
        code = frame.groupby(list(range(len(keys))), sort=False, dropna=False,
                             observed=True).ngroup().to_numpy()
    else:
        code = np.zeros(len(t), dtype=np.int64)
    count = int(code.max()) + 1 if len(code) else 0
    rows = np.argsort(code, kind="stable")
    offsets = np.zeros(count + 1, dtype=np.int64)
    np.cumsum(np.bincount(code, minlength=count), out=offsets[1:])
    first = rows[offsets[:-1]]
    r = _frames.fit_series(t[rows], i[rows], offsets, min(threads, max(count, 1)), bool(in_log),
                           float(d_max), bool(band))
    p, q = r["program"], r["least_squares"]

    def index(repeat, last_name, last):
        at = np.repeat(first, repeat)
        arrays = [k.iloc[at].reset_index(drop=True) for k in keys]
        return pd.MultiIndex.from_arrays(arrays + [last], names=by + [last_name])

    fitted = p["refusal"] == 0
    made = q["status"] == 0
    fits = pd.Categorical([_PROGRAM, _LEAST_SQUARES[bool(in_log)]])
    both = _numbers(r)
    columns = {name: both[name].ravel() for name in _NUMBERS}
    for name in ("e", "b", "d"):
        columns["rounded_" + name] = _interleave(both[name][:, 0], q["rounded_" + name])
    for name in ("max_abs_pct", "rms_pct"):
        columns["rounded_" + name] = _interleave(p[name], q["rounded_" + name])
    known = _interleave(fitted, made)
    columns["d_at_edge"] = _nullable(pd, both["d_at_edge"].ravel() == 1, known, "boolean")
    columns["converged"] = _nullable(pd, both["converged"].ravel() == 1, both["converged"].ravel() >= 0,
                                     "boolean")
    columns["status"] = pd.Categorical.from_codes(both["status"].ravel().astype(np.int8),
                                                  categories=STATUS_NAMES)
    columns["refusal"] = pd.array(_interleave(np.array(p["reason"], dtype=object),
                                              np.array(q["reason"], dtype=object)), dtype="string")
    texts = [None if ok else _OUTCOMES["program"][int(k)].strip()
             for ok, k in zip(fitted, p["refusal"])]
    columns["program_text"] = pd.array(_interleave(np.array(texts, dtype=object),
                                                   np.full(count, None, dtype=object)), dtype="string")
    notes = np.empty(2 * count, dtype=object)
    notes[0::2] = p["notes"]
    notes[1::2] = q["notes"]
    columns["notes"] = notes
    fit_level = pd.Categorical(np.tile(fits, count), categories=fits)
    result = pd.DataFrame(columns, index=index(2, "fit", fit_level) if keys else
                          pd.CategoricalIndex(fit_level, name="fit"))
    if not band:
        return result
    # Each series' band runs to its own longest duration (an hour at least).
    width = q["band_fit"].shape[1]
    minutes = np.tile(np.arange(_frames.BAND_FIRST_MINUTE, _frames.BAND_FIRST_MINUTE + width), count)
    own = np.arange(width)[None, :] < q["band_length"][:, None]
    band_index = index(width, "minutes", minutes) if keys else pd.Index(minutes, name="minutes")
    bands = pd.DataFrame({"fit": q["band_fit"].ravel(), "lo": q["band_lo"].ravel(),
                          "hi": q["band_hi"].ravel()}, index=band_index)
    return result, bands[own.ravel()]
