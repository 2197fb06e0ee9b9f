#!/usr/bin/env python3
"""Inverts the same matrix files with zeva, numpy.linalg.inv and Octave's inv,
each a whole process from start to exit, and prints the median times as a
Markdown table, with the determinant's floor (n! dependent additions) measured
in the same run; with the argument "large", random matrices of 13 to 1000
rows, every element shown; with "compute", the computation alone,
matrix_zeva (the benchmark BM_MatrixZevaLarge) against numpy.linalg.inv in
one process, on random doubles in (-1, 1) of 100, 500 and 1000 rows; with
"accuracy", max|A·X - I| of the inverse `zeva FILE` writes and of numpy's, on
random doubles and small integers of 100 and 1000 rows; with "file", like
with like: the whole process of each program reading a file of random
doubles, inverting it and writing the inverse at full precision, with all
threads and with one. Run from the project's root after `cmake --workflow --preset
bench`; numpy and Octave come from Debian's python3-numpy and octave-cli, and
their BLAS from libopenblas0-pthread where it is installed."""

import os
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BUILD = os.path.join(ROOT, "build", "bench")
ZEVA = os.path.join(BUILD, "zeva")
BENCH = os.path.join(BUILD, "bench", "zeva_bench")
RUNS = int(os.environ.get("RUNS", "7"))

NUMPY = """
import sys, numpy as np
np.set_printoptions(threshold=sys.maxsize)
d = open(sys.argv[1]).read().split()
n, m = int(d[0]), int(d[1])
a = np.array(d[2:2 + n * m], dtype=float).reshape(n, m)
print(a)
print(np.linalg.inv(a))
"""

OCTAVE = """
f = fopen('PATH'); d = fscanf(f, '%f'); fclose(f);
n = d(1); m = d(2); a = reshape(d(3:2 + n * m), m, n)';
disp(a); disp(inv(a));
"""


def matrix_file(directory, n, kind):
    """Integers or decimals, diagonally dominant; or decimals whose last row is
    the sum of the first two, singular up to the decimals' rounding, where
    no proof decides the determinant's test and the sum is computed."""
    rng = random.Random(n * 2 + (kind == "integers"))
    rows = []
    for i in range(n):
        if kind == "integers":
            row = [rng.randint(-9, 9) + (40 if i == j else 0) for j in range(n)]
        else:
            row = [round(rng.uniform(-1, 1) + (n if i == j else 0), 3) for j in range(n)]
        rows.append(row)
    if kind == "near-singular decimals":
        rows[-1] = [round(a + b, 3) for a, b in zip(rows[0], rows[1])]
    path = os.path.join(directory, f"m{n}{kind[0]}.txt")
    with open(path, "w") as out:
        out.write(f"{n} {n}\n" + "\n".join(" ".join(str(x) for x in row) for row in rows) + "\n")
    return path


def random_file(directory, n):
    """Random doubles in (-1, 1), written with all their digits."""
    rng = random.Random(n)
    path = os.path.join(directory, f"r{n}.txt")
    with open(path, "w") as out:
        out.write(f"{n} {n}\n")
        for _ in range(n):
            out.write(" ".join(repr(rng.uniform(-1, 1)) for _ in range(n)) + "\n")
    return path


