"""The grouping of a long table's rows by series label: the package's (one
pass with a hash table of the labels, python/group_rows.cc) beside the same
done with numpy's sorts (the way the package grouped them before), one
after the other in one process, their results checked equal.

    PYTHONPATH=build/python python3 python/bench/group_rows.py [--series N]

N series (default 4,000,000) of five rows with int64 labels: sorted by
series, together but the series in random order, and shuffled.
"""

import argparse
import os
import time

import numpy as np

import oska


def by_sorting(s):
    """numpy's grouping: (labels, row order or None, offsets)."""
    count = len(s)
    starts = np.flatnonzero(np.concatenate(([True], s[1:] != s[:-1])))
    labels = s[starts]
    if len(np.unique(labels)) == len(labels):
        return labels, None, np.append(starts, count).astype(np.int64)
    uniq, first, inverse = np.unique(s, return_index=True, return_inverse=True)
    by_first = np.argsort(first, kind="stable")
    rank = np.empty(len(uniq), dtype=np.int64)
    rank[by_first] = np.arange(len(uniq))
    code = rank[inverse]
    rows = np.argsort(code, kind="stable")
    offsets = np.zeros(len(uniq) + 1, dtype=np.int64)
    np.cumsum(np.bincount(code, minlength=len(uniq)), out=offsets[1:])
    return uniq[by_first], rows, offsets


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--series", type=int, default=4_000_000)
    args = parser.parse_args()
    n = args.series
    ordered = np.repeat(np.arange(n), 5)
    tables = {
        "sorted by series": ordered,
        "together, random order": np.repeat(np.random.default_rng(2).permutation(n), 5),
        "shuffled": ordered[np.random.default_rng(1).permutation(ordered.size)],
    }
    print(f"{n} series of 5 rows; load average {os.getloadavg()[0]:.1f}")
    print(f"{'rows':<24} {'numpy s':>8} {'hash s':>8}")
    for name, s in tables.items():
        start = time.perf_counter()
        want = by_sorting(s)
        numpy_took = time.perf_counter() - start
        start = time.perf_counter()
        got = oska._group(s, False, len(s))
        hash_took = time.perf_counter() - start
        assert np.array_equal(got[0], want[0]) and np.array_equal(got[2], want[2])
        assert (got[1] is None) == (want[1] is None) and (got[1] is None or np.array_equal(got[1], want[1]))
        print(f"{name:<24} {numpy_took:8.2f} {hash_took:8.2f}")


if __name__ == "__main__":
    main()
