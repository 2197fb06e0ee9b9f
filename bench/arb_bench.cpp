// The exact inverse beside Arb's arb_mat_inv at 128 bits, as a user of Arb
// calls it, on the same random doubles of 12 to 1000 rows; and, before the
// timings, Arb's balls as a second truth: wherever a ball lies inside the
// rounding interval of one double, that double must be matrix_zeva_exact's.

#include <arb_mat.h>
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "random_doubles.h"

namespace {

constexpr long kPrecision = 128;

using bench::random_doubles;

// Arb's inverse of the doubles into `inverse` (initialised n x n); false
// when Arb cannot invert it at this precision.
bool arb_inverse(const std::vector<double>& a, int n, arb_mat_t inverse) {
  arb_mat_t matrix;
  arb_mat_init(matrix, n, n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      arb_set_d(arb_mat_entry(matrix, i, j), a[static_cast<std::size_t>(i) * n + j]);
  const int done = arb_mat_inv(inverse, matrix, kPrecision);
  arb_mat_clear(matrix);
  return done != 0;
}

// The double nearest every point of the ball, if there is one: both ends
// round to it (arf_get_d rounds each end exactly once).
bool ball_double(const arb_t ball, double* x) {
  arf_t end;
  arf_init(end);
  arb_get_lbound_arf(end, ball, kPrecision);
  const double low = arf_get_d(end, ARF_RND_NEAR);
  arb_get_ubound_arf(end, ball, kPrecision);
  const double high = arf_get_d(end, ARF_RND_NEAR);
  arf_clear(end);
  *x = low;
  return low == high && low != 0.0;
}

void check_against_arb(int n) {
  const std::vector<double> a = random_doubles(n);
  double* exact = zeva::matrix_zeva_exact(a.data(), n, n);
  arb_mat_t inverse;
  arb_mat_init(inverse, n, n);
  long decided = 0;
  long differ = 0;
  if (exact != nullptr && arb_inverse(a, n, inverse)) {
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double x = 0.0;
        if (!ball_double(arb_mat_entry(inverse, i, j), &x)) continue;
        ++decided;
        if (x != exact[static_cast<std::size_t>(i) * n + j]) ++differ;
      }
  }
  std::printf("%d rows: Arb decides %ld of %ld elements, %ld differ from matrix_zeva_exact\n", n, decided,
              static_cast<long>(n) * n, differ);
  arb_mat_clear(inverse);
  std::free(exact);
  if (differ != 0) std::exit(1);
}

void BM_ArbMatInv(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_doubles(n);
  for (auto _ : state) {
    arb_mat_t inverse;
    arb_mat_init(inverse, n, n);
    benchmark::DoNotOptimize(arb_inverse(a, n, inverse));
    arb_mat_clear(inverse);
  }
}

void BM_MatrixZevaExact(benchmark::State& state) {
  const int n = static_cast<int>(state.range(0));
  const std::vector<double> a = random_doubles(n);
  for (auto _ : state) {
    double* inverse = zeva::matrix_zeva_exact(a.data(), n, n);
    benchmark::DoNotOptimize(inverse);
    std::free(inverse);
  }
}

BENCHMARK(BM_ArbMatInv)->Arg(12)->Arg(100)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ArbMatInv)->Arg(500)->Arg(1000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MatrixZevaExact)->Arg(12)->Arg(100)->Arg(500)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  for (int n : {12, 100, 500}) check_against_arb(n);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  flint_cleanup();
  return 0;
}
