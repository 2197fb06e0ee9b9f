// The exact inverse beside the elimination's, on random doubles from 12 to
// 1000 rows and on decimals at 12, and on matrices whose condition number
// is beyond the doubles' reach: Hilbert's and randsvd's.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "random_doubles.h"
#include "support/matrix_kinds.h"

namespace {

using bench::random_doubles;

void run(benchmark::State& state, const std::vector<double>& a, int n, bool exact) {
  for (auto _ : state) {
    std::vector<double> copy = a;
    double* inverse =
        exact ? zeva::matrix_zeva_exact(copy.data(), n, n) : zeva::matrix_zeva(copy.data(), n, n);
    benchmark::DoNotOptimize(inverse);
    std::free(inverse);
  }
}

void BM_ExactInverseRandom(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, random_doubles(n), n, true);
}
void BM_MatrixZevaRandom(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  run(state, random_doubles(n), n, false);
}

// 12 rows of decimals (x / 10^d), where matrix_zeva pays the determinant's
// proof and sum.
void BM_ExactInverseDecimals(benchmark::State& state) {
  run(state, test::kind_matrix(test::matrix_kind::kDecimal, 12, 0), 12, true);
}
void BM_MatrixZevaDecimals(benchmark::State& state) {
  run(state, test::kind_matrix(test::matrix_kind::kDecimal, 12, 0), 12, false);
}

void BM_ExactInverseHilbert(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = 1.0 / (i + j + 1);
  run(state, a, n, true);
}

// randsvd with condition 10^range(1).
void BM_ExactInverseRandsvd(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::mt19937 random(static_cast<unsigned>(n));
  run(state, test::randsvd(n, std::pow(10.0, static_cast<double>(state.range(1))), random), n, true);
}

BENCHMARK(BM_ExactInverseRandom)->Arg(12)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixZevaRandom)->Arg(12)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactInverseDecimals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixZevaDecimals)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactInverseHilbert)->Arg(12)->Arg(14)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ExactInverseRandsvd)
    ->Args({20, 40})
    ->Args({100, 12})
    ->Args({100, 40})
    ->Unit(benchmark::kMillisecond);

}  // namespace
