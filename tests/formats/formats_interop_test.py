#!/usr/bin/python3
"""The file mode with the files numpy and scipy write, and its inverses read
by numpy and scipy: a random 40x40 matrix of doubles (and a symmetric one,
which scipy writes as the lower triangle), saved by numpy.savetxt as rows and
as CSV and by scipy.io.mmwrite as a MatrixMarket array and as sparse entries.
Each inverse zeva writes in the file's format, read back by numpy.loadtxt or
scipy.io.mmread, must be the very doubles of the inverse zeva writes of the
matrix those readers read from the file (scipy writes sparse entries with 16
digits, which need not give the doubles it was given), written as a matrix
file. Skipped (77) without numpy and scipy."""

import os
import subprocess
import sys
import tempfile

try:
    import numpy as np
    import scipy.io
    import scipy.sparse
except ImportError:
    sys.exit(77)

zeva = sys.argv[1]
n = 40
failures = []


def read(path):
    if path.endswith(".mtx"):
        matrix = scipy.io.mmread(path)
        return matrix.toarray() if scipy.sparse.issparse(matrix) else matrix
    return np.loadtxt(path, delimiter="," if path.endswith(".csv") else "\t" if path.endswith(".tsv") else None)


def inverse(path, *options):
    run = subprocess.run([zeva, *options, path], capture_output=True, text=True)
    if run.returncode != 0 or run.stderr:
        failures.append(f"{path}: status {run.returncode}, {run.stderr.strip()}")
    return run.stdout


with tempfile.TemporaryDirectory() as directory:
    rng = np.random.default_rng(26)
    general = rng.uniform(-1, 1, (n, n)) * 10.0 ** rng.integers(-5, 6, (n, n))
    symmetric = general + general.T

    def inverse_of(a):
        plain = os.path.join(directory, "plain.txt")
        with open(plain, "w") as f:
            f.write(f"{n} {n}\n" + "\n".join(" ".join(repr(float(x)) for x in row) for row in a) + "\n")
        return np.array(inverse(plain).split()[2:], dtype=float).reshape(n, n)

    for name, a in (("general", general), ("symmetric", symmetric)):
        written = {}
        np.savetxt(os.path.join(directory, "savetxt.dat"), a, header="numpy.savetxt")
        written["rows"] = (os.path.join(directory, "savetxt.dat"), ["--from", "rows"])
        np.savetxt(os.path.join(directory, "savetxt.csv"), a, delimiter=",")
        written["csv"] = (os.path.join(directory, "savetxt.csv"), [])
        scipy.io.mmwrite(os.path.join(directory, "dense.mtx"), a)
        written["dense mtx"] = (os.path.join(directory, "dense.mtx"), [])
        scipy.io.mmwrite(os.path.join(directory, "sparse.mtx"), scipy.sparse.coo_matrix(a))
        written["sparse mtx"] = (os.path.join(directory, "sparse.mtx"), [])

        written["csv to tsv"] = (os.path.join(directory, "savetxt.csv"), ["--to", "tsv"])

        for kind, (path, options) in written.items():
            expected = inverse_of(read(path))
            back_path = os.path.join(directory, "back" + (".tsv" if "tsv" in options else os.path.splitext(path)[1]))
            with open(back_path, "w") as f:
                f.write(inverse(path, *options))
            back = read(back_path)
            same = back.shape == (n, n) and np.array_equal(back.view(np.uint64), expected.view(np.uint64))
            print(f"{name}, {kind}: {'the same doubles' if same else 'DIFFERENT'}")
            if not same:
                failures.append(f"{name}, {kind}: the inverse read back differs")

for failure in failures:
    print(failure)
sys.exit(1 if failures else 0)
