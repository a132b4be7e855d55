"""The time and memory of oska.fit_xarray on a grid: in one process, and on
a dask.distributed LocalCluster of worker processes, side by side in one
run.

    PYTHONPATH=build/python python3 python/bench/grid.py [--cells N] [--workers W] [--chunk C]

N cells (default 1,000,000) of the five standard durations, intensities of
a curve per cell with 3 % noise (float64, as a gridded product holds them),
as a DataArray (y, x, duration). Each form runs in a fresh process of its
own, so that its peak memory is its own:
  one process, 1 thread    fit_xarray on the array in memory, threads=1
  one process, W threads   the same with threads=W
  cluster, W processes     the array chunked (C cells a chunk, default
                           25,000), computed on a LocalCluster of W worker
                           processes of one thread each; the cluster's
                           start is timed apart
Time is the wall time of the fit (building the grid excluded); memory is
the peak resident size of the process, and for the cluster the sum of the
client's and every worker's.
"""

import argparse
import json
import os
import resource
import subprocess
import sys
import time

import numpy as np

DURATIONS = [5, 10, 15, 30, 60]


def grid(cells, chunk=None):
    import xarray as xr

    rng = np.random.default_rng(1)
    t = np.array(DURATIONS, dtype=float)
    curve = rng.uniform(20, 60, cells)[:, None] / (t + rng.uniform(2, 12, cells)[:, None]) ** 0.8
    values = (curve * rng.normal(1, 0.03, (cells, len(t)))).reshape(cells // 1000, 1000, len(t))
    g = xr.DataArray(values, dims=("y", "x", "duration"), coords={"duration": DURATIONS})
    return g if chunk is None else g.chunk({"y": max(1, chunk // 1000)})


def peak_bytes():
    return resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024


def run(form, cells, workers, chunk):
    import oska

    if form == "cluster":
        from dask.distributed import Client, LocalCluster

        start = time.perf_counter()
        with LocalCluster(n_workers=workers, threads_per_worker=1, processes=True,
                          dashboard_address=None) as cluster, Client(cluster) as client:
            started = time.perf_counter() - start
            g = grid(cells, chunk)
            start = time.perf_counter()
            ds = oska.fit_xarray(g).compute()
            took = time.perf_counter() - start
            workers = list(client.run(peak_bytes).values())
        return {"seconds": took, "start": started, "bytes": peak_bytes() + sum(workers),
                "client": peak_bytes(), "worker": max(workers), "fitted": int((ds.status == 0).sum())}
    g = grid(cells)
    start = time.perf_counter()
    ds = oska.fit_xarray(g, threads=1 if form == "one" else workers)
    took = time.perf_counter() - start
    return {"seconds": took, "bytes": peak_bytes(), "fitted": int((ds.status == 0).sum())}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cells", type=int, default=1_000_000)
    parser.add_argument("--workers", type=int, default=6)
    parser.add_argument("--chunk", type=int, default=25_000)
    parser.add_argument("--form", help=argparse.SUPPRESS)
    args = parser.parse_args()
    if args.cells % 1000:
        parser.error("--cells must be a multiple of 1000 (rows of 1000 cells)")
    if args.form:
        print(json.dumps(run(args.form, args.cells, args.workers, args.chunk)))
        return
    print(f"{args.cells:,} cells of {len(DURATIONS)} durations, both fits; {args.workers} threads or "
          f"worker processes, chunks of {args.chunk:,} cells")
    results = {}
    for form, label in [("one", "one process, 1 thread"), ("threads", f"one process, {args.workers} threads"),
                        ("cluster", f"cluster, {args.workers} processes")]:
        done = subprocess.run([sys.executable, __file__, "--form", form, "--cells", str(args.cells),
                               "--workers", str(args.workers), "--chunk", str(args.chunk)],
                              capture_output=True, text=True, check=True)
        r = results[form] = json.loads(done.stdout.splitlines()[-1])
        base = results["one"]
        extra = (f" (client {r['client'] / 2**20:.0f} MiB, each worker at most {r['worker'] / 2**20:.0f} MiB;"
                 f" the cluster's start {r['start']:.1f} s)" if "start" in r else "")
        print(f"  {label:28} {r['seconds']:7.2f} s  {base['seconds'] / r['seconds']:5.2f}x   "
              f"{r['bytes'] / 2**20:8.0f} MiB{extra}")
    assert len({r["fitted"] for r in results.values()}) == 1, "the forms fitted different cells"


if __name__ == "__main__":
    main()
