"""Both fits of every cell of a gridded DataArray, as an xarray Dataset."""

import numbers

import numpy as np

from . import _frames, _oska
from .frame import (_CODE_OF_LSQ, _CODE_OF_REFUSAL, _FLAGS, _LEAST_SQUARES, _NUMBERS, _PRINTED, _PROGRAM,
                    STATUS_NAMES, _as_printed, _numbers, _threads)

_VARIABLES = _NUMBERS + _FLAGS
_VARIABLE_DIM = "oska_variable"


# Cells fitted at a time: bounds the working storage of a large chunk.
_SLICE = 1 << 16


def _fit_cells(block, durations, skipna, in_log, d_max, threads):
    """The numbers of both fits of every cell of block (..., duration): an
    array (..., fit, variable) of float64."""
    cells = block.reshape(int(np.prod(block.shape[:-1])), block.shape[-1])
    out = np.empty((len(cells), 2, len(_VARIABLES)))
    for first in range(0, len(cells), _SLICE):
        with np.errstate(over="ignore"):
            values = np.asarray(cells[first:first + _SLICE], dtype=np.float32)
        t = np.broadcast_to(durations, values.shape)
        if skipna:
            keep = ~np.isnan(values)
            counts = keep.sum(axis=1)
            t, i = t[keep], values[keep]
        else:
            counts = np.full(len(values), values.shape[1])
            t, i = t.ravel(), values.ravel()
        offsets = np.zeros(len(values) + 1, dtype=np.int64)
        np.cumsum(counts, out=offsets[1:])
        r = _frames.fit_series(np.ascontiguousarray(t), np.ascontiguousarray(i), offsets,
                               max(1, min(threads, len(values))), in_log, d_max, False)
        both = _numbers(r)
        for k, name in enumerate(_VARIABLES):
            out[first:first + len(values), :, k] = both[name]
    return out.reshape(block.shape[:-1] + out.shape[1:])


def fit_xarray(intensity, dim="duration", *, skipna=True, in_log=False,
               d_max=_oska.LSQ_DEFAULT_D_MAX, threads=None):
    """Both fits of every cell of a grid of intensities, through
    ``xarray.apply_ufunc``: a dask-backed array is fitted lazily, chunk by
    chunk, wherever its chunks are computed (threads, processes, a cluster).

    Parameters
    ----------
    intensity : xarray.DataArray
        Inches per hour, with the dimension `dim` (its coordinate the
        durations in minutes, in the order the program's fit takes the
        points) and any others (y, x, return period, ...).
    dim : str
        The duration dimension. Along it a dask array is taken in one
        chunk; the other dimensions keep their chunks.
    skipna : bool
        Leave a cell's NaN intensities out of its points (a cell that then
        lacks a standard duration is refused by the program's fit); with
        False they reach the fits, which refuse them.
    in_log, d_max :
        As for fit_frame: least squares of ln I, and the widest d searched.
    threads : int, optional
        Threads fitting the cells of one chunk: by default the processors
        this process may run on for an array in memory, one for a dask
        array (dask runs the chunks side by side).

    Returns
    -------
    xarray.Dataset
        Over the other dimensions and a dimension ``fit`` ('program',
        'least_squares'), the variables of fit_frame's columns of the same
        names: e, b, d (the program's as the report prints them, each
        rounding back to the program's float32 bit for bit), se_e, se_b,
        se_d, max_abs_pct, rms_pct, worst_under_pct (float64; NaN where a
        fit refused the cell), d_at_edge and converged (int8: 1, 0, or -1
        where the fit has none) and status (int8, the code of a name of
        ``status.attrs["flag_meanings"]``: 0 FITTED, then the refusals).

    Raises
    ------
    ValueError
        A DataArray without the dimension `dim` or without its coordinate.

    Examples
    --------
    >>> import xarray as xr
    >>> grid = xr.DataArray([[6.0, 5.0, 4.3, 3.0, 2.0]], dims=("cell", "duration"),
    ...                     coords={"duration": [5, 10, 15, 30, 60]})
    >>> fit_xarray(grid).e.round(3).values.tolist()
    [[0.563, 0.849]]
    """
    import xarray as xr

    if not isinstance(intensity, xr.DataArray):
        raise TypeError(f"fit_xarray takes an xarray.DataArray, not {type(intensity).__name__}")
    if dim not in intensity.dims:
        raise ValueError(f"the DataArray has no dimension {dim!r} (dimensions {', '.join(map(str, intensity.dims))})")
    if dim not in intensity.coords:
        raise ValueError(f"the dimension {dim!r} has no coordinate: give its durations in minutes")
    if isinstance(d_max, bool) or not isinstance(d_max, numbers.Real):
        raise TypeError(f"d_max must be a real number, not {type(d_max).__name__}")
    durations = intensity[dim].values
    if durations.dtype.kind not in "iuf":
        raise TypeError(f"the {dim} coordinate must hold minutes, not {durations.dtype}")
    with np.errstate(over="ignore"):
        durations = durations.astype(np.float32)
    lazy = intensity.chunks is not None
    if lazy:
        intensity = intensity.chunk({dim: -1})
    threads = (1 if lazy else _threads(None)) if threads is None else _threads(threads)
    fits = [_PROGRAM, _LEAST_SQUARES[bool(in_log)]]
    out = xr.apply_ufunc(
        _fit_cells, intensity,
        input_core_dims=[[dim]], output_core_dims=[["fit", _VARIABLE_DIM]],
        kwargs={"durations": durations, "skipna": bool(skipna), "in_log": bool(in_log),
                "d_max": float(d_max), "threads": threads},
        dask="parallelized", output_dtypes=[np.float64],
        dask_gufunc_kwargs={"output_sizes": {"fit": 2, _VARIABLE_DIM: len(_VARIABLES)}})
    out = out.assign_coords(fit=fits)
    data = {}
    for k, name in enumerate(_VARIABLES):
        v = out.isel({_VARIABLE_DIM: k}, drop=True)
        data[name] = v.astype(np.int8) if name in _FLAGS else v
    ds = xr.Dataset(data)
    ds["status"].attrs = {"flag_values": np.arange(len(STATUS_NAMES), dtype=np.int8),
                          "flag_meanings": " ".join(STATUS_NAMES)}
    ds["e"].attrs = {"long_name": "e of I = b / (tc + d)**e"}
    ds["b"].attrs = {"long_name": "b of I = b / (tc + d)**e", "units": "in/hr"}
    ds["d"].attrs = {"long_name": "d of I = b / (tc + d)**e", "units": "minutes"}
    return ds