def median_seconds(command, stdin=None, runs=None):
    times = []
    for _ in range(runs or RUNS):
        start = time.perf_counter()
        subprocess.run(command, input=stdin, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
        times.append(time.perf_counter() - start)
    return statistics.median(times)


def floor_seconds(n):
    out = subprocess.run([BENCH, f"--benchmark_filter=BM_Floor/{n}$", "--benchmark_format=csv"],
                         capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if l.startswith('"BM_Floor')][0]
    return float(line.split(",")[3]) / 1000  # real_time in ms


def main():
    python = shutil.which("python3", path="/usr/bin")
    octave = shutil.which("octave-cli")
    with tempfile.TemporaryDirectory() as directory:
        print("| matrix | zeva | numpy.linalg.inv | Octave inv | numpy / zeva | Octave / zeva |"
              " floor (n! additions) |")
        print("|---|---|---|---|---|---|---|")
        for n, kind in [(8, "integers"), (10, "integers"), (12, "integers"), (12, "decimals"),
                        (12, "near-singular decimals")]:
            path = matrix_file(directory, n, kind)
            zeva = median_seconds([ZEVA], stdin=f"{path}\n/e\n".encode())
            numpy = median_seconds([python, "-c", NUMPY, path]) if python else float("nan")
            octave_time = median_seconds([octave, "-q", "--no-gui", "--eval", OCTAVE.replace("PATH", path)]) \
                if octave else float("nan")
            floor = floor_seconds(n)
            print(f"| {n}x{n} {kind} | {zeva * 1000:.1f} ms | {numpy * 1000:.1f} ms | "
                  f"{octave_time * 1000:.1f} ms | {numpy / zeva:.3g} | {octave_time / zeva:.3g} | "
                  f"{floor * 1000:.2f} ms |")
            sys.stdout.flush()


def large():
    """From 13 rows on: the whole process on random doubles, each program
    showing every element of the matrix and of its inverse."""
    python = shutil.which("python3", path="/usr/bin")
    octave = shutil.which("octave-cli")
    with tempfile.TemporaryDirectory() as directory:
        print("| matrix | zeva | zeva FILE | numpy.linalg.inv | Octave inv | numpy / zeva | Octave / zeva |")
        print("|---|---|---|---|---|---|---|")
        for n in [13, 50, 100, 500, 1000]:
            path = random_file(directory, n)
            runs = 3 if n >= 500 else RUNS
            zeva = median_seconds([ZEVA], stdin=f"{path}\n/e\n".encode(), runs=runs)
            file_mode = median_seconds([ZEVA, path], runs=runs)
            numpy = median_seconds([python, "-c", NUMPY, path], runs=runs) if python else float("nan")
            octave_time = median_seconds([octave, "-q", "--no-gui", "--eval", OCTAVE.replace("PATH", path)],
                                         runs=runs) if octave else float("nan")
            print(f"| {n}x{n} random doubles | {zeva * 1000:.1f} ms | {file_mode * 1000:.1f} ms | {numpy * 1000:.1f} ms | "
                  f"{octave_time * 1000:.1f} ms | {numpy / zeva:.3g} | {octave_time / zeva:.3g} |")
            sys.stdout.flush()


NUMPY_FILE = """
import sys, numpy as np
d = open(sys.argv[1]).read().split()
n, m = int(d[0]), int(d[1])
a = np.array(d[2:2 + n * m], dtype=float).reshape(n, m)
x = np.linalg.inv(a)
sys.stdout.write(f"{n} {n}\\n")
np.savetxt(sys.stdout, x, fmt="%.17g")
"""

OCTAVE_FILE = """
f = fopen('PATH'); d = fscanf(f, '%f'); fclose(f);
n = d(1); m = d(2); a = reshape(d(3:2 + n * m), m, n)';
x = inv(a);
printf('%d %d\\n', n, n); printf([repmat('%.17g ', 1, n) '\\n'], x');
"""

# What changes how OpenBLAS (and so numpy and Octave) runs: unset, so that
# each program uses the machine as it finds it.
BLAS_SETTINGS = ("OPENBLAS_NUM_THREADS", "OMP_NUM_THREADS", "GOTO_NUM_THREADS", "OPENBLAS_CORETYPE",
                 "OPENBLAS_VERBOSE", "OPENBLAS_MAIN_FREE")


def machine():
    """The processors, the BLAS numpy and Octave load, and the load now."""
    model = "unknown"
    with open("/proc/cpuinfo") as info:
        for line in info:
            if line.startswith("model name"):
                model = line.split(":", 1)[1].strip()
                break
    blas = os.path.realpath("/usr/lib/x86_64-linux-gnu/libblas.so.3")
    load = ", ".join(f"{x:.2f}" for x in os.getloadavg())
    return f"{model}, {os.cpu_count()} processors; BLAS {blas}; load averages {load}"


def file_mode():
    python = shutil.which("python3", path="/usr/bin")
    octave = shutil.which("octave-cli") or shutil.which("octave")
    environment = {k: v for k, v in os.environ.items() if k not in BLAS_SETTINGS}
    print(f"Machine: {machine()}")
    print()
    print("| rows | threads | `zeva FILE` | numpy | Octave | numpy / zeva | Octave / zeva |")
    print("|---|---|---|---|---|---|---|")
    with tempfile.TemporaryDirectory() as directory:
        for n in [100, 500, 1000]:
            path = random_file(directory, n)
            for threads in ("all", "one"):
                # One thread: every program on processor 0, OpenBLAS told so
                # too (it would start a thread per processor it sees).
                pin = ["taskset", "-c", "0"] if threads == "one" else []
                env = dict(environment, OPENBLAS_NUM_THREADS="1") if threads == "one" else environment
                runs = 3 if n >= 500 else RUNS

                def timed(command):
                    times = []
                    for _ in range(runs):
                        start = time.perf_counter()
                        subprocess.run(pin + command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                       check=True, env=env)
                        times.append(time.perf_counter() - start)
                    return statistics.median(times)

                zeva = timed([ZEVA, path])
                numpy = timed([python, "-c", NUMPY_FILE, path]) if python else float("nan")
                octave_time = timed([octave, "-q", "--no-gui", "--eval", OCTAVE_FILE.replace("PATH", path)]) \
                    if octave else float("nan")
                print(f"| {n} | {threads} | {zeva * 1000:.0f} ms | {numpy * 1000:.0f} ms | "
                      f"{octave_time * 1000:.0f} ms | {numpy / zeva:.3g} | {octave_time / zeva:.3g} |")
                sys.stdout.flush()
    print()
    print(f"Load averages after: {', '.join(f'{x:.2f}' for x in os.getloadavg())}")


NUMPY_INV = """
import sys, time, numpy as np
n = int(sys.argv[1])
a = np.random.default_rng(n).uniform(-1, 1, (n, n))
np.linalg.inv(a)
times = []
for _ in range(int(sys.argv[2])):
    start = time.perf_counter()
    np.linalg.inv(a)
    times.append(time.perf_counter() - start)
times.sort()
print(times[len(times) // 2])
"""


def benchmark_ms(name):
    out = subprocess.run([BENCH, f"--benchmark_filter={name}$", "--benchmark_format=csv",
                          "--benchmark_repetitions=5", "--benchmark_report_aggregates_only=true"],
                         capture_output=True, text=True, check=True).stdout
    line = [l for l in out.splitlines() if l.startswith(f'"{name}_median')][0]
    return float(line.split(",")[3])  # real_time, in the benchmark's unit (ms)


def accuracy():
    import numpy as np
    print("| matrix | zeva | numpy.linalg.inv |")
    print("|---|---|---|")
    with tempfile.TemporaryDirectory() as directory:
        for kind in ("random doubles in (-1, 1)", "integers in -9..9"):
            for n in (100, 1000):
                rng = np.random.default_rng(n)
                a = rng.uniform(-1, 1, (n, n)) if kind.startswith("random") else \
                    rng.integers(-9, 10, (n, n)).astype(float)
                path = os.path.join(directory, f"{n}.txt")
                with open(path, "w") as f:
                    f.write(f"{n} {n}\n")
                    for row in a:
                        f.write(" ".join(repr(float(x)) for x in row) + "\n")
                written = subprocess.run([ZEVA, path], capture_output=True, text=True, check=True).stdout.split()
                x = np.array(written[2:], dtype=float).reshape(n, n)
                identity = np.eye(n)
                print(f"| {n}x{n} {kind} | {np.abs(a @ x - identity).max():.2g} | "
                      f"{np.abs(a @ np.linalg.inv(a) - identity).max():.2g} |")


def compute():
    python = shutil.which("python3", path="/usr/bin")
    print("| n | matrix_zeva | numpy.linalg.inv | zeva / numpy |")
    print("|---|---|---|---|")
    for n in [100, 500, 1000]:
        zeva = benchmark_ms(f"BM_MatrixZevaLarge/{n}")
        numpy = float(subprocess.run([python, "-c", NUMPY_INV, str(n), "50"], capture_output=True, text=True,
                                     check=True).stdout) * 1000
        print(f"| {n} | {zeva:.3g} ms | {numpy:.3g} ms | {zeva / numpy:.3g} |")
        sys.stdout.flush()


if __name__ == "__main__":
    {"large": large, "compute": compute, "accuracy": accuracy, "file": file_mode}.get(sys.argv[1] if sys.argv[1:] else "", main)()
