"""oska.annual_maxima, oska.frequency and oska.idf against oska-idf: the
same library, so the same figures, from arrays in and out; and the work
runs without the interpreter lock."""

import json
import math
import os
import random
import subprocess
import tempfile
import threading
import time

import numpy as np
import pandas as pd
import pytest

import oska

BUILD = os.environ.get("OSKA_BUILD_DIR", "")
OSKA_IDF = os.path.join(BUILD, "oska-idf")


def f32(x):
    return float(np.float32(x))


def station(seed, years=20, durations=(5, 10, 15, 30, 60, 360, 1440)):
    rng = random.Random(seed)
    rows = []
    for y in range(years):
        for t in durations:
            loc = 30 / (t + 8.0) ** 0.8 * t / 60
            rows.append((1980 + y, t, "%.4f" % (loc - 0.3 * loc * math.log(-math.log(rng.random())))))
    return rows


def oska_idf(text, *args):
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "in.csv")
        with open(path, "w") as f:
            f.write(text)
        done = subprocess.run([OSKA_IDF, "--format", "json", *args, path], capture_output=True, text=True,
                              timeout=300)
    assert done.returncode == 0, done.stderr
    return json.loads(done.stdout)


def table(rows):
    return "year,duration,depth\n" + "".join("%d,%d,%s\n" % r for r in rows)


@pytest.mark.parametrize("distribution,method", [("gumbel", "lmoments"), ("gev", "ml")])
def test_idf_gives_oska_idf_figures(distribution, method):
    rows = station(3)
    want = oska_idf(table(rows), "--distribution", distribution, "--method", method, "--bootstrap", "200",
                    "--seed", "9")
    # The cells as oska-idf reads them: single precision.
    years, durations, depths = zip(*[(y, t, f32(x)) for y, t, x in rows])
    got = oska.idf(years, durations, depths, distribution=distribution, method=method, bootstrap=200, seed=9)
    q = got["quantiles"]
    assert isinstance(q, pd.DataFrame)
    for w in want["quantiles"]:
        row = q.loc[(w["duration"], w["return_period"])]
        for key in ("depth", "intensity", "lo", "hi", "depth_lo", "depth_hi"):
            assert row[key] == w[key], (w["duration"], w["return_period"], key)
    for w in want["per_duration"]:
        row = got["per_duration"].loc[w["duration"]]
        for key in ("location", "scale", "l_cv", "l_skewness", "ppcc", "ppcc_critical"):
            assert row[key] == w[key], (w["duration"], key)
    eq = got["equations"]
    for w in want["equations"]:
        program, lsq = w["fits"]
        row = eq.loc[w["return_period"]]
        # The program's e, b and d are single precision; JSON writes each
        # as its shortest float.
        for key in "ebd":
            assert np.float32(row["program_" + key]) == np.float32(program[key]), (w["return_period"], key)
        for key in ("e", "b", "d", "se_e", "e_lo", "e_hi", "b_lo", "b_hi", "d_lo", "d_hi", "max_abs_pct"):
            assert row[key] == lsq[key], (w["return_period"], key)
        k = list(eq.index).index(w["return_period"])
        assert list(got["bands"]["intensity_lo"][k]) == lsq["intensity_lo"]
    for key in ("k", "m", "e", "d", "se_k", "max_abs_pct"):
        assert got["general"][key] == want["general"][key], key
    assert got["notes"] == want["notes"]


def test_frequency_in_mm_and_its_refusals():
    rows = station(4)
    years, durations, depths = zip(*[(y, t, f32(x)) for y, t, x in rows])
    inches = oska.frequency(years, durations, depths, bootstrap=0)
    mm = oska.frequency(years, durations, np.array(depths) * 25.4, bootstrap=0, units="mm")
    assert np.allclose(mm["quantiles"]["intensity"], inches["quantiles"]["intensity"] * 25.4, rtol=1e-6)
    assert "equations" not in inches
    with pytest.raises(ValueError, match="5 minutes: 9 years of maxima, fewer than 10"):
        oska.frequency(years[:63], durations[:63], depths[:63], bootstrap=0)
    with pytest.raises(ValueError, match="given twice"):
        oska.frequency(years + (1980,), durations + (5,), depths + (0.3,))
    with pytest.raises(ValueError, match="distribution must be"):
        oska.frequency(years, durations, depths, distribution="weibull")


