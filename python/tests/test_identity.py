"""oska.fit and oska.report against the real program, on decks written here:
the same stored e, b and d, the same refusals with the same text, the same
report bytes, for every RAIN run of the fixtures and for random point sets."""

import numpy as np
import pytest

import oska
from point_sets import fixture_sets, random_sets
from program import field_value, program_verdicts, stored

RANDOM_SETS = 10_000


def arrays(points):
    t = np.array([field_value(t) for t, _ in points], dtype=np.float32)
    i = np.array([field_value(i) for _, i in points], dtype=np.float32)
    return t, i


def bits(x):
    return np.array(x, dtype=np.float32).view(np.uint32)


def differences(points, verdict):
    """What oska.fit and oska.report give otherwise than the program: a list
    of phrases, empty when they agree. The report of a fitted run is the
    program's own bytes, its table and matched rows included."""
    t, i = arrays(points)
    if verdict.refusal is not None:
        try:
            got = oska.fit(t, i)
        except oska.Refused as refused:
            # The report's record is the text after the blank of its line.
            return [] if " " + refused.text == verdict.refusal else [f"refused with {refused.text!r}"]
        return [f"fitted {got}, the program refused: {verdict.refusal!r}"]
    try:
        got = oska.fit(t, i)
    except ValueError as error:
        return [f"raised {error!r}, the program fitted"]
    found = []
    for name, scale in (("e", 1000), ("b", 10), ("d", 10)):
        text = verdict.coefficient(name)
        # A value too wide for its field prints as asterisks: no digits to
        # compare, the report's bytes below still are.
        if "*" not in text and bits(getattr(got, name)) != bits(stored(text, scale)):
            found.append(f"{name} {getattr(got, name)!r}, the program printed {text}")
    if got.best != round(float(got.d) * 10):
        found.append(f"best trial {got.best} for d {got.d}")
    if oska.report(t, i) != verdict.report:
        found.append("report bytes differ")
    return found


def test_extended_precision_is_at_hand():
    # stored() divides as the program does, in a 64-bit significand.
    assert np.finfo(np.longdouble).nmant == 63


FIXTURES = fixture_sets()


def test_the_fixtures_are_found():
    assert FIXTURES, "no RAIN run under tests/decks/rain-*"


@pytest.mark.parametrize("name,points", FIXTURES, ids=[name for name, _ in FIXTURES])
def test_rain_fixture(name, points):
    [verdict] = program_verdicts([points])
    assert differences(points, verdict) == []


def test_random_point_sets():
    sets = random_sets(RANDOM_SETS, seed=22)
    verdicts = program_verdicts(sets)
    assert len(verdicts) == len(sets)
    wrong = []
    for k, (points, verdict) in enumerate(zip(sets, verdicts)):
        found = differences(points, verdict)
        if found:
            wrong.append((k, points, found))
    assert wrong == []
    # The sets reach every outcome the program has.
    outcomes = {v.refusal for v in verdicts}
    assert None in outcomes and len(outcomes) >= 5, outcomes
