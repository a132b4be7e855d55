"""oska.fit_many equals oska.fit series by series, on one thread and on
eight, whether the rows of a series are together or interleaved with
others."""

import numpy as np
import pytest

import oska
from point_sets import fixture_sets, random_sets
from test_identity import arrays, bits

SETS = [points for _, points in fixture_sets()] + random_sets(10_000, seed=2022)


def one_by_one(sets):
    """fit of each set: (status codes, e, b, d, best)."""
    status, e, b, d, best = [], [], [], [], []
    for points in sets:
        try:
            got = oska.fit(*arrays(points))
            status.append(oska.Status.FITTED)
            e.append(got.e), b.append(got.b), d.append(got.d), best.append(got.best)
        except oska.Refused as refused:
            status.append(refused.status)
            e.append(np.nan), b.append(np.nan), d.append(np.nan), best.append(-1)
    f32 = lambda v: np.array(v, dtype=np.float32)
    return np.array(status, dtype=np.int8), f32(e), f32(b), f32(d), np.array(best, dtype=np.int32)


EXPECTED = one_by_one(SETS)


def long_table(sets):
    labels, t, i = [], [], []
    for k, points in enumerate(sets):
        st, si = arrays(points)
        labels += [f"station {k}"] * len(points)
        t.append(st)
        i.append(si)
    return np.array(labels), np.concatenate(t), np.concatenate(i)


def interleaved(labels, t, i, seed):
    """The rows in another order that keeps each series' own order."""
    rng = np.random.default_rng(seed)
    keys = rng.random(len(labels))
    starts = np.flatnonzero(np.concatenate(([True], labels[1:] != labels[:-1])))
    for a, z in zip(starts, np.append(starts[1:], len(labels))):
        keys[a:z] = np.sort(keys[a:z])
    order = np.argsort(keys, kind="stable")
    return labels[order], t[order], i[order]


@pytest.mark.parametrize("threads", [1, 8])
@pytest.mark.parametrize("rows", ["together", "interleaved"])
def test_equals_fit(threads, rows):
    labels, t, i = long_table(SETS)
    if rows == "interleaved":
        labels, t, i = interleaved(labels, t, i, seed=threads)
    got = oska.fit_many(labels, t, i, threads=threads)
    _, first = np.unique(labels, return_index=True)
    assert list(got.series) == list(labels[np.sort(first)])
    order = [int(s.split()[1]) for s in got.series]
    status, e, b, d, best = (x[order] for x in EXPECTED)
    assert got.status.dtype == np.int8 and got.best.dtype == np.int32
    assert np.array_equal(got.status, status)
    for mine, theirs in ((got.e, e), (got.b, b), (got.d, d)):
        assert mine.dtype == np.float32
        assert np.array_equal(bits(mine), bits(theirs))
    assert np.array_equal(got.best, best)