_DISTRIBUTIONS = {"gumbel": False, "gev": True}
_METHODS = {"lmoments": False, "likelihood": True}
_QUANTILE = ["intensity", "intensity_lo", "intensity_hi"]
_PARAMETERS = ["location", "scale", "shape", "ppcc", "ppcc_critical"]
_EQUATION = ["e", "b", "d", "max_abs_pct", "rms_pct", "worst_under_pct", "status"]


def _frequency_cells(block, durations, years, return_periods, gev, likelihood, bootstrap, seed, level,
                     threads):
    """The frequency analysis of every cell of block (..., year, duration)."""
    lead = block.shape[:-2]
    cells = np.ascontiguousarray(block.reshape((int(np.prod(lead)),) + block.shape[-2:]), dtype=np.float64)
    r = _frames.frequency_cells(cells, durations, years, return_periods, gev, likelihood, bootstrap,
                                seed, level, max(1, min(threads, len(cells))))
    quantiles = np.stack([r["quantile"], r["quantile_lo"], r["quantile_hi"]], axis=-1)
    parameters = np.stack([r[name] for name in _PARAMETERS], axis=-1)
    status = np.stack([np.where(r["refusal"] >= 0, _CODE_OF_REFUSAL[np.maximum(r["refusal"], 0)], -1),
                       np.where(r["lsq_status"] >= 0, _CODE_OF_LSQ[np.maximum(r["lsq_status"], 0)], -1)],
                      axis=-1)
    equations = np.stack([r[name] for name in _EQUATION[:-1]] + [status.astype(np.float64)], axis=-1)
    analysed = np.array([e is None for e in r["error"]], dtype=np.int8)
    return (quantiles.reshape(lead + quantiles.shape[1:]), parameters.reshape(lead + parameters.shape[1:]),
            equations.reshape(lead + equations.shape[1:]), analysed.reshape(lead))


