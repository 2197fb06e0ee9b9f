// The inverse against the exact inverse of the same doubles, per kind of
// matrix: how often the pivoted inverse takes the elimination's place, and
// the errors of the elimination's own result (before) and of the inverse the
// program returns (after): normwise, max|X - X*| / max|X*|, and column by
// column, the largest over the columns of max_i |x_ij - x*_ij| / max_i |x*_ij|;
// the worst over the kind, and how many matrices are off by more than 1e-6
// column by column.
//
//   inverse_accuracy [--show]   (--show prints the first three matrices of
//                                each kind whose result is off by more than 1e-6)

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "support/capture.h"
#include "support/exact.h"
#include "support/literal.h"

namespace {

using Generator = std::function<std::vector<double>(std::mt19937&, int)>;

// One row of the table. Sizes run from n_low to n_high, both included, and `count` matrices are
// made at each size: 2..6 with 100 gives 500 candidates, of which main skips the singular ones.
struct Kind {
  const char* name;
  int n_low, n_high, count;
  Generator make;
};

// Builds the matrix row by row, calling `element` once per position with j running fastest.
// Callbacks that draw random numbers depend on that order: changing it would change the matrices a
// seed yields.
std::vector<double> filled(int n, const std::function<double(int, int)>& element) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = element(i, j);
  return a;
}

// The distribution is built anew for each draw, so only the engine carries state between draws.
// The upper bound is excluded here; in `integer` both ends can occur.
double uniform(std::mt19937& random, double low, double high) {
  return std::uniform_real_distribution<double>(low, high)(random);
}
int integer(std::mt19937& random, int low, int high) {
  return std::uniform_int_distribution<int>(low, high)(random);
}

// A regular n x n matrix of integers in -9..9.
std::vector<double> regular_integers(std::mt19937& random, int n) {
  for (;;) {
    std::vector<double> b = filled(n, [&](int, int) { return integer(random, -9, 9); });
    // A zero divisor in the exact inverse marks a singular matrix, which is dropped and drawn
    // again, so the number of draws taken from the engine varies.
    if (test::exact_inverse(b.data(), n).divisor.sign() != 0) return b;
  }
}

