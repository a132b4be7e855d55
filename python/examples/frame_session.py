import pandas as pd, oska
pd.set_option("display.width", 120, "display.max_columns", 10)
# Three stations' maxima of one return period, one row a point: R2's 20-minute value
# is missing (pandas' NA) and R3 lacks its 15-minute point.
points = pd.DataFrame({
    "station": pd.Categorical(["R1"] * 5 + ["R2"] * 6 + ["R3"] * 4),
    "return_period": pd.array([10] * 15, dtype="Int64"),
    "duration": pd.array([5, 10, 15, 30, 60, 5, 10, 15, 20, 30, 60, 5, 10, 30, 60], dtype="Int64"),
    "intensity": pd.array([6.0, 5.0, 4.3, 3.0, 2.0, 7.4, 6.1, 5.2, None, 3.6, 2.4, 9.5, 7.9, 4.8, 3.2],
                          dtype="Float64"),
})
try:
    oska.fit_frame(points, by=["station", "return_period"])
except ValueError as refused:
    print(refused)
fits = oska.fit_frame(points, by=["station", "return_period"], na="drop")
print(fits[["e", "b", "d", "worst_under_pct", "status"]].round(3))
print(fits.loc[("R3", 10, "program"), "refusal"])
print(fits.xs("least_squares", level="fit")[["se_e", "se_b", "se_d", "d_at_edge"]].round(3))
fits, band = oska.fit_frame(points, by="station", na="drop", band=True)
print(band.loc["R1"].loc[[5, 10, 60]].round(3))
