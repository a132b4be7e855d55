"""oska.frequency_xarray: a grid of annual maxima in, each cell's quantiles
and the equations of its return periods out, held to the distribution's
own formulas and to fit_many and fit_least_squares on those quantiles."""

import numpy as np
import pytest

xr = pytest.importorskip("xarray")

import oska  # noqa: E402

DURATIONS = [5, 10, 15, 30, 60, 120, 360]
PERIODS = [2, 10, 100]


def maxima(shape=(3, 4), years=25, seed=2, holes=0):
    rng = np.random.default_rng(seed)
    d = np.array(DURATIONS, dtype=float)
    scale = rng.uniform(0.6, 1.4, shape)[..., None, None]
    x = scale * (3.0 + 0.8 * rng.gumbel(size=shape + (years, len(d)))) * (d / 5.0) ** -0.6
    x.reshape(-1)[rng.choice(x.size, holes, replace=False)] = np.nan
    return xr.DataArray(x, dims=("y", "x", "year", "duration"),
                        coords={"year": np.arange(2000, 2000 + years), "duration": DURATIONS})


def gumbel_lmoments(sample):
    """The Gumbel quantiles of a sample by its L-moments (Hosking's formulas)."""
    x = np.sort(sample[~np.isnan(sample)])
    n = len(x)
    b0 = x.mean()
    b1 = np.sum(np.arange(n) / (n - 1) * x) / n
    scale = (2 * b1 - b0) / np.log(2)
    location = b0 - np.euler_gamma * scale
    return location - scale * np.log(-np.log(1 - 1 / np.array(PERIODS, dtype=float)))


def test_quantiles_are_the_gumbel_of_each_cell_and_duration():
    m = maxima(holes=15)
    ds = oska.frequency_xarray(m, return_periods=PERIODS)
    assert ds.intensity.dims == ("y", "x", "duration", "return_period")
    for y in range(3):
        for x in range(4):
            for j, d in enumerate(DURATIONS):
                # Fitted to depths; the quantile comes back as an intensity.
                depths = m.values[y, x, :, j] * d / 60
                expected = gumbel_lmoments(depths) * 60 / d
                np.testing.assert_allclose(ds.intensity.values[y, x, j], expected, rtol=1e-12)
    assert (ds.shape.values == 0).all() and (ds.analysed.values == 1).all()
    assert np.isnan(ds.intensity_lo.values).all()  # no bootstrap asked


def test_equations_are_the_fits_of_the_quantiles():
    m = maxima()
    ds = oska.frequency_xarray(m, return_periods=PERIODS)
    deck = [j for j, d in enumerate(DURATIONS) if d <= 60]
    for y, x, r in np.ndindex(3, 4, len(PERIODS)):
        quantiles = ds.intensity.values[y, x, :, r]
        t = np.array(DURATIONS, dtype=float)
        program = oska.fit(t[deck], quantiles[deck])
        got = ds.isel(y=y, x=x, return_period=r)
        for name in "ebd":
            assert np.float32(got[name].sel(fit="program").item()) == getattr(program, name)
        least = oska.fit_least_squares(t, quantiles)
        assert [got[name].sel(fit="least_squares").item() for name in "ebd"] == [least.e, least.b, least.d]
        assert got.max_abs_pct.sel(fit="least_squares").item() == least.max_abs_pct
        assert (got.status.values == 0).all()


def test_a_cell_too_short_is_not_analysed_and_dask_agrees():
    m = maxima(years=12)
    m[1, 2, :3, 0] = np.nan  # nine years of 5-minute maxima: too few
    ds = oska.frequency_xarray(m, return_periods=PERIODS, distribution="gev")
    assert ds.analysed.values[1, 2] == 0 and ds.analysed.values.sum() == 11
    assert np.isnan(ds.e.values[1, 2]).all() and (ds.status.values[1, 2] == -1).all()
    assert (ds.shape.values[ds.analysed.values == 1] != 0).any()  # the GEV's own shape
    lazy = oska.frequency_xarray(m.chunk({"y": 1, "year": 5}), return_periods=PERIODS, distribution="gev")
    assert lazy.e.chunks is not None
    xr.testing.assert_identical(lazy.compute(), ds)


@pytest.mark.parametrize("call, error, text", [
    (lambda m: oska.frequency_xarray(m, year_dim="yr"), ValueError, "no dimension 'yr'"),
    (lambda m: oska.frequency_xarray(m.assign_coords(duration=np.array(DURATIONS) + 0.5)), ValueError,
     "whole minutes"),
    (lambda m: oska.frequency_xarray(m, return_periods=[1]), ValueError, "above 1 year"),
    (lambda m: oska.frequency_xarray(m, distribution="weibull"), ValueError, "'gumbel' or 'gev'"),
    (lambda m: oska.frequency_xarray(m.values), TypeError, "takes an xarray.DataArray"),
])
def test_refusals(call, error, text):
    with pytest.raises(error, match=text):
        call(maxima((1, 1), years=10))
