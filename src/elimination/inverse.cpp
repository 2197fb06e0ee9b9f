#include "elimination/inverse.h"

#include "elimination/determinant.h"
#include "elimination/stepped.h"
#include "matrix/matrix.h"
#include "matrix/report.h"
#include "matrix/rows.h"
#include "platform/heap.h"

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
      if (is_zero(d)) continue;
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
    if (is_zero(v)) return fail("Error in matrix_zeva: division by 0", false);
    if (matrix_string_x_number(augmented, n, 2 * n, i, 1 / v) == nullptr) return false;
  }
  return true;
}

}  // namespace

double* matrix_zeva(double* matr, int n, int m) {
  if (matr == nullptr) return fail_null("\nError in matrix_zeva: pointer matr=0");
  if (n < 1 || m < 1) return fail_null("\nError in matrix_zeva: incorrect bound");
  if (n != m) return fail_null("\nError in matrix_zeva: matrix is't quadratic");
  if (n > 12) return fail_null("\nError in matrix_zeva: matrix is too big (n>12)");
  if (n == 1) {
    const double element = get_matr(matr, 1, 1, 1, 1);
    if (is_zero(element)) return nullptr;
    set_matr(matr, 1, 1, 1, 1, 1 / element);
    return matr;
  }
  // The permutation array of the determinant failing to come counts as a zero
  // determinant, and so does NaN.
  if (det_sum_is_zero(matr, n))
    return fail_null("\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)");
  double* augmented = create_matrix(n, 2 * n);
  if (augmented == nullptr) return nullptr;
  double* inverse = nullptr;
  if (fill_augmented(augmented, matr, n) && matrix_stup(augmented, n, 2 * n) != nullptr &&
      eliminate_upwards(augmented, n) && scale_rows(augmented, n))
    inverse = get_sub_matrix(augmented, n, 2 * n, 1, n + 1, n, n);
  heap_release(augmented);
  return inverse;
}

}  // namespace zeva
