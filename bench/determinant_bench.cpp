// The determinant against its floor: a chain of n! dependent additions.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include "elimination/detail/det_sum_proof.h"
#include "platform/detail/heap.h"
#include "support/literal.h"
#include "support/matrix_kinds.h"

namespace {

// Sets matrix_det beside a bare chain of n! additions and the literal determinant of the test
// support, each timed per term so that sizes compare. Both determinants get the same matrix at a
// given size, because the size is the generator's seed. Two more benchmarks time the determinant's
// proof alone and the whole inverse, on chosen kinds of matrix. Inputs are built before each timed
// loop. The count of terms is an int, which holds 12! = 479001600 but not 13!, so no registered
// size goes beyond 12.
int terms(int n) {
  int count = 1;
  for (int k = 2; k <= n; ++k) count *= k;
  return count;
}

std::vector<double> random_matrix(int n) {
  std::mt19937 random(n);
  std::uniform_real_distribution<double> entry(-1, 1);
  std::vector<double> matr(static_cast<std::size_t>(n) * n);
  for (double& x : matr) x = entry(random);
  return matr;
}

// n! additions, each waiting for the one before: what any sum over all
// permutations in a fixed order must at least cost.
void BM_Floor(benchmark::State& state) {
  const int count = terms(static_cast<int>(state.range(0)));
  const std::vector<double> values = random_matrix(4);
  for (auto _ : state) {
    double sum = 0;
    // The low four bits of t walk the 16 values of the 4 x 4 matrix in turn: t = 17 takes
    // values[1]. So few values stay in the cache, and the time is that of the additions.
    for (int t = 0; t < count; ++t) sum += values[t & 15];
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_term"] =
      benchmark::Counter(static_cast<double>(count),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_MatrixDet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> matr = random_matrix(n);
  for (auto _ : state) benchmark::DoNotOptimize(zeva::matrix_det(matr.data(), n, n));
  // The rate counts n! terms for each iteration, and kInvert turns terms per second into time per
  // term.
  state.counters["ns_per_term"] =
      benchmark::Counter(static_cast<double>(terms(n)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_LiteralDet(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> matr = random_matrix(n);
  for (auto _ : state) benchmark::DoNotOptimize(test::literal_det(matr.data(), n));
  state.counters["ns_per_term"] =
      benchmark::Counter(static_cast<double>(terms(n)),
                         benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// The determinant's proof on its two sides: small integers are decided
// exactly, random doubles by the rounding side.
void BM_DetSumProof(benchmark::State& state, test::matrix_kind kind) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> matr = test::kind_matrix(kind, n, 0);
  // Checked once before the timing: after SkipWithError the loop below runs no iteration, so an
  // undecided proof gives an error instead of a time.
  if (zeva::detail::prove_det_sum(matr.data(), n) == zeva::detail::sum_verdict::kUndecided)
    state.SkipWithError("undecided");
  for (auto _ : state) benchmark::DoNotOptimize(zeva::detail::prove_det_sum(matr.data(), n));
}

// The whole inverse, its proof deciding the determinant at 12 rows.
void BM_MatrixZeva(benchmark::State& state, test::matrix_kind kind) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> matr = test::kind_matrix(kind, n, 0);
  // Adds 16, 32 or 48 to the diagonal at 4, 8 or 12 rows, once, before the loop.
  for (int i = 0; i < n; ++i) matr[static_cast<std::size_t>(i) * n + i] += 4 * n;  // well conditioned
  for (auto _ : state) {
    double* inverse = zeva::matrix_zeva(matr.data(), n, n);
    benchmark::DoNotOptimize(inverse);
    // The release lies inside the loop, so its cost is part of the time.
    zeva::detail::heap_release(inverse);
  }
}

BENCHMARK_CAPTURE(BM_DetSumProof, int_small, test::matrix_kind::kIntSmall)
    ->DenseRange(9, 12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_DetSumProof, double_uniform, test::matrix_kind::kDoubleUniform)
    ->DenseRange(9, 12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatrixZeva, int_small, test::matrix_kind::kIntSmall)
    ->Arg(4)
    ->Arg(8)
    ->Arg(12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_MatrixZeva, decimal, test::matrix_kind::kDecimal)
    ->Arg(12)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Floor)->DenseRange(8, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixDet)->DenseRange(8, 12)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralDet)->DenseRange(8, 10)->Unit(benchmark::kMillisecond);
// One pass only: 12 rows have 479001600 terms, twelve times those of 11.
BENCHMARK(BM_LiteralDet)->DenseRange(11, 12)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
