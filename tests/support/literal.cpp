/*
 * Computes determinants, stepped forms, ranks, inverses and products by plain loops in a fixed
 * order of operations, since rounding depends on that order. The ordering, the test and the
 * elimination nest: literal_stup calls literal_is_stup, which calls literal_sort, so even the test
 * rearranges the matrix in place. literal_zeva runs a stepped form on [A | I], clears upwards, and
 * weighs the result against the inverse from literal_pivoted by means of literal_stands.
 */
#include "support/literal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/stepped.h>
#include <zeva/matrix/matrix.h>
#include <zeva/matrix/rows.h>
#include "elimination/detail/determinant.h"
#include "elimination/detail/zero.h"

namespace test {

// Adds one signed product per permutation, n! in all, each permutation made from the last by one
// swap. perest holds kMaxRows entries, so n must not exceed that.
double literal_det(const double* matr, int n) {
  if (n == 1) return zeva::get_matr(matr, 1, 1, 1, 1);
  int perest[zeva::detail::kMaxRows];
  for (int k = 1; k <= n; ++k) perest[k - 1] = k;
  zeva::detail::perest_walk walk{};
  zeva::detail::perest_walk_start(&walk);
  double sum = 0;
  for (int term = zeva::factorial(n); term > 0; --term) {
    double product = 1;
    for (int k = 1; k <= n; ++k) product *= zeva::get_matr(matr, n, n, k, perest[k - 1]);
    sum += zeva::get_zn_perest(perest, n) * product;
    int a = 0;
    int b = 0;
    if (term > 1 && zeva::detail::perest_walk_next(&walk, n, &a, &b)) zeva::perest_swap(perest, n, a, b);
  }
  return sum;
}

// The strict comparison keeps rows with equal get_nz in their order and lets the loop end, since
// equal neighbours never count as an exchange.
double* literal_sort(double* matr, int n, int m) {
  if (n == 1) return matr;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 2; i <= n; ++i)
      if (zeva::get_nz(matr, n, m, i) < zeva::get_nz(matr, n, m, i - 1)) {
        if (zeva::matrix_swap(matr, n, m, i, i - 1) == nullptr) return nullptr;
        exchanged = true;
      }
  }
  return matr;
}

// Returns -1 if the sort fails, 0 if two neighbours share a get_nz of at most n, and 1 otherwise.
// With n = 3, positions 1, 2, 2 give 0 while 1, 4, 4 give 1.
int literal_is_stup(double* matr, int n, int m) {
  if (literal_sort(matr, n, m) == nullptr) return -1;
  for (int i = 1; i < n; ++i) {
    const int a = zeva::get_nz(matr, n, m, i);
    const int b = zeva::get_nz(matr, n, m, i + 1);
    if (b < a || (b == a && a <= n)) return 0;
  }
  return 1;
}

double* literal_stup(double* matr, int n, int m) {
  for (;;) {
    const int stepped = literal_is_stup(matr, n, m);
    if (stepped != 0) return stepped == 1 ? matr : nullptr;
    int a = 1;
    while (a < n && zeva::get_nz(matr, n, m, a) < zeva::get_nz(matr, n, m, a + 1)) ++a;
    const int k = zeva::get_nz(matr, n, m, a);
    const double p = zeva::get_matr(matr, n, m, a, k);
    const double q = zeva::get_matr(matr, n, m, a + 1, zeva::get_nz(matr, n, m, a + 1));
    // Scaling row a by -q/p makes its leading element -q, so the addition cancels q in row a + 1:
    // p = 2 and q = 6 give the factor -3 and then -6 + 6. Row a keeps the scaling.
    zeva::matrix_string_x_number(matr, n, m, a, (-q) / p);
    zeva::matrix_sum_string(matr, n, m, a + 1, a);
  }
}

int literal_rang(double* matr, int n, int m) {
  if (literal_stup(matr, n, m) == nullptr) return -1;
  // The rows are ordered by now, so the first one led from beyond column n ends the count:
  // positions 1, 2, 4 with n = 3 give 2.
  for (int i = 1; i <= n; ++i)
    if (zeva::get_nz(matr, n, m, i) > n) return i - 1;
  return n;
}

