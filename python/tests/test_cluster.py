"""oska.fit_xarray on a dask.distributed cluster of several worker
processes: a grid of 10^5 cells fitted chunk by chunk on the workers, equal
bit for bit to fit_many on the same points in this process."""

import numpy as np
import pytest

xr = pytest.importorskip("xarray")
distributed = pytest.importorskip("dask.distributed")

import oska  # noqa: E402

DURATIONS = [5, 10, 15, 30, 60]
WORKERS = 4


def test_a_grid_of_100000_cells_on_worker_processes():
    rng = np.random.default_rng(30)
    t = np.array(DURATIONS, dtype=float)
    shape = (250, 400)
    curve = rng.uniform(20, 60, shape)[..., None] / (t + rng.uniform(2, 12, shape)[..., None]) ** 0.8
    values = curve * rng.normal(1, 0.03, shape + (len(t),))
    g = xr.DataArray(values, dims=("y", "x", "duration"), coords={"duration": DURATIONS})
    with distributed.LocalCluster(n_workers=WORKERS, threads_per_worker=1, processes=True,
                                  dashboard_address=None) as cluster, distributed.Client(cluster) as client:
        ds = oska.fit_xarray(g.chunk({"y": 25}))
        with distributed.get_task_stream(client) as tasks:
            out = ds.compute()
        workers = {task["worker"] for task in tasks.data}
    assert len(workers) > 1, "the chunks ran on one worker"
    many = oska.fit_many(np.repeat(np.arange(values.size // len(t)), len(t)),
                         np.tile(t, values.size // len(t)), values.ravel())
    program = out.sel(fit="program")
    for name in "ebd":
        got = program[name].values.ravel().astype(np.float32)
        np.testing.assert_array_equal(got.view(np.int32), getattr(many, name).view(np.int32))
    np.testing.assert_array_equal(program.status.values.ravel(), many.status)
    assert (out.status.values == 0).mean() > 0.9
