import pandas as pd, oska
gauge = pd.read_csv("station.csv", parse_dates=["time"])
maxima, record = oska.annual_maxima(gauge.time, gauge.depth)
table = maxima.stack().rename("depth").reset_index()  # year, duration, depth
result = oska.idf(table.year, table.duration, table.depth, return_periods=(2, 10, 100))
print(record["left_out"])
print(result["equations"][["e", "b", "d", "e_lo", "e_hi", "max_abs_pct"]].round(3))