bool literal_pivoted(const double* a, int n, std::vector<double>* y) {
  std::vector<int> e(static_cast<std::size_t>(n));
  std::vector<std::vector<double>> w(static_cast<std::size_t>(n),
                                     std::vector<double>(2 * static_cast<std::size_t>(n), 0.0));
  for (int i = 0; i < n; ++i) {
    double largest = 0;
    for (int j = 0; j < n; ++j) {
      const double x = zeva::get_matr(a, n, n, i + 1, j + 1);
      if (!std::isfinite(x)) return false;
      largest = std::max(largest, std::fabs(x));
    }
    if (largest == 0) return false;
    // Picks the power of two that brings the row's largest magnitude into [0.5, 1): for 12 =
    // 0.75·2^4, e is 4 and a 3 in that row becomes 0.1875.
    std::frexp(largest, &e[i]);
    for (int j = 0; j < n; ++j) w[i][j] = std::ldexp(zeva::get_matr(a, n, n, i + 1, j + 1), -e[i]);
    w[i][n + i] = 1;
  }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(w[r][k]) > std::fabs(w[p][k])) p = r;
    if (w[p][k] == 0) return false;
    std::swap(w[k], w[p]);
    const double d = w[k][k];
    for (double& element : w[k]) element /= d;
    for (int r = 0; r < n; ++r) {
      // Copied first, because the loop below overwrites w[r][k] when j reaches k.
      const double f = w[r][k];
      if (r == k || f == 0) continue;
      for (int j = 0; j < 2 * n; ++j) w[r][j] -= f * w[k][j];
    }
  }
  y->clear();
  // The right half is the inverse of D·A, that is Y·D^-1, so scaling column j by 2^-e_j undoes D.
  for (const auto& row : w)
    for (int j = n; j < 2 * n; ++j) y->push_back(std::ldexp(row[j], -e[j - n]));
  return std::none_of(y->begin(), y->end(), [](double element) { return std::isnan(element); });
}

bool literal_stands(const double* x, const std::vector<double>& y, int n) {
  for (int j = 1; j <= n; ++j) {
    double difference = 0;
    double largest = 0;
    for (int i = 1; i <= n; ++i) {
      const double xi = zeva::get_matr(x, n, n, i, j);
      const double yi = y[static_cast<std::size_t>((i - 1) * n + j - 1)];
      if (!std::isfinite(xi) || !std::isfinite(yi)) return false;
      difference = std::max(difference, std::fabs(xi - yi));
      largest = std::max(largest, std::fabs(yi));
    }
    // A column of zeros in y allows no difference at all; a largest magnitude of 8 allows 2^-23.
    if (!(difference <= std::ldexp(largest, -26))) return false;
  }
  return true;
}

namespace {

double* copy_of(const std::vector<double>& elements) {
  auto* block = static_cast<double*>(std::calloc(elements.size(), sizeof(double)));
  std::copy(elements.begin(), elements.end(), block);
  return block;
}

}  // namespace

double* literal_zeva(const double* matr, int n, bool mend, double* (*stepped)(double*, int, int)) {
  std::vector<double> y;
  const bool has_y = mend && literal_pivoted(matr, n, &y);
  if (mend && n > zeva::detail::kMaxRows) return has_y ? copy_of(y) : nullptr;
  const int w = 2 * n;
  std::vector<double> augmented(static_cast<std::size_t>(n) * w);
  double* aug = augmented.data();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) zeva::set_matr(aug, n, w, i, j, zeva::get_matr(matr, n, n, i, j));
    zeva::set_matr(aug, n, w, i, n + i, 1);
  }
  stepped(aug, n, w);
  for (int k = n; k >= 2; --k) {
    const double p = zeva::get_matr(aug, n, w, k, k);
    for (int r = k - 1; r >= 1; --r) {
      const double d = zeva::get_matr(aug, n, w, r, k);
      if (zeva::detail::is_zero(d)) continue;
      // Makes the element in column k equal -p, which adding row k then cancels: p = 2 and d = 3
      // give the factor -2/3. Going down from k = n, row k has been cleared right of its diagonal
      // by then, so adding it does not refill those columns.
      zeva::matrix_string_x_number(aug, n, w, r, (-p) / d);
      zeva::matrix_sum_string(aug, n, w, r, k);
    }
  }
  for (int i = 1; i <= n; ++i) {
    const int leading = zeva::get_nz(aug, n, w, i);
    const double v = zeva::get_matr(aug, n, w, i, leading);
    // A row led from the right half makes no inverse.
    if (mend && leading > n) return has_y ? copy_of(y) : nullptr;
    if (zeva::detail::is_zero(v)) return nullptr;
    zeva::matrix_string_x_number(aug, n, w, i, 1 / v);
  }
  auto* inverse = static_cast<double*>(std::calloc(static_cast<std::size_t>(n) * n, sizeof(double)));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) zeva::set_matr(inverse, n, n, i, j, zeva::get_matr(aug, n, w, i, n + j));
  // has_y is true only with mend, so without it the elimination's result is returned as it is.
  if (has_y && !literal_stands(inverse, y, n)) std::copy(y.begin(), y.end(), inverse);
  return inverse;
}

double* literal_product(const double* matr1, int strok1, int stolbcov1, const double* matr2, int stolbcov2) {
  auto* product =
      static_cast<double*>(std::calloc(static_cast<std::size_t>(strok1) * stolbcov2, sizeof(double)));
  for (int i = 1; i <= strok1; ++i)
    for (int j = 1; j <= stolbcov2; ++j) {
      double sum = 0;
      for (int k = 1; k <= stolbcov1; ++k)
        sum += zeva::get_matr(matr1, strok1, stolbcov1, i, k) *
               zeva::get_matr(matr2, stolbcov1, stolbcov2, k, j);
      zeva::set_matr(product, strok1, stolbcov2, i, j, sum);
    }
  return product;
}

}  // namespace test
