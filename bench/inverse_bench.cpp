// The inverse beyond 12 rows: the exact verdict on singularity against the
// whole inverse, for regular and singular matrices up to 1000 rows, and
// singular products with kernel vectors of large entries, some with their
// columns scaled far apart.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "elimination/detail/pivoted_inverse.h"
#include "platform/detail/team.h"
#include "random_doubles.h"
#include "support/capture.h"
#include "verdict/detail/exact_verdict.h"

namespace {

using bench::random_doubles;

// Small integers with the last row the sum of the first two.
std::vector<double> singular(int n) {
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_int_distribution<int> entry(-9, 9);
  std::vector<double> matr(static_cast<std::size_t>(n) * n);
  for (double& x : matr) x = entry(random);
  for (int j = 0; j < n; ++j) matr[static_cast<std::size_t>(n - 1) * n + j] = matr[j] + matr[n + j];
  return matr;
}

void BM_ExactVerdictRegular(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_doubles(n);
  for (auto _ : state) benchmark::DoNotOptimize(zeva::detail::exact_det_verdict(a.data(), n));
}

void BM_ExactVerdictSingular(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = singular(n);
  for (auto _ : state) benchmark::DoNotOptimize(zeva::detail::exact_det_verdict(a.data(), n));
}

// A product B·C of integers in -9..9 (B n x (n-1), C (n-1) x n: rank n - 1,
// its kernel vectors of large height), column j times 2^(shift·j).
std::vector<double> scaled_product(int n, int shift) {
  std::mt19937 random(static_cast<unsigned>(n));
  std::uniform_int_distribution<int> entry(-9, 9);
  std::vector<double> b(static_cast<std::size_t>(n) * n);
  std::vector<double> c(static_cast<std::size_t>(n) * n);
  for (double& x : b) x = entry(random);
  for (double& x : c) x = entry(random);
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k + 1 < n; ++k)
      for (int j = 0; j < n; ++j)
        a[static_cast<std::size_t>(i) * n + j] +=
            b[static_cast<std::size_t>(i) * n + k] * c[static_cast<std::size_t>(k) * n + j];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      a[static_cast<std::size_t>(i) * n + j] = std::ldexp(a[static_cast<std::size_t>(i) * n + j], shift * j);
  return a;
}

void BM_ExactVerdictSingularProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = scaled_product(n, static_cast<int>(state.range(1)));
  for (auto _ : state) benchmark::DoNotOptimize(zeva::detail::exact_det_verdict(a.data(), n));
}

void BM_MatrixZevaLarge(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  std::vector<double> a = random_doubles(n);
  for (auto _ : state) {
    double* inverse = zeva::matrix_zeva(a.data(), n, n);
    benchmark::DoNotOptimize(inverse);
    std::free(inverse);
  }
}

// The pivoted inverse alone, on a team started for it, as matrix_zeva
// starts one; and with the two norms of the condition number.
void BM_PivotedInverse(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_doubles(n);
  std::vector<double> y(a.size());
  for (auto _ : state) {
    zeva::detail::team shared(zeva::detail::rows_team(n));
    bool no_memory = false;
    benchmark::DoNotOptimize(zeva::detail::pivoted_inverse_into(a.data(), n, y.data(), &shared, &no_memory));
  }
}

void BM_MatrixCondLarge(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_doubles(n);
  for (auto _ : state) benchmark::DoNotOptimize(zeva::matrix_cond(a.data(), n, n));
}

// Sizes from 13 rows to `largest`, in milliseconds.
void large_sizes(benchmark::internal::Benchmark* bench, int largest) {
  for (const int n : {13, 20, 50, 100, 200, 500, 1000})
    if (n <= largest) bench->Arg(n);
  bench->Unit(benchmark::kMillisecond);
}

BENCHMARK(BM_ExactVerdictRegular)->Arg(12)->Apply([](auto* bench) { large_sizes(bench, 1000); });
BENCHMARK(BM_ExactVerdictSingular)->Apply([](auto* bench) { large_sizes(bench, 1000); });
BENCHMARK(BM_ExactVerdictSingularProduct)
    ->Args({100, 0})
    ->Args({100, 10})
    ->Args({400, 0})
    ->Args({400, 2})
    ->Args({1000, 0})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixZevaLarge)->Apply([](auto* bench) { large_sizes(bench, 1000); }) -> Arg(2000);
BENCHMARK(BM_PivotedInverse)->Apply([](auto* bench) { large_sizes(bench, 1000); }) -> Arg(2000);
BENCHMARK(BM_MatrixCondLarge)->Apply([](auto* bench) { large_sizes(bench, 1000); }) -> Arg(2000);

}  // namespace