// Built once, on the first call. main passes one engine to all the generators in turn, so adding,
// removing or moving a kind that draws numbers changes the matrices of the kinds after it.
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
         // Six of the ten possible first draws, 0 to 5, give a zero; the other four take a second
         // draw for a value in 1..9, so about 60% of the elements are zero.
         return filled(n, [&](int, int) { return integer(r, 0, 9) < 6 ? 0.0 : integer(r, 1, 9); });
       }},
      {"leading elements near 1e-14", 2, 6, 100,
       [](std::mt19937& r, int n) {
         // Only the corner element, i = j = 0, is tiny, between 0.5e-14 and 1e-14. Taken as a
         // pivot it gives multipliers around 1e14, which swamp the other elements of the rows.
         return filled(
             n, [&](int i, int j) { return i + j == 0 ? uniform(r, 0.5, 1) * 1e-14 : uniform(r, -1, 1); });
       }},
      {"random doubles in (-1, 1)", 2, 12, 30,
       [](std::mt19937& r, int n) { return filled(n, [&](int, int) { return uniform(r, -1, 1); }); }},
      {"regular integers, rows scaled by 10^(-6..6)", 2, 8, 60,
       [](std::mt19937& r, int n) {
         const std::vector<double> b = regular_integers(r, n);
         std::vector<double> scale(n);
         for (double& x : scale) x = std::pow(10.0, integer(r, -6, 6));
         return filled(n, [&](int i, int j) { return b[i * n + j] * scale[i]; });
       }},
      {"regular integers, columns scaled by 10^(-6..6)", 2, 8, 60,
       [](std::mt19937& r, int n) {
         const std::vector<double> b = regular_integers(r, n);
         std::vector<double> scale(n);
         for (double& x : scale) x = std::pow(10.0, integer(r, -6, 6));
         return filled(n, [&](int i, int j) { return b[i * n + j] * scale[j]; });
       }},
      {"regular integers, rows and columns scaled", 2, 8, 60,
       [](std::mt19937& r, int n) {
         const std::vector<double> b = regular_integers(r, n);
         std::vector<double> rows(n);
         std::vector<double> columns(n);
         for (double& x : rows) x = std::pow(10.0, integer(r, -6, 6));
         for (double& x : columns) x = std::pow(10.0, integer(r, -6, 6));
         return filled(n, [&](int i, int j) { return b[i * n + j] * rows[i] * columns[j]; });
       }},
      {"elements spanning 10^(-6..6)", 2, 8, 60,
       [](std::mt19937& r, int n) {
         return filled(n, [&](int, int) { return uniform(r, -1, 1) * std::pow(10.0, integer(r, -6, 6)); });
       }},
      {"near-singular decimals", 3, 6, 100,
       [](std::mt19937& r, int n) {
         // Rows of an arithmetic progression of tenths: singular up to the
         // rounding of the decimals.
         const int start = integer(r, 1, 9);
         // With n = 3 and start = 1 the rows are 0.1 0.2 0.3, 0.4 0.5 0.6 and 0.7 0.8 0.9: the
         // first plus the third is twice the second, except for rounding.
         return filled(n, [&](int i, int j) { return (start + i * n + j) / 10.0; });
       }},
      {"Vandermonde of 1..n", 2, 12, 1,
       [](std::mt19937&, int n) {
         // Powers fall from left to right: for n = 3, row i = 1 is 4 2 1. Nothing is random here,
         // hence one matrix per size.
         return filled(n, [n](int i, int j) { return std::pow(i + 1.0, n - 1 - j); });
       }},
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
  // Both maxima are kept as exact numbers, scaled by the common divisor, so rounding enters only
  // in the final ratio.
  test::Exact worst;
  test::Exact largest;
  for (int k = 0; k < n * n; ++k) {
    // A NaN or an infinity has no exact value, so it is answered with an infinite error before any
    // conversion.
    if (!std::isfinite(x[k])) return INFINITY;
    worst = std::max(worst, (test::Exact::of(x[k]) * exact.divisor - exact.scaled[k]).magnitude());
    largest = std::max(largest, exact.scaled[k].magnitude());
  }
  return ratio(worst, largest);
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
      "| kind | n | matrices | pivoted taken | worst normwise before / after | "
      "worst by column before / after | above 1e-6 by column, before / after |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  std::mt19937 random(2026);
  for (const Kind& kind : kinds()) {
    int matrices = 0, replaced = 0, above_before = 0, above_after = 0, shown = 0;
    double worst_before = 0, worst_after = 0, column_before = 0, column_after = 0;
    for (int n = kind.n_low; n <= kind.n_high; ++n)
      for (int index = 0; index < kind.count; ++index) {
        std::vector<double> a = kind.make(random, n);
        const test::ExactInverse exact = test::exact_inverse(a.data(), n);
        if (exact.divisor.sign() == 0) continue;
        test::Owned after(nullptr);
        (void)test::capture_stdout([&] { after.reset(zeva::matrix_zeva(a.data(), n, n)); });
        // No inverse was returned: the matrix is left out of every figure, including the count.
        if (after == nullptr) continue;
        ++matrices;
        test::Owned before(test::literal_zeva(a.data(), n, false));
        std::vector<double> y;
        // Counts the elimination's result as replaced when there is none, or when the pivoted
        // inverse exists and the elimination's does not stand beside it. The order matters:
        // literal_pivoted fills y before literal_stands reads it, and the null test comes before
        // the pointer is used.
        if (before == nullptr ||
            (test::literal_pivoted(a.data(), n, &y) && !test::literal_stands(before.get(), y, n))) {
          ++replaced;
        }
        // A missing result counts as an infinite error, so it also raises above_before.
        const double e_before = before == nullptr ? INFINITY : normwise_error(before.get(), exact, n);
        const double c_before = before == nullptr ? INFINITY : test::column_error(before.get(), exact, n);
        const double e_after = normwise_error(after.get(), exact, n);
        const double c_after = test::column_error(after.get(), exact, n);
        worst_before = std::max(worst_before, e_before);
        worst_after = std::max(worst_after, e_after);
        column_before = std::max(column_before, c_before);
        column_after = std::max(column_after, c_after);
        above_before += c_before > 1e-6;
        above_after += c_after > 1e-6;
        // `shown` moves only for matrices over the limit, because the tests before it
        // short-circuit; its values 0, 1 and 2 print. These lines come out ahead of the kind's
        // table row.
        if (show_matrices && c_after > 1e-6 && shown++ < 3) show(a, n);
      }
    std::printf("| %s | %d..%d | %d | %d | %.2g / %.2g | %.2g / %.2g | %d / %d |\n", kind.name, kind.n_low,
                kind.n_high, matrices, replaced, worst_before, worst_after, column_before, column_after,
                above_before, above_after);
  }
  return 0;
}