def test_every_status_and_its_text():
    # Series of every kind, each a status: the count, the duration rule, the
    # fit's refusals, and NaN intensities.
    cases = {
        "fits": ([5, 10, 15, 30, 60], [6.0, 5.0, 4.3, 3.0, 2.0], oska.Status.FITTED),
        "21 points": ([5, 10, 15, 30] + [60] * 17, [6.0, 5.0, 4.3, 3.0] + [2.0] * 17,
                      oska.Status.TOO_MANY_POINTS),
        "61 minutes": ([5, 10, 15, 30, 61], [6.0, 5.0, 4.3, 3.0, 2.0], oska.Status.BAD_DURATION),
        "NaN minutes": ([5, 10, 15, 30, np.nan], [6.0, 5.0, 4.3, 3.0, 2.0], oska.Status.BAD_DURATION),
        "no 60": ([5, 10, 15, 30], [6.0, 5.0, 4.3, 3.0], oska.Status.MISSING_DURATION),
        "NaN": ([5, 10, 15, 30, 60], [6.0, np.nan, 4.3, 3.0, 2.0], oska.Status.BAD_INTENSITY),
        "inf": ([5, 10, 15, 30, 60], [np.inf, 5.0, 4.3, 3.0, 2.0], oska.Status.BAD_INTENSITY),
        "rising": ([5, 10, 15, 30, 60], [1.0, 2.0, 3.0, 4.0, 5.0], oska.Status.RISING),
        "tiny": ([5, 10, 15, 30, 60], [0.002, 0.0016, 0.0013, 0.0009, 0.0006], oska.Status.TOO_SMALL),
        "wild pair": ([5, 10, 15, 30, 60, 59], [6.0, 5.0, 4.3, 3.0, 2.0, 100.0], oska.Status.NO_FIT),
    }
    labels = np.concatenate([[name] * len(t) for name, (t, _, _) in cases.items()])
    t = np.concatenate([t for t, _, _ in cases.values()])
    i = np.concatenate([i for _, i, _ in cases.values()])
    got = oska.fit_many(labels, t, i, threads=3)
    assert list(got.series) == list(cases)
    assert [oska.Status(s) for s in got.status] == [want for _, _, want in cases.values()]
    for name, status, e, best in zip(got.series, got.status, got.e, got.best):
        t_, i_, _ = cases[name]
        if status == oska.Status.FITTED:
            assert e == oska.fit(t_, i_).e and best >= 0
        else:
            assert np.isnan(e) and best == -1
            with pytest.raises(oska.Refused) as caught:
                oska.fit(t_, i_)
            assert caught.value.text == oska.Status.text(status)
    # The text as the report shows it after the blank that starts its line.
    assert oska.Status.text(oska.Status.NO_FIT) == "No d from 0.0 to 99.9 fits these intensities - ABORT"
    assert got.status_names.tolist() == [oska.Status(s).name for s in got.status]
    assert got.status_names[list(cases).index("rising")] == "RISING"


def test_empty_and_single():
    got = oska.fit_many([], [], [])
    assert all(len(x) == 0 for x in got)
    got = oska.fit_many(np.zeros(5, dtype=int), [5, 10, 15, 30, 60], [6, 5, 4.3, 3, 2], threads=64)
    assert got.series.tolist() == [0] and got.status.tolist() == [0] and got.best.tolist() == [38]


def test_fit_from_python_threads_at_once():
    # fit lets the interpreter lock go while it fits: eight Python threads
    # fitting at once give what one gives.
    from concurrent.futures import ThreadPoolExecutor

    def codes(points):
        try:
            got = oska.fit(*arrays(points))
            return (0, int(bits(got.e)), int(bits(got.b)), int(bits(got.d)), got.best)
        except oska.Refused as refused:
            return (int(refused.status),)

    sets = SETS[:3000]
    with ThreadPoolExecutor(max_workers=8) as pool:
        together = list(pool.map(codes, sets))
    assert together == [codes(points) for points in sets]


def test_labels_of_any_kind_stay_apart():
    # Labels that are different Python values are different series, even
    # where numpy would turn them into one text or cannot order them; labels
    # that cannot be told apart (not hashable) are refused by name.
    pd = pytest.importorskip("pandas")
    t, i = np.array([5, 10, 15, 30, 60]), np.array([6.0, 5.0, 4.3, 3.0, 2.0])
    together, interleaved = list(range(5)) * 2, [k for k in range(5) for _ in (0, 1)]
    cases = [
        # (case, labels, the point of each row, the series expected)
        ("number and its text", [1] * 5 + ["1"] * 5, together, [1, "1"]),
        ("None beside numbers", [None, 2] * 5, interleaved, [None, 2]),
        ("text and numbers in one object column", np.array([1, "a"] * 5, dtype=object), interleaved, [1, "a"]),
        ("missing values of a nullable column", pd.Series([7] * 5 + [None] * 5, dtype="Int64"), together,
         [7, pd.NA]),
        # numpy's texts drop trailing NUL characters; Python's do not.
        ("a text and the same with a NUL", ["a"] * 5 + ["a\0"] * 5, together, ["a", "a\0"]),
        ("interleaved, two NULs", ["a\0", "a\0\0"] * 5, interleaved, ["a\0", "a\0\0"]),
        ("bytes and the same with a NUL", [b"a"] * 5 + [b"a\0"] * 5, together, [b"a", b"a\0"]),
        ("NUL alone and empty", ["", "\0"] * 5, interleaved, ["", "\0"]),
    ]
    for case, labels, rows, want in cases:
        got = oska.fit_many(labels, t[rows], i[rows])
        assert got.series.tolist() == want, case
        assert got.status.tolist() == [oska.Status.FITTED] * len(want), case
        assert got.best.tolist() == [38] * len(want), case
    with pytest.raises(TypeError, match="^series labels must be hashable, not dict$"):
        oska.fit_many([{}] * 5, t, i)


