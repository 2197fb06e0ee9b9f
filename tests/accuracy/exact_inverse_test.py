#!/usr/bin/python3
"""The inverses `zeva FILE` writes against exact rational inverses made here
with Python's fractions (Gauss-Jordan elimination on the doubles read): every
element the double nearest the exact one, its sign included. float() of a
Fraction rounds it once, to nearest, ties to even. Random doubles at 30 rows,
Hilbert 13 (beyond the doubles' precision), decimals near singular, and a
matrix whose inverse has exact zeros."""

import math
import random
import sys
import tempfile
from fractions import Fraction

from zeva_inverse import zeva_inverse_words

zeva = sys.argv[1]


def exact_inverse(a):
    n = len(a)
    m = [[Fraction(x) for x in row] + [Fraction(int(i == j)) for j in range(n)] for i, row in enumerate(a)]
    for k in range(n):
        pivot = next(i for i in range(k, n) if m[i][k] != 0)
        m[k], m[pivot] = m[pivot], m[k]
        p = m[k][k]
        m[k] = [x / p for x in m[k]]
        for i in range(n):
            if i != k and m[i][k] != 0:
                f = m[i][k]
                m[i] = [x - f * y for x, y in zip(m[i], m[k])]
    return [row[n:] for row in m]


def same(x, y):
    return x == y and math.copysign(1, x) == math.copysign(1, y)


rng = random.Random(2027)
cases = {
    "random 30": [[rng.uniform(-1, 1) for _ in range(30)] for _ in range(30)],
    "hilbert 13": [[1 / (i + j + 1) for j in range(13)] for i in range(13)],
    "decimals": [[0.1, 0.2, 0.3], [0.4, 0.5, 0.6], [0.7, 0.8, 0.9]],
    "zeros": [[2, 1, 1], [1, 3, 2], [1, 0, 0]],
}
failed = False
with tempfile.TemporaryDirectory() as directory:
    for name, a in cases.items():
        n = len(a)
        written = zeva_inverse_words(zeva, directory, a)
        got = [float(t) for t in written[2:]]
        want = [float(x) for row in exact_inverse([[float(x) for x in row] for row in a]) for x in row]
        wrong = [k for k in range(n * n) if not same(got[k], want[k])]
        if len(got) != n * n or wrong:
            failed = True
            print(f"{name}: {len(wrong)} elements differ, the first at {wrong[:1]}")
        else:
            print(f"{name}: every element the nearest double")
sys.exit(1 if failed else 0)
