import numpy as np, xarray as xr, oska
from dask.distributed import Client, LocalCluster

# A gridded product: 200 x 300 cells, three return periods, maxima for five durations.
rng = np.random.default_rng(7)
minutes = np.array([5, 10, 15, 30, 60])
b = rng.uniform(20, 60, (200, 300, 1)) * np.array([1.0, 1.5, 2.1])
rain = xr.DataArray(b[..., None] / (minutes + 8.0) ** 0.8 * rng.normal(1, 0.03, b.shape + (5,)),
                    dims=("y", "x", "return_period", "duration"),
                    coords={"y": np.arange(200) * 1e3, "x": np.arange(300) * 1e3,
                            "return_period": [2, 10, 100], "duration": minutes})
rain[0, 0, :, 2] = np.nan  # a cell without its 15-minute value
if __name__ == "__main__":
    with LocalCluster(n_workers=3, threads_per_worker=1, dashboard_address=None) as cluster, Client(cluster):
        fits = oska.fit_xarray(rain.chunk({"y": 50}))  # lazy: nothing is fitted yet
        print(fits.b.data)
        fits = fits.compute()  # the chunks, fitted on the workers
    names = fits.status.attrs["flag_meanings"].split()
    print(names[fits.status.sel(fit="program")[0, 0, 0].item()])
    cells = fits.sel(fit="program", return_period=10).isel(y=1, x=slice(0, 3))
    print(cells[["e", "b", "d"]].to_dataframe()[["e", "b", "d"]].round(3))
    print(f"{(fits.status == 0).mean().item():.4%} of {fits.status.size:,} fits made")
