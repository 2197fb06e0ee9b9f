"""The inverse `zeva FILE` writes for a matrix: the matrix goes to a file in
the zeva format, each element as the shortest text that reads back to the
same double, and the words written are returned, the counts first."""

import os
import subprocess


def zeva_inverse_words(zeva, directory, a):
    n = len(a)
    path = os.path.join(directory, "matrix.txt")
    with open(path, "w") as f:
        f.write(f"{n} {n}\n")
        for row in a:
            f.write(" ".join(repr(float(x)) for x in row) + "\n")
    return subprocess.run([zeva, path], capture_output=True, text=True, check=True).stdout.split()