def frequency_xarray(maxima, year_dim="year", duration_dim="duration", *,
                     return_periods=(2, 5, 10, 25, 50, 100), distribution="gumbel", method="lmoments",
                     bootstrap=0, seed=1, level=0.90, threads=None):
    """The frequency analysis of every cell of a grid of annual maxima, as
    oska-idf analyses a station: each duration's maxima fitted by a
    distribution, its quantiles for the return periods, and the equation of
    each return period by both fits, through ``xarray.apply_ufunc`` (a
    dask-backed array is analysed lazily, chunk by chunk).

    Parameters
    ----------
    maxima : xarray.DataArray
        Annual maximum intensities, inches per hour, with the dimensions
        `year_dim` and `duration_dim` (coordinates: the years, and the
        durations in whole minutes) and any others (y, x). NaN: a year
        without that duration's maximum. Each duration needs at least 10
        years.
    return_periods : sequence of float
        Years, each above 1.
    distribution : {'gumbel', 'gev'}
    method : {'lmoments', 'likelihood'}
        L-moments or maximum likelihood.
    bootstrap : int
        Resamples of the years for the intervals of the quantiles (0: none;
        each resample refits every duration).
    seed, level :
        The bootstrap's seed and the intervals' level.
    threads : int, optional
        As for fit_xarray.

    Returns
    -------
    xarray.Dataset
        Over the other dimensions: intensity, intensity_lo, intensity_hi
        (duration, return_period: the quantile and its bootstrap interval);
        location, scale, shape, ppcc and ppcc_critical (duration: the fitted
        distribution, its location and scale in inches per hour, its
        probability-plot correlation and the value below which the fit is
        rejected at 10 %); e, b, d (the program's as the report prints
        them, as in fit_xarray), max_abs_pct, rms_pct,
        worst_under_pct and status (return_period, fit: the program's fit of
        the quantiles at the durations a deck takes, and the least-squares
        fit of every duration; status as in fit_xarray, -1 where the cell
        was not analysed); analysed (1, or 0 for a cell the analysis
        refuses, such as one with fewer than 10 years of a duration).

    Each cell takes milliseconds (the critical value of the correlation is
    simulated for every duration of every cell), so a large grid is a task
    for a dask cluster.
    """
    import xarray as xr

    if not isinstance(maxima, xr.DataArray):
        raise TypeError(f"frequency_xarray takes an xarray.DataArray, not {type(maxima).__name__}")
    for dim in (year_dim, duration_dim):
        if dim not in maxima.dims:
            raise ValueError(f"the DataArray has no dimension {dim!r} (dimensions {', '.join(map(str, maxima.dims))})")
        if dim not in maxima.coords:
            raise ValueError(f"the dimension {dim!r} has no coordinate")
    if distribution not in _DISTRIBUTIONS:
        raise ValueError(f"distribution must be 'gumbel' or 'gev', not {distribution!r}")
    if method not in _METHODS:
        raise ValueError(f"method must be 'lmoments' or 'likelihood', not {method!r}")
    durations = maxima[duration_dim].values
    if durations.dtype.kind not in "iuf" or np.any(durations != np.round(durations)) or np.any(durations <= 0):
        raise ValueError(f"the {duration_dim} coordinate must hold whole minutes above 0")
    order = np.argsort(durations, kind="stable")
    if np.any(np.diff(durations[order]) == 0):
        raise ValueError(f"the {duration_dim} coordinate repeats a duration")
    maxima = maxima.isel({duration_dim: order})
    years = [int(y) for y in maxima[year_dim].values]
    periods = [float(t) for t in return_periods]
    if not periods or any(not t > 1 for t in periods):
        raise ValueError("every return period must be above 1 year")
    lazy = maxima.chunks is not None
    if lazy:
        maxima = maxima.chunk({year_dim: -1, duration_dim: -1})
    threads = (1 if lazy else _threads(None)) if threads is None else _threads(threads)
    kwargs = {"durations": [int(d) for d in maxima[duration_dim].values], "years": years,
              "return_periods": periods, "gev": _DISTRIBUTIONS[distribution],
              "likelihood": _METHODS[method], "bootstrap": int(bootstrap), "seed": int(seed),
              "level": float(level), "threads": threads}
    sizes = {"return_period": len(periods), "fit": 2, "_q": 3, "_p": len(_PARAMETERS), "_e": len(_EQUATION)}
    quantiles, parameters, equations, analysed = xr.apply_ufunc(
        _frequency_cells, maxima,
        input_core_dims=[[year_dim, duration_dim]],
        output_core_dims=[[duration_dim, "return_period", "_q"], [duration_dim, "_p"],
                          ["return_period", "fit", "_e"], []],
        kwargs=kwargs, dask="parallelized",
        output_dtypes=[np.float64, np.float64, np.float64, np.int8],
        dask_gufunc_kwargs={"output_sizes": sizes})
    data = {}
    for k, name in enumerate(_QUANTILE):
        data[name] = quantiles.isel(_q=k, drop=True)
    # The distribution is fitted to depths: its location and scale, in
    # inches, become inches per hour as the quantiles do.
    per_hour = xr.DataArray(60.0 / maxima[duration_dim].values, dims=[duration_dim])
    for k, name in enumerate(_PARAMETERS):
        v = parameters.isel(_p=k, drop=True)
        data[name] = v * per_hour if name in ("location", "scale") else v
    for k, name in enumerate(_EQUATION):
        v = equations.isel(_e=k, drop=True)
        if name in _PRINTED:
            # The program's coefficients as the report prints them, as in fit_xarray.
            program = xr.apply_ufunc(_as_printed, v.isel(fit=0).astype(np.float32),
                                     kwargs={"decimals": _PRINTED[name]}, dask="parallelized",
                                     output_dtypes=[np.float64])
            v = xr.concat([program, v.isel(fit=1)], dim="fit").transpose(*v.dims)
        data[name] = v.astype(np.int8) if name == "status" else v
    data["analysed"] = analysed
    ds = xr.Dataset(data).assign_coords(return_period=periods, fit=[_PROGRAM, _LEAST_SQUARES[False]])
    ds["status"].attrs = {"flag_values": np.arange(len(STATUS_NAMES), dtype=np.int8),
                          "flag_meanings": " ".join(STATUS_NAMES)}
    return ds