def test_annual_maxima_gives_oska_idf_record_maxima():
    rng = random.Random(5)
    start = np.datetime64("1999-10-01T00:00")
    times = start + np.arange(0, 11 * 365 * 24 * 4 + 20) * np.timedelta64(15, "m")
    depths = np.array([f32("%.2f" % (rng.expovariate(12) if rng.random() < 0.1 else 0)) for _ in times])
    depths[5000:6000] = np.nan  # missing, never dry
    keep = np.ones(len(times), bool)
    keep[40000:42000] = False  # a gap: no rows
    text = "time,depth\n" + "".join(
        "%s,%s\n" % (str(t)[:16], "NA" if math.isnan(d) else "%.2f" % d) for t, d, k in zip(times, depths, keep) if k)
    want = oska_idf(text, "--record", "--water-year", "10", "--durations", "15,60,360,1440", "--bootstrap", "0")
    maxima, record = oska.annual_maxima(times[keep], depths[keep], (15, 60, 360, 1440), water_year=10)
    assert list(maxima.index) == want["annual_maxima"]["years"]
    assert maxima.to_numpy().tolist() == want["annual_maxima"]["depths"]
    assert record["step"] == 15
    assert record["left_out"] == {y["year"]: y["share"] for y in want["record"]["left_out"]}
    with pytest.raises(ValueError, match="value 2: the time is not after the one before it"):
        oska.annual_maxima(times[[0, 1, 1]], depths[:3], (15,))


def test_the_lock_is_released():
    """Another Python thread runs while oska.idf works."""
    rows = station(6, years=40)
    years, durations, depths = zip(*[(y, t, f32(x)) for y, t, x in rows])
    ticks = []
    stop = threading.Event()

    def count():
        while not stop.is_set():
            ticks.append(time.perf_counter())
            time.sleep(0.001)

    counter = threading.Thread(target=count)
    counter.start()
    begin = time.perf_counter()
    oska.idf(years, durations, depths, bootstrap=3000)
    end = time.perf_counter()
    stop.set()
    counter.join()
    during = [t for t in ticks if begin < t < end]
    assert end - begin > 0.05 and len(during) >= 5, (end - begin, len(during))


def test_the_readme_example():
    """docs/idf/example.py on the shipped record prints what the README shows."""
    import lzma
    import re
    import sys
    source = os.path.abspath(os.environ["OSKA_SOURCE_DIR"])
    with open(os.path.join(source, "README.md"), encoding="utf-8") as f:
        readme = f.read()
    with open(os.path.join(source, "docs", "idf", "example.py"), encoding="utf-8") as f:
        example = f.read()
    at = readme.index("```python\n" + example + "```\n\n```\n")
    shown = readme[at:].split("```\n\n```\n", 1)[1].split("```\n", 1)[0]
    with tempfile.TemporaryDirectory() as folder:
        with open(os.path.join(folder, "station.csv"), "wb") as f:
            f.write(lzma.open(os.path.join(source, "docs", "idf", "STATION.csv.xz")).read())
        # The module imported here, wherever the example runs.
        env = dict(os.environ, PYTHONPATH=os.path.dirname(os.path.dirname(os.path.abspath(oska.__file__))))
        done = subprocess.run([sys.executable, os.path.join(source, "docs", "idf", "example.py")], cwd=folder,
                              capture_output=True, text=True, timeout=300, env=env)
    assert done.returncode == 0, done.stderr
    assert done.stdout == shown
