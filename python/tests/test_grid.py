"""oska.fit_xarray: a grid of intensities in, both fits of every cell out,
held to fit_many and fit_frame on the same points, in memory and lazily."""

import numpy as np
import pytest

xr = pytest.importorskip("xarray")
pd = pytest.importorskip("pandas")

import oska  # noqa: E402

STANDARD = [5, 10, 15, 30, 60]


def grid(shape, durations=STANDARD, seed=1, holes=0):
    """Intensities around a curve with 4 % noise over (y, x, return period,
    duration), `holes` of them NaN."""
    rng = np.random.default_rng(seed)
    t = np.asarray(durations, dtype=float)
    scale = np.array([1.0, 1.6, 2.3])[: shape[2]]
    values = (40 / (t + 8) ** 0.8) * scale[None, None, :, None] * rng.normal(1, 0.04, shape + (len(t),))
    values.reshape(-1)[rng.choice(values.size, holes, replace=False)] = np.nan
    return xr.DataArray(values, dims=("y", "x", "return_period", "duration"),
                        coords={"duration": durations, "return_period": [2, 10, 100][: shape[2]],
                                "y": np.arange(shape[0]) * 1000.0})


def long_points(g):
    """The grid's points as a long table, a cell's in duration order, NaN left out."""
    stacked = g.stack(cell=("y", "x", "return_period")).transpose("cell", "duration")
    cell = np.repeat(np.arange(stacked.sizes["cell"]), stacked.sizes["duration"])
    t = np.tile(g.duration.values, stacked.sizes["cell"])
    i = stacked.values.ravel()
    keep = ~np.isnan(i)
    return cell[keep], t[keep], i[keep], stacked.sizes["cell"]


@pytest.mark.parametrize("durations", [STANDARD, [60, 30, 15, 10, 5, 2], [5, 10, 15, 30]])
def test_program_fit_is_fit_many_bit_for_bit(durations, monkeypatch):
    g = grid((6, 7, 3), durations, holes=20)
    whole = oska.fit_xarray(g)
    monkeypatch.setattr(oska.grid, "_SLICE", 17)  # a chunk fitted a few cells at a time
    ds = oska.fit_xarray(g)
    xr.testing.assert_identical(ds, whole)
    assert ds.e.dims == ("y", "x", "return_period", "fit")
    cell, t, i, count = long_points(g)
    many = oska.fit_many(cell, t, i)
    assert len(many.series) == count  # no cell lost every point
    program = ds.sel(fit="program").stack(cell=("y", "x", "return_period"))
    for name in "ebd":
        got = program[name].values.astype(np.float32)
        np.testing.assert_array_equal(got.view(np.int32), getattr(many, name).view(np.int32))
    np.testing.assert_array_equal(program.status.values, many.status)


def test_every_figure_is_fit_frames():
    g = grid((4, 5, 2), holes=12)
    ds = oska.fit_xarray(g, threads=2)
    cell, t, i, count = long_points(g)
    frame = oska.fit_frame(pd.DataFrame({"cell": cell, "duration": t, "intensity": i}), by="cell")
    both = ds.stack(cell=("y", "x", "return_period")).transpose("cell", "fit")
    for name in ["e", "b", "d", "se_e", "se_b", "se_d", "max_abs_pct", "rms_pct", "worst_under_pct"]:
        np.testing.assert_array_equal(both[name].values.ravel(), frame[name].to_numpy(), err_msg=name)
    for name in ["d_at_edge", "converged"]:
        expected = frame[name].astype("Int8").fillna(-1).to_numpy()
        np.testing.assert_array_equal(both[name].values.ravel(), expected, err_msg=name)
    names = ds.status.attrs["flag_meanings"].split()
    assert [names[k] for k in both.status.values.ravel()] == list(frame.status)
    assert {"FITTED", "MISSING_DURATION"} <= set(frame.status)


def test_dask_arrays_are_fitted_lazily_chunk_by_chunk(monkeypatch):
    dask = pytest.importorskip("dask")
    g = grid((12, 10, 3), holes=30)
    fitted = []  # the cells of each call of the fits
    fit_series = oska.grid._frames.fit_series

    def counting(t, i, offsets, *args):
        fitted.append(len(offsets) - 1)
        return fit_series(t, i, offsets, *args)

    monkeypatch.setattr(oska.grid._frames, "fit_series", counting)
    ds = oska.fit_xarray(g.chunk({"y": 4, "x": 5, "duration": 2}))
    assert all(dask.is_dask_collection(v) for v in ds.data_vars.values())
    assert ds.e.chunks == ((4, 4, 4), (5, 5), (3,), (2,))
    assert sum(fitted) == 0
    with dask.config.set(scheduler="threads"):
        computed = ds.compute()
    assert sorted(n for n in fitted if n) == [60] * 6  # each chunk once
    monkeypatch.undo()
    xr.testing.assert_identical(computed, oska.fit_xarray(g))


def test_nan_points_reach_the_fits_when_told():
    g = grid((2, 2, 1))
    g[0, 0, 0, 2] = np.nan
    skipped = oska.fit_xarray(g).status.sel(fit="program").values
    kept = oska.fit_xarray(g, skipna=False).status.sel(fit="program").values
    assert skipped[0, 0, 0] == oska.Status.MISSING_DURATION
    assert kept[0, 0, 0] == oska.Status.BAD_INTENSITY
    assert (skipped.ravel()[1:] == 0).all() and (kept.ravel()[1:] == 0).all()


@pytest.mark.parametrize("call, error, text", [
    (lambda g: oska.fit_xarray(g, dim="minutes"), ValueError, "no dimension 'minutes'"),
    (lambda g: oska.fit_xarray(g.drop_vars("duration")), ValueError, "has no coordinate"),
    (lambda g: oska.fit_xarray(g.values), TypeError, "takes an xarray.DataArray"),
    (lambda g: oska.fit_xarray(g.assign_coords(duration=list("abcde"))), TypeError, "must hold minutes"),
])
def test_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call(grid((1, 1, 1)))


def test_docstring_example():
    import doctest

    import oska.grid
    result = doctest.testmod(oska.grid, optionflags=doctest.NORMALIZE_WHITESPACE)
    assert result.attempted and not result.failed