def test_threads_beyond_any_machine():
    # More threads than series, or than an int holds, fit as eight do.
    t, i = [5, 10, 15, 30, 60] * 3, [6.0, 5.0, 4.3, 3.0, 2.0] * 3
    labels = np.repeat(["a", "b", "c"], 5)
    want = oska.fit_many(labels, t, i, threads=8)
    for threads in (2**31 - 1, 2**31, 10**20):
        got = oska.fit_many(labels, t, i, threads=threads)
        assert all(np.array_equal(a, b) for a, b in zip(got, want)), threads


def test_other_python_threads_run_while_it_fits():
    # fit_many lets the interpreter lock go while the series are fitted: a
    # Python thread that notes the time every millisecond notes times that
    # fall inside the call.
    import threading
    import time

    count = 20_000
    t = np.tile(np.array([5, 10, 15, 30, 60], dtype=np.float32), count)
    i = np.tile(np.array([6.0, 5.0, 4.3, 3.0, 2.0], dtype=np.float32), count)
    labels = np.repeat(np.arange(count), 5)
    stamps, done = [], threading.Event()

    def note():
        while not done.is_set():
            stamps.append(time.perf_counter())
            time.sleep(0.001)

    helper = threading.Thread(target=note)
    helper.start()
    try:
        while not stamps:
            time.sleep(0.001)
        start = time.perf_counter()
        got = oska.fit_many(labels, t, i, threads=1)
        end = time.perf_counter()
    finally:
        done.set()
        helper.join()
    assert (got.status == oska.Status.FITTED).all()
    inside = [s for s in stamps if start < s < end]
    # Held, the helper could note a time or two at the edges of the call.
    assert len(inside) >= 10, (end - start, len(stamps))


def test_unsorted_series_are_told():
    # The program's fit scores consecutive points, so the order of a
    # series' points can change its fit: fit_many says which series had a
    # duration before a shorter one. Equal durations side by side are in
    # order.
    cases = {
        "in order": ([5, 10, 15, 30, 60], False),
        "repeated duration": ([5, 10, 10, 15, 30, 60], False),
        "two swapped": ([5, 15, 10, 30, 60], True),
        "longest first": ([60, 30, 15, 10, 5], True),
        "last out of place": ([5, 10, 15, 30, 60, 45], True),
        "refused, in order": ([5, 10, 15, 30], False),
        "refused, out of order": ([10, 5, 15, 30], True),
    }
    curve = lambda t: 40 / (np.array(t, dtype=float) + 8) ** 0.8
    labels = np.concatenate([[name] * len(t) for name, (t, _) in cases.items()])
    t = np.concatenate([t for t, _ in cases.values()])
    got = oska.fit_many(labels, t, curve(t), threads=2)
    assert dict(zip(got.series, got.unsorted.tolist())) == {name: want for name, (_, want) in cases.items()}
    assert got.unsorted.dtype == np.bool_
    # Rows of the series interleaved with another's: each series' own order.
    mixed = oska.fit_many(["x", "y"] * 5, [5, 60, 10, 30, 15, 15, 30, 10, 60, 5], curve([5, 60, 10, 30, 15] * 2))
    assert mixed.unsorted.tolist() == [False, True]


