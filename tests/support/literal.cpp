#include "support/literal.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
#include <vector>

#include "elimination/detail/determinant.h"
#include "elimination/detail/zero.h"
#include "elimination/determinant.h"
#include "elimination/stepped.h"
#include "matrix/matrix.h"
#include "matrix/rows.h"

namespace test {

double literal_det(const double* matr, int n) {
  if (n == 1) return zeva::get_matr(matr, 1, 1, 1, 1);
  int perest[12];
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
    zeva::matrix_string_x_number(matr, n, m, a, (-q) / p);
    zeva::matrix_sum_string(matr, n, m, a + 1, a);
  }
}

int literal_rang(double* matr, int n, int m) {
  if (literal_stup(matr, n, m) == nullptr) return -1;
  for (int i = 1; i <= n; ++i)
    if (zeva::get_nz(matr, n, m, i) > n) return i - 1;
  return n;
}

namespace {

double row_sum_norm(const double* matr, int n) {
  double largest = 0;
  for (int i = 1; i <= n; ++i) {
    double sum = 0;
    for (int j = 1; j <= n; ++j) sum += std::fabs(zeva::get_matr(matr, n, n, i, j));
    largest = std::max(largest, sum);
  }
  return largest;
}

// Gauss-Jordan on [A | I] with the first largest pivot of each column;
// false when a pivot is zero or an element of the result is not finite.
bool pivoted(const double* a, int n, std::vector<double>& x) {
  std::vector<std::vector<double>> w(static_cast<std::size_t>(n),
                                     std::vector<double>(2 * static_cast<std::size_t>(n), 0.0));
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) w[i][j] = zeva::get_matr(a, n, n, i + 1, j + 1);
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
      const double f = w[r][k];
      if (r == k || f == 0) continue;
      for (int j = 0; j < 2 * n; ++j) w[r][j] -= f * w[k][j];
    }
  }
  x.clear();
  for (const auto& row : w) x.insert(x.end(), row.begin() + n, row.end());
  for (double element : x)
    if (!std::isfinite(element)) return false;
  return true;
}

}  // namespace

bool literal_residual_passes(const double* a, const double* x, int n) {
  double largest = 0;
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (!std::isfinite(zeva::get_matr(x, n, n, i, j))) return false;
      double sum = 0;
      for (int k = 1; k <= n; ++k) sum += zeva::get_matr(a, n, n, i, k) * zeva::get_matr(x, n, n, k, j);
      const double r = sum - (i == j ? 1 : 0);
      if (std::isnan(r)) return false;
      largest = std::max(largest, std::fabs(r));
    }
  return largest <= std::ldexp(row_sum_norm(a, n), -26) * row_sum_norm(x, n);
}

double* literal_zeva(const double* matr, int n, bool mend) {
  const int w = 2 * n;
  std::vector<double> augmented(static_cast<std::size_t>(n) * w);
  double* aug = augmented.data();
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= n; ++j) zeva::set_matr(aug, n, w, i, j, zeva::get_matr(matr, n, n, i, j));
    zeva::set_matr(aug, n, w, i, n + i, 1);
  }
  literal_stup(aug, n, w);
  for (int k = n; k >= 2; --k) {
    const double p = zeva::get_matr(aug, n, w, k, k);
    for (int r = k - 1; r >= 1; --r) {
      const double d = zeva::get_matr(aug, n, w, r, k);
      if (zeva::detail::is_zero(d)) continue;
      zeva::matrix_string_x_number(aug, n, w, r, (-p) / d);
      zeva::matrix_sum_string(aug, n, w, r, k);
    }
  }
  for (int i = 1; i <= n; ++i) {
    const double v = zeva::get_matr(aug, n, w, i, zeva::get_nz(aug, n, w, i));
    if (zeva::detail::is_zero(v)) return nullptr;
    zeva::matrix_string_x_number(aug, n, w, i, 1 / v);
  }
  auto* inverse = static_cast<double*>(std::calloc(static_cast<std::size_t>(n) * n, sizeof(double)));
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) zeva::set_matr(inverse, n, n, i, j, zeva::get_matr(aug, n, w, i, n + j));
  std::vector<double> recomputed;
  if (mend && !literal_residual_passes(matr, inverse, n) && pivoted(matr, n, recomputed))
    std::copy(recomputed.begin(), recomputed.end(), inverse);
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
