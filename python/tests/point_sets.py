"""Point sets for the identity tests, as card field texts: the RAIN runs of
the deck fixtures, and random sets drawn around intensity-duration curves.

The random sets are mostly what a gauge gives (the five standard durations
and up to fifteen others, some repeated, noise from none to wild, in
duration order or not), with a few of every kind the program refuses or
passes over: one point too many, a duration off the rule, a standard duration
missing, an intensity 0, negative, beyond float32 or tiny, rising
intensities, a duration 0, equal neighbours.
"""

import glob
import os

import numpy as np

from program import FIELD, SOURCE, deck_runs

STANDARD = [5, 10, 15, 30, 60]


def fixture_sets():
    """(fixture name, points) of every RAIN run of the fixtures tests/decks/rain-*."""
    sets = []
    for deck in sorted(glob.glob(os.path.join(SOURCE, "tests", "decks", "rain-*", "deck"))):
        name = os.path.basename(os.path.dirname(deck))
        for k, (method, points, _) in enumerate(deck_runs(deck)):
            if method == "RAIN":
                sets.append((f"{name} run {k + 1}", points))
    return sets


def intensity_text(value, rng):
    """value with one to four decimals, as a field of 8 columns holds it."""
    if not np.isfinite(value):
        return "1E99"
    if abs(value) >= 1e7:
        return f"{value:.0E}"
    # One to four decimals, and enough for three significant digits.
    wanted = int(rng.integers(1, 5))
    if 0 < abs(value) < 1:
        wanted = max(wanted, 2 - int(np.floor(np.log10(abs(value)))))
    for decimals in range(wanted, -1, -1):
        text = f"{value:.{decimals}f}"
        if len(text) <= FIELD:
            return text
    return f"{value:.0f}"


def random_sets(count, seed):
    """`count` random point sets (lists of (duration text, intensity text))."""
    rng = np.random.default_rng(seed)
    sets = []
    for _ in range(count):
        extra = list(rng.integers(0, 61, int(rng.integers(0, 16))))
        durations = STANDARD + [int(t) for t in extra]
        order = rng.random()
        if order < 0.5:
            durations.sort()
        elif order < 0.6:
            durations.sort(reverse=True)
        else:
            rng.shuffle(durations)
        e = rng.uniform(0.3, 1.3)
        b = np.exp(rng.uniform(np.log(2), np.log(500)))
        d = rng.choice([0.0, rng.uniform(0, 5), rng.uniform(0, 60)])
        noise = rng.choice([0.0, 0.005, 0.02, 0.1, 0.4], p=[0.2, 0.3, 0.3, 0.17, 0.03])
        t = np.array(durations, dtype=float)
        base = np.where(t + d > 0, t + d, 1.0)
        values = b / base**e * (1 + noise * rng.standard_normal(len(t)))
        odd = rng.random()
        if odd < 0.01:
            durations = [x for x in durations if x != int(rng.choice(STANDARD))]
            values = values[: len(durations)]
        elif odd < 0.015:
            values[int(rng.integers(len(values)))] = rng.choice([0.0, -1.5])
        elif odd < 0.02:
            values = values[::-1].copy()
        elif odd < 0.025:
            values = values / b * rng.uniform(0.01, 0.1)
        elif odd < 0.03:
            values[int(rng.integers(len(values)))] = rng.choice([1e30, np.inf])
        elif odd < 0.06:
            durations[int(rng.integers(len(durations)))] = 0
        elif odd < 0.09:
            k = int(rng.integers(len(durations) - 1))
            durations[k + 1] = durations[k]
        points = [(str(t), intensity_text(v, rng)) for t, v in zip(durations, values)]
        if odd > 0.995:
            # Refused at a point card: one too many, or a duration the rule refuses.
            if rng.random() < 0.5:
                points += [points[-1]] * (21 - len(points))
            else:
                points.insert(int(rng.integers(len(points) + 1)),
                              (str(rng.choice(["61", "7.5", "-1", "1E9"])), "1.0"))
        sets.append(points)
    return sets