def test_masked_rows_are_left_out():
    # A row that a numpy mask masks, in any column, is not a point: the
    # series fit as if the row were not there (and an all-masked series is
    # no series).
    t = np.array([5, 10, 15, 30, 60, 20, 5, 10, 15, 30, 60, 5, 10], dtype=float)
    i = np.array([6.0, 5.0, 4.3, 3.0, 2.0, 900.0, 7.0, 5.5, 4.6, 3.2, 2.2, 1.0, 1.0])
    s = np.array(["a"] * 6 + ["b"] * 5 + ["c"] * 2)
    gone = np.array([False] * 5 + [True] + [False] * 5 + [True] * 2)
    want = oska.fit_many(s[~gone], t[~gone], i[~gone])
    for column in range(3):
        columns = [s, t, i]
        columns[column] = np.ma.masked_array(columns[column], mask=gone)
        got = oska.fit_many(*columns)
        assert got.series.tolist() == ["a", "b"], column
        assert all(np.array_equal(mine, theirs) for mine, theirs in zip(got, want)), column
    # Masked values in different columns add up.
    split = np.ma.masked_array(t, mask=gone & (np.arange(13) < 12))
    got = oska.fit_many(s, split, np.ma.masked_array(i, mask=np.arange(13) == 12))
    assert all(np.array_equal(mine, theirs) for mine, theirs in zip(got, want))


INTERRUPTED = r"""
import ctypes, json, os, signal, sys, threading, time
import numpy as np
import oska

fit = getattr(oska, sys.argv[1])
count, threads, rounds = (int(a) for a in sys.argv[2:5])
t = np.tile(np.array([5, 10, 15, 30, 60], dtype=np.float32), count)
i = np.tile(np.array([6.0, 5.0, 4.3, 3.0, 2.0], dtype=np.float32), count)
labels = np.repeat(np.arange(count), 5)
if sys.argv[5:] == ["interleaved"]:
    # The series' rows shuffled: grouping them takes seconds of its own.
    order = np.random.default_rng(5).permutation(t.size)
    labels, t, i = labels[order], t[order], i[order]


def tasks():
    return len(os.listdir("/proc/self/task"))


def resident():
    # What the process holds, not what the allocator keeps for later.
    ctypes.CDLL(None).malloc_trim(0)
    with open("/proc/self/statm") as f:
        return int(f.read().split()[1]) * os.sysconf("SC_PAGE_SIZE")


def interrupt_in(seconds, sent):
    def interrupt():
        time.sleep(seconds)
        sent.append(time.perf_counter())
        os.kill(os.getpid(), signal.SIGINT)

    helper = threading.Thread(target=interrupt)
    helper.start()
    return helper


def ended(helper):
    # join() returns once the thread's Python code is done; the system's
    # thread goes a moment later, later still on a loaded machine, and
    # until then is one more task than the fits left.
    helper.join()
    gone = "/proc/self/task/%d" % helper.native_id
    deadline = time.monotonic() + 30
    while os.path.exists(gone) and time.monotonic() < deadline:
        time.sleep(0.001)


out = {"tasks_before": tasks(), "late": [], "tasks_after": [], "resident": [], "raised": [], "baseline": []}
for _ in range(rounds):
    # How long this machine, as loaded now, takes to raise
    # KeyboardInterrupt in the interpreter's own loop: the least any code
    # could take.
    sent = []
    helper = interrupt_in(0.05, sent)
    try:
        while True:
            pass
    except KeyboardInterrupt:
        caught = time.perf_counter()
    ended(helper)
    out["baseline"].append(caught - sent[0])

    sent = []
    helper = interrupt_in(0.5, sent)
    try:
        fit(labels, t, i, threads=threads)
        out["raised"].append(False)
    except KeyboardInterrupt:
        out["raised"].append(True)
    caught = time.perf_counter()
    ended(helper)
    out["late"].append(caught - sent[0])
    out["tasks_after"].append(tasks())
    out["resident"].append(resident())
print(json.dumps(out))
"""


