"""oska.fit_least_squares against oska-fit: every coefficient, standard
error, band value and figure that oska-fit's JSON gives, and the same
refusals, for both kinds of fit, on the RAIN fixtures' points and random
point sets written as a CSV table."""

import json
import math
import os
import subprocess
import tempfile

import numpy as np
import pytest

import oska
from point_sets import fixture_sets, random_sets
from program import field_value
from test_identity import arrays

OSKA_FIT = os.environ.get("OSKA_FIT_BINARY", "")

SCALARS = ["e", "b", "d", "se_e", "se_b", "se_d", "d_at_edge", "max_abs_pct", "rms_pct",
           "rounded_e", "rounded_b", "rounded_d", "rounded_max_abs_pct", "rounded_rms_pct"]
ARRAYS = ["band_lo", "band_hi", "differences_pct"]


def oska_fit_json(sets, options):
    """oska-fit's least-squares fit of each set: its JSON object."""
    with tempfile.TemporaryDirectory() as folder:
        path = os.path.join(folder, "points.csv")
        with open(path, "w") as f:
            f.write("series,duration,intensity\n")
            for k, points in enumerate(sets):
                f.writelines(f"s{k},{t},{i}\n" for t, i in points)
        done = subprocess.run([OSKA_FIT, "--format", "json", *options, path],
                              capture_output=True, text=True, timeout=600)
    assert done.returncode == 0, done.stderr
    series = json.loads(done.stdout)
    assert [s["series"] for s in series] == [f"s{k}" for k in range(len(sets))]
    return [next(f for f in s["fits"] if f["fit"] != "program") for s in series]


def same(mine, theirs):
    """A value of the module and oska-fit's JSON for it (null for NaN)."""
    if theirs is None:
        return mine is None or (isinstance(mine, float) and math.isnan(mine))
    return mine == theirs


def differences(points, want, options):
    t, i = arrays(points)
    kwargs = {"in_log": "--in-log" in options}
    if "--d-max" in options:
        kwargs["d_max"] = float(options[options.index("--d-max") + 1])
    try:
        got = oska.fit_least_squares(t, i, **kwargs)
    except ValueError as error:
        return [] if str(error) == want["refusal"] else [f"raised {error!r}, oska-fit: {want['refusal']}"]
    if want["refusal"] is not None:
        return [f"fitted, oska-fit: {want['refusal']}"]
    found = [name for name in SCALARS if not same(getattr(got, name), want[name])]
    for name in ARRAYS:
        theirs = want[name] if want[name] is not None else [None] * len(getattr(got, name))
        if len(theirs) != len(getattr(got, name)) or not all(
                same(float(m), w) for m, w in zip(getattr(got, name), theirs)):
            found.append(name)
    return found


SETS = [points for _, points in fixture_sets()] + random_sets(300, seed=20)
# Duplicated durations and too few of them: the fit's own refusal.
SETS += [[("5", "1.0"), ("5", "2.0"), ("10", "1.5")], [("5", "3.0"), ("10", "2.0"), ("0", "4.0")]]


@pytest.mark.skipif(not OSKA_FIT, reason="OSKA_FIT_BINARY names no oska-fit")
@pytest.mark.parametrize("options", [[], ["--in-log"], ["--d-max", "30"]], ids=["I", "ln I", "d to 30"])
def test_equals_oska_fit(options):
    # A table holds no empty series, and oska-fit refuses one with an
    # intensity not positive or beyond float32, or a negative duration:
    # those sets stay out.
    sets = [p for p in SETS if p and all(np.isfinite(field_value(i)) and field_value(i) > 0
                                   and field_value(t) >= 0 for t, i in p)]
    wanted = oska_fit_json(sets, options)
    wrong = [(k, found) for k, (points, want) in enumerate(zip(sets, wanted))
             if (found := differences(points, want, options))]
    assert wrong == []
    assert sum(w["refusal"] is None for w in wanted) > len(sets) // 2


def test_noise_free_points_give_their_curve_back():
    t = np.array([5, 10, 15, 30, 60, 2, 45], dtype=float)
    for e, b, d in ((0.8, 40.0, 8.0), (0.6, 120.0, 20.0), (1.1, 15.0, 0.5)):
        got = oska.fit_least_squares(t, b / (t + d) ** e)
        assert got.e == pytest.approx(e, rel=1e-5) and got.b == pytest.approx(b, rel=1e-5)
        assert got.d == pytest.approx(d, rel=1e-4) and got.converged
        assert np.all(got.band_lo <= got.band_fit) and np.all(got.band_fit <= got.band_hi)
