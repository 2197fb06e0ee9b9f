// Stepped form, rank and product at scale, against the plain algorithms
// where those finish in reasonable time.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <vector>

#include <zeva/elimination/stepped.h>
#include <zeva/matrix/arithmetic.h>
#include "support/literal.h"

namespace {

std::vector<double> random_matrix(int n, int m) {
  // The seed depends on the sizes alone, so calls with the same n and m return the same numbers,
  // and a library routine and its plain counterpart start from equal input.
  std::mt19937_64 random(static_cast<unsigned>(n * 7919 + m));
  std::uniform_real_distribution<double> entry(-1, 1);
  std::vector<double> matr(static_cast<std::size_t>(n) * m);
  for (double& x : matr) x = entry(random);
  return matr;
}

// Rows that start in random columns, for the ordering.
std::vector<double> staircase(int n, int m) {
  std::vector<double> matr = random_matrix(n, m);
  std::mt19937 random(5);
  // The zero count is drawn once per row, in the loop's initialiser, and lies in 0..m-1: with m =
  // 300 a draw of 302 clears the first two elements. The last column is left as drawn.
  for (int i = 0; i < n; ++i)
    for (int j = 0, zeros = static_cast<int>(random() % m); j < zeros; ++j)
      matr[static_cast<std::size_t>(i) * m + j] = 0;
  return matr;
}

// Runs an in-place reduction on a fresh copy per iteration. Without the copy, the second iteration
// would start from what the first left behind and measure a matrix already reduced.
template <typename Reduce>
void run_on_copies(benchmark::State& state, Reduce reduce, bool stairs = false) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> original = stairs ? staircase(n, n) : random_matrix(n, n);
  std::vector<double> work;
  for (auto _ : state) {
    state.PauseTiming();
    // The copy is made with the clock stopped; after the first iteration the vector's storage is
    // already large enough and is reused.
    work = original;
    state.ResumeTiming();
    benchmark::DoNotOptimize(reduce(work.data(), n, n));
  }
}

void BM_MatrixStup(benchmark::State& state) { run_on_copies(state, zeva::matrix_stup); }
void BM_LiteralStup(benchmark::State& state) { run_on_copies(state, test::literal_stup); }
void BM_MatrixRang(benchmark::State& state) { run_on_copies(state, zeva::matrix_rang); }
void BM_MatrixSort(benchmark::State& state) { run_on_copies(state, zeva::matrix_sort, true); }
void BM_LiteralSort(benchmark::State& state) { run_on_copies(state, test::literal_sort, true); }

void BM_MatrixXMatrix(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_matrix(n, n);
  // Equal to a, since both calls use the same seed, but in a buffer of its own.
  const std::vector<double> b = random_matrix(n, n);
  for (auto _ : state) {
    double* product = zeva::matrix_x_matrix(a.data(), n, n, b.data(), n, n);
    benchmark::DoNotOptimize(product);
    // The product comes from the C heap and is freed within the timed loop, so the release counts
    // in the result.
    std::free(product);
  }
}

void BM_LiteralProduct(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_matrix(n, n);
  const std::vector<double> b = random_matrix(n, n);
  for (auto _ : state) {
    double* product = test::literal_product(a.data(), n, n, b.data(), n);
    benchmark::DoNotOptimize(product);
    std::free(product);
  }
}

BENCHMARK(BM_MatrixStup)->Arg(60)->Arg(100)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralStup)->Arg(60)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixRang)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixSort)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralSort)->Arg(300)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixXMatrix)->Arg(300)->Arg(1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LiteralProduct)->Arg(300)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