@pytest.mark.parametrize("fit,threads,rows", [
    ("fit_many", 1, "together"), ("fit_many", 4, "together"), ("fit_many", 4, "interleaved"),
    ("fit_least_squares_many", 1, "together"), ("fit_least_squares_many", 4, "together")])
def test_ctrl_c_stops_it(fit, threads, rows):
    # A million series take seconds on these threads (and grouping their
    # rows when shuffled, a second); Ctrl-C half a second in raises
    # KeyboardInterrupt within a tenth of a second, every thread
    # of the fits ended, and the results of the call given back: repeated
    # interrupted calls hold no more memory than the first (each would keep
    # 20 MB or more if its arrays leaked).
    #
    # The tenth of a second is beyond what this machine takes to raise it
    # in a loop of plain Python, measured beside each call: on an idle
    # machine nothing, on one shared by many builds what any program waits
    # for a processor. A loaded machine may still stall one whole run, so
    # the time is the best of three runs; every run must raise, end its
    # threads and give its memory back.
    import json
    import subprocess
    import sys

    rounds = 6
    for attempt in range(3):
        done = subprocess.run([sys.executable, "-c", INTERRUPTED, fit, "1000000", str(threads), str(rounds), rows],
                              capture_output=True, text=True, timeout=300)
        assert done.returncode == 0, done.stderr
        got = json.loads(done.stdout)
        assert got["raised"] == [True] * rounds
        assert got["tasks_after"] == [got["tasks_before"]] * rounds
        resident = got["resident"]
        assert max(resident[1:]) - resident[0] < 8 << 20, resident
        late, baseline = sorted(got["late"]), sorted(got["baseline"])
        if late[rounds // 2] < 0.1 + baseline[rounds // 2] and late[-1] < 0.5 + baseline[-1]:
            break
    else:
        pytest.fail(f"Ctrl-C took {got['late']} s to raise, the interpreter alone {got['baseline']} s")


def test_labels_of_every_dtype_group_as_numpy_compares_them():
    # Interleaved rows of labels of every kind numpy has a column for group
    # as numpy's == tells the labels apart (0.0 and -0.0 one series, every
    # NaN one), in the order the labels first appear, each series' rows in
    # their order: each series has points of its own, so rows put in the
    # wrong series change its fit.
    rng = np.random.default_rng(11)
    columns = {
        "int8": np.array([3, -1, 3, 7], dtype=np.int8),
        "big-endian int32": np.array([70000, -5, 70000, 2], dtype=">i4"),
        "uint64 beyond int64": np.array([2**64 - 1, 2**63, 5, 2**63], dtype=np.uint64),
        "float64, signed zeros and NaN": np.array([0.0, np.nan, -0.0, 1.5, np.nan]),
        "float32": np.array([1.5, -2.25, 1.5], dtype=np.float32),
        "float16": np.array([0.5, 0.25, -0.0, 0.0], dtype=np.float16),
        "bool": np.array([True, False]),
        "texts of two widths": np.array(["R1", "R10", "R1", "Q"]),
        "bytes": np.array([b"ab", b"a", b"ab\x01"]),
    }
    for case, values in columns.items():
        picks = rng.integers(0, len(values), 60)
        labels = values[picks]
        key = lambda x: ("nan",) if x != x else (0,) if x == 0 and not isinstance(x, (str, bytes)) else (x,)
        order, rows = [], {}
        for j, x in enumerate(labels):
            rows.setdefault(key(x), []).append(j)
            if len(rows[key(x)]) == 1:
                order.append(j)
        t = np.tile([5, 10, 15, 30, 60], 12).astype(float)
        i = 50 / (t + rng.uniform(1, 20, t.size)) ** 0.8
        got = oska.fit_many(labels, t, i, threads=3)
        assert [key(x) for x in got.series.tolist()] == [key(labels[j]) for j in order], case
        for k, j in enumerate(order):
            mine = rows[key(labels[j])]
            want = oska.fit_many([0] * len(mine), t[mine], i[mine])
            assert all(np.array_equal(a[k:k + 1], b, equal_nan=True) for a, b in zip(got[1:], want[1:])), case
