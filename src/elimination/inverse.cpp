#include "elimination/inverse.h"

#include <algorithm>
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

enum class scaling { kDone, kZeroLeading, kFailed };

// Divides every row by its leading element; stops at the first leading
// element that is zero, or when a row operation fails (after its message).
scaling scale_rows(double* augmented, int n) {
  for (int i = 1; i <= n; ++i) {
    const double v = get_matr(augmented, n, 2 * n, i, get_nz(augmented, n, 2 * n, i));
    if (detail::is_zero(v)) return scaling::kZeroLeading;
    if (matrix_string_x_number(augmented, n, 2 * n, i, 1 / v) == nullptr) return scaling::kFailed;
  }
  return scaling::kDone;
}

bool all_finite(const double* block, int count) {
  for (int k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

// The pivoted inverse Y of the n x n matrix a into y: Gauss-Jordan
// elimination with partial pivoting on [A·2^-e | I], e the exponent of the
// largest magnitude, so that no factor of a well-scaled matrix leaves the
// range; then the right half times 2^-e. False when there is no Y: an element
// of A that is not finite, a zero pivot, or a NaN in the result.
bool pivoted_inverse(const double* a, double* y, int n) {
  double largest = 0.0;
  for (int k = 0; k < n * n; ++k) {
    if (!std::isfinite(a[k])) return false;
    largest = std::fmax(largest, std::fabs(a[k]));
  }
  int e = 0;
  (void)std::frexp(largest, &e);
  double w[detail::kMaxRows][2 * detail::kMaxRows];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      w[i][j] = std::ldexp(a[i * n + j], -e);
      w[i][n + j] = i == j ? 1.0 : 0.0;
    }
  for (int k = 0; k < n; ++k) {
    int p = k;
    for (int r = k + 1; r < n; ++r)
      if (std::fabs(w[r][k]) > std::fabs(w[p][k])) p = r;
    if (w[p][k] == 0.0) return false;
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
    for (int j = 0; j < n; ++j) {
      y[i * n + j] = std::ldexp(w[i][n + j], -e);
      if (std::isnan(y[i * n + j])) return false;
    }
  return true;
}

// Whether the elimination's inverse x stands beside the pivoted y: both
// finite, and every column of x within 2^-26 of the largest magnitude of
// that column of y. Where the elimination is sound the two agree far closer;
// where its stepped form drowned elements under a residue they do not.
bool stands_beside(const double* x, const double* y, int n) {
  if (!all_finite(x, n * n) || !all_finite(y, n * n)) return false;
  for (int j = 0; j < n; ++j) {
    double difference = 0.0;
    double largest = 0.0;
    for (int i = 0; i < n; ++i) {
      difference = std::fmax(difference, std::fabs(x[i * n + j] - y[i * n + j]));
      largest = std::fmax(largest, std::fabs(y[i * n + j]));
    }
    if (!(difference <= 0x1p-26 * largest)) return false;
  }
  return true;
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
  const scaling scaled = fill_augmented(augmented, matr, n) && matrix_stup(augmented, n, 2 * n) != nullptr &&
                                 eliminate_upwards(augmented, n)
                             ? scale_rows(augmented, n)
                             : scaling::kFailed;
  double y[detail::kMaxRows * detail::kMaxRows];
  if (scaled == scaling::kZeroLeading) {
    // A factor that overflowed leaves infinities and NaNs where the leading
    // elements should be; the pivoted inverse of the scaled matrix has none.
    const bool overflowed = !all_finite(augmented, 2 * n * n);
    detail::heap_release(augmented);
    if (!overflowed || !pivoted_inverse(matr, y, n))
      return detail::fail_null("Error in matrix_zeva: division by 0");
    double* inverse = create_matrix(n, n);
    if (inverse != nullptr) std::copy(y, y + n * n, inverse);
    return inverse;
  }
  double* inverse = scaled == scaling::kDone ? get_sub_matrix(augmented, n, 2 * n, 1, n + 1, n, n) : nullptr;
  detail::heap_release(augmented);
  // When a cancellation leaves a residue in a leading column, the stepped
  // form multiplies the row above by about 1e16 and the elements drowned in
  // it are lost: the pivoted inverse then takes the elimination's place.
  if (inverse != nullptr && pivoted_inverse(matr, y, n) && !stands_beside(inverse, y, n))
    std::copy(y, y + n * n, inverse);
  return inverse;
}

}  // namespace zeva
