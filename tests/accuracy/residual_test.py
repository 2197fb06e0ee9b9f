#!/usr/bin/python3
"""The inverses `zeva FILE` writes of random doubles and of small integers,
100 and 1000 rows, against numpy's of the same matrices: max|A·X - I| may
exceed numpy's by a factor of 4 at the most. Skipped (77) without numpy."""

import sys
import tempfile

from zeva_inverse import zeva_inverse_words

try:
    import numpy as np
except ImportError:
    sys.exit(77)

zeva = sys.argv[1]
failed = False
with tempfile.TemporaryDirectory() as directory:
    for kind in ("doubles", "integers"):
        for n in (100, 1000):
            rng = np.random.default_rng(n + len(kind))
            a = rng.uniform(-1, 1, (n, n)) if kind == "doubles" else rng.integers(-9, 10, (n, n)).astype(float)
            written = zeva_inverse_words(zeva, directory, a)
            if written[:2] != [str(n), str(n)]:
                sys.exit(f"{kind} {n}: the counts written are {written[:2]}")
            x = np.array(written[2:], dtype=float).reshape(n, n)
            identity = np.eye(n)
            ours = np.abs(a @ x - identity).max()
            theirs = np.abs(a @ np.linalg.inv(a) - identity).max()
            print(f"{kind} {n}: zeva {ours:.2g}, numpy {theirs:.2g}")
            failed = failed or not ours <= 4 * theirs
sys.exit(1 if failed else 0)
