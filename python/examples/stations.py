import numpy as np, pandas as pd, oska
print(oska.fit([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0]))  # the sample deck's points
t = np.tile([5, 10, 15, 30, 60], 100_000); noise = np.random.default_rng(1).normal(1, 0.02, t.size)
table = pd.DataFrame({"station": np.repeat(np.arange(100_000), 5), "duration": t, "intensity": 40 / (t + 8) ** 0.8 * noise})
fits = oska.fit_many(table.station, table.duration, table.intensity)
print(pd.DataFrame(fits._asdict()).describe().round(3).iloc[:, 1:5])
print(pd.Series(fits.status_names).value_counts().to_dict(), "series out of duration order:", fits.unsorted.sum())
lsq = oska.fit_least_squares_many(table.station, table.duration, table.intensity)
print(pd.DataFrame({k: getattr(lsq, k) for k in ("e", "b", "d", "max_abs_pct", "worst_under_pct")}).describe().round(3))
print(lsq.d_at_edge.sum(), "series with d at an end of its search")
