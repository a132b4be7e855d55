"""Both fits of every cell of a gridded DataArray, as an xarray Dataset."""

import numbers

import numpy as np

from . import _frames, _oska
from .frame import _FLAGS, _LEAST_SQUARES, _NUMBERS, _PROGRAM, STATUS_NAMES, _numbers, _threads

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
