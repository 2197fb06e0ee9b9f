#include "elimination/inverse.h"

#include <cmath>
#include <utility>

#include "elimination/detail/determinant.h"
#include "elimination/detail/zero.h"
#include "elimination/stepped.h"
#include "matrix/matrix.h"
#include "matrix/rows.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"

namespace zeva {
namespace {

// Fills the n x 2n matrix with the argument on the left and the identity on
// the right. False when a write is refused.
bool fill_augmented(double* augmented, const double* matr, int n) {
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      if (!set_matr(augmented, n, 2 * n, i, j, get_matr(matr, n, n, i, j))) return false;
      if (j == i && !set_matr(augmented, n, 2 * n, i, n + i, 1.0)) return false;
    }
  return true;
}

// Clears the column of each pivot above it, from the last column to the
// second. Row r is multiplied so that its element becomes -p and then
// receives the pivot row; the pivot row itself never changes.
bool eliminate_upwards(double* augmented, int n) {
  for (int k = n; k >= 2; --k) {
    const double p = get_matr(augmented, n, 2 * n, k, k);
    for (int r = k - 1; r >= 1; --r) {
      const double d = get_matr(augmented, n, 2 * n, r, k);
      if (detail::is_zero(d)) continue;
      if (matrix_string_x_number(augmented, n, 2 * n, r, (-p) / d) == nullptr) return false;
      if (matrix_sum_string(augmented, n, 2 * n, r, k) == nullptr) return false;
    }
  }
  return true;
}

// Divides every row by its leading element. False after the operation's
// message (or the row operation's) when that cannot be done.
bool scale_rows(double* augmented, int n) {
  for (int i = 1; i <= n; ++i) {
    const double v = get_matr(augmented, n, 2 * n, i, get_nz(augmented, n, 2 * n, i));
    if (detail::is_zero(v)) return detail::fail("Error in matrix_zeva: division by 0", false);
    if (matrix_string_x_number(augmented, n, 2 * n, i, 1 / v) == nullptr) return false;
  }
  return true;
}

// The largest row sum of magnitudes of an n x n block, each sum from the left.
double max_row_sum(const double* block, int n) {
  double largest = 0.0;
  for (int i = 0; i < n; ++i) {
    double sum = +0.0;
    for (int j = 0; j < n; ++j) sum += std::fabs(block[i * n + j]);
    if (sum > largest) largest = sum;
  }
  return largest;
}

// Whether x passes as the inverse of a: every element finite, and the
// residual A·X - I at most 2^-26 of |A|·|X| (row-sum norms). A sound
// elimination leaves a residual near 2^-52 of that whatever the conditioning;
// the stepped form's blow-up leaves one of order 1.
bool residual_is_small(const double* a, const double* x, int n) {
  for (int k = 0; k < n * n; ++k)
    if (!std::isfinite(x[k])) return false;
  double largest = 0.0;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      double sum = +0.0;
      for (int k = 0; k < n; ++k) sum += a[i * n + k] * x[k * n + j];
      const double residual = i == j ? sum - 1.0 : sum;
      if (std::isnan(residual)) return false;
      if (std::fabs(residual) > largest) largest = std::fabs(residual);
    }
  return largest <= (0x1p-26 * max_row_sum(a, n)) * max_row_sum(x, n);
}

// Gauss-Jordan elimination with partial pivoting on [A | I], written into x
// only when it ends with every element of the right half finite. A zero
// pivot leaves x as it is.
void pivoted_inverse(const double* a, double* x, int n) {
  double w[12][24];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      w[i][j] = a[i * n + j];
      w[i][n + j] = i == j ? 1.0 : 0.0;
    }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(w[r][k]) > std::fabs(w[p][k])) p = r;
    if (w[p][k] == 0.0) return;
    if (p != k)
      for (int j = 0; j < 2 * n; ++j) std::swap(w[k][j], w[p][j]);
    const double d = w[k][k];
    for (int j = 0; j < 2 * n; ++j) w[k][j] = w[k][j] / d;
    for (int r = 0; r < n; ++r) {
      const double f = w[r][k];
      if (r == k || f == 0.0) continue;
      for (int j = 0; j < 2 * n; ++j) w[r][j] = w[r][j] - f * w[k][j];
    }
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      if (!std::isfinite(w[i][n + j])) return;
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) x[i * n + j] = w[i][n + j];
}

}  // namespace

double* matrix_zeva(double* matr, int n, int m) {
  if (!detail::square_and_small("matrix_zeva", matr, n, m)) return nullptr;
  if (n == 1) {
    const double element = get_matr(matr, 1, 1, 1, 1);
    if (detail::is_zero(element)) return nullptr;
    set_matr(matr, 1, 1, 1, 1, 1 / element);
    return matr;
  }
  // The permutation array of the determinant failing to come counts as a zero
  // determinant, and so does NaN.
  if (detail::det_sum_is_zero(matr, n))
    return detail::fail_null("\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)");
  double* augmented = create_matrix(n, 2 * n);
  if (augmented == nullptr) return nullptr;
  double* inverse = nullptr;
  if (fill_augmented(augmented, matr, n) && matrix_stup(augmented, n, 2 * n) != nullptr &&
      eliminate_upwards(augmented, n) && scale_rows(augmented, n))
    inverse = get_sub_matrix(augmented, n, 2 * n, 1, n + 1, n, n);
  detail::heap_release(augmented);
  // When a cancellation leaves a residue in a leading column, the stepped
  // form multiplies the row above by about 1e16 and the elements drowned in
  // it are lost: such an inverse is computed again, with pivoting.
  if (inverse != nullptr && !residual_is_small(matr, inverse, n)) pivoted_inverse(matr, inverse, n);
  return inverse;
}

}  // namespace zeva
