// The inverse against the exact inverse of the same doubles, per kind of
// matrix: how often the elimination's result fails the residual test and is
// computed again with pivoting, and the normwise relative error
// max|X - X*| / max|X*| of the elimination's result and of the inverse the
// program returns: the worst over the kind, and how many of its
// well-conditioned matrices (condition number below 100 in the row-sum
// norm) are off by more than 1e-12.
//
//   inverse_accuracy [--show]   (--show prints the first matrices recomputed)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "elimination/inverse.h"
#include "support/capture.h"
#include "support/exact.h"
#include "support/literal.h"

namespace {

using Generator = std::function<std::vector<double>(std::mt19937&, int)>;

struct Kind {
  const char* name;
  int n_low, n_high, count;
  Generator make;
};

std::vector<double> filled(int n, const std::function<double(int, int)>& element) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = element(i, j);
  return a;
}

double uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}
int integer(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

const std::vector<Kind>& kinds() {
  static const std::vector<Kind> all{
      {"integers in -9..9", 3, 3, 3000,
       [](std::mt19937& r, int n) { return filled(n, [&](int, int) { return integer(r, -9, 9); }); }},
      {"decimals of two places", 3, 3, 3000,
       [](std::mt19937& r, int n) {
         return filled(n, [&](int, int) { return integer(r, -99, 99) / 100.0; });
       }},
      {"decimals of two places", 6, 6, 1000,
       [](std::mt19937& r, int n) {
         return filled(n, [&](int, int) { return integer(r, -99, 99) / 100.0; });
       }},
      {"sparse integers in 0..9", 12, 12, 24,
       [](std::mt19937& r, int n) {
         return filled(n, [&](int, int) { return integer(r, 0, 9) < 6 ? 0.0 : integer(r, 1, 9); });
       }},
      {"leading elements near 1e-14", 2, 6, 100,
       [](std::mt19937& r, int n) {
         return filled(
             n, [&](int i, int j) { return i + j == 0 ? uniform(r, 0.5, 1) * 1e-14 : uniform(r, -1, 1); });
       }},
      {"random doubles in (-1, 1)", 2, 12, 30,
       [](std::mt19937& r, int n) { return filled(n, [&](int, int) { return uniform(r, -1, 1); }); }},
      {"Hilbert", 2, 12, 1,
       [](std::mt19937&, int n) { return filled(n, [](int i, int j) { return 1.0 / (i + j + 1); }); }},
      {"graded rows, row i times 10^-i", 2, 12, 30,
       [](std::mt19937& r, int n) {
         return filled(n, [&](int i, int) { return uniform(r, -1, 1) * std::pow(10.0, -i); });
       }},
  };
  return all;
}

// max|x - B/c| / max|B/c| = max|x·c - B| / max|B|.
double normwise_error(const double* x, const test::ExactInverse& exact, int n) {
  test::Exact worst;
  test::Exact largest;
  for (int k = 0; k < n * n; ++k) {
    if (!std::isfinite(x[k])) return INFINITY;
    worst = std::max(worst, (test::Exact::of(x[k]) * exact.divisor - exact.scaled[k]).magnitude());
    largest = std::max(largest, exact.scaled[k].magnitude());
  }
  return worst.approximate() / largest.approximate();
}

// ‖A‖·‖A^-1‖ in the row-sum norm, the inverse's norm from B / c.
double condition(const std::vector<double>& a, const test::ExactInverse& exact, int n) {
  double norm = 0;
  double inverse_norm = 0;
  const double c = exact.divisor.approximate();
  for (int i = 0; i < n; ++i) {
    double row = 0;
    double inverse_row = 0;
    for (int j = 0; j < n; ++j) {
      row += std::fabs(a[static_cast<std::size_t>(i) * n + j]);
      inverse_row += std::fabs(exact.scaled[static_cast<std::size_t>(i) * n + j].approximate() / c);
    }
    norm = std::max(norm, row);
    inverse_norm = std::max(inverse_norm, inverse_row);
  }
  return norm * inverse_norm;
}

void show(const std::vector<double>& a, int n) {
  std::printf("  %d", n);
  for (double x : a) std::printf(" %.17g", x);
  std::printf("\n");
}

}  // namespace

int main(int argc, char** argv) {
  const bool show_matrices = argc > 1 && std::strcmp(argv[1], "--show") == 0;
  std::printf(
      "| kind | n | matrices | recomputed | worst error before | worst after | "
      "well-conditioned above 1e-12, before / after |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::mt19937 random(2026);
  for (const Kind& kind : kinds()) {
    int matrices = 0, recomputed = 0, above_before = 0, above_after = 0, shown = 0;
    double worst_before = 0, worst_after = 0;
    for (int n = kind.n_low; n <= kind.n_high; ++n)
      for (int index = 0; index < kind.count; ++index) {
        std::vector<double> a = kind.make(random, n);
        const test::ExactInverse exact = test::exact_inverse(a.data(), n);
        if (exact.divisor.sign() == 0) continue;
        test::Owned after(zeva::matrix_zeva(a.data(), n, n));
        test::Owned before(test::literal_zeva(a.data(), n, false));
        if (after == nullptr || before == nullptr) continue;
        ++matrices;
        if (!test::literal_residual_passes(a.data(), before.get(), n)) {
          ++recomputed;
          if (show_matrices && shown++ < 3) show(a, n);
        }
        const double e_before = normwise_error(before.get(), exact, n);
        const double e_after = normwise_error(after.get(), exact, n);
        worst_before = std::max(worst_before, e_before);
        worst_after = std::max(worst_after, e_after);
        if (condition(a, exact, n) < 100) {
          above_before += e_before > 1e-12;
          above_after += e_after > 1e-12;
        }
      }
    std::printf("| %s | %d..%d | %d | %d | %.2g | %.2g | %d / %d |\n", kind.name, kind.n_low, kind.n_high,
                matrices, recomputed, worst_before, worst_after, above_before, above_after);
  }
  return 0;
}
