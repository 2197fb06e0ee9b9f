/*
 * Scales, multiplies, adds and transposes matrices of doubles. A failed test returns null before
 * any element has changed. Scaling, sum and transposition work in place through get_matr and
 * set_matr, counting from 1, and return the matrix they were given; the product walks raw rows
 * counting from 0 and returns a new block, which the caller owns.
 */
#include <zeva/matrix/arithmetic.h>

#include <algorithm>
#include <cstddef>

#include <zeva/matrix/matrix.h>
#include "matrix/detail/memory.h"
#include "platform/detail/report.h"
#include "platform/detail/tunables.h"

namespace zeva {

// The counts are not tested: with n or m below 1 the loops do not run and the matrix comes back
// unchanged.
double* matrix_x_number(double* matr, int n, int m, double number) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_x_number: pointer matr=0");
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) set_matr(matr, n, m, i, j, get_matr(matr, n, m, i, j) * number);
  return matr;
}

double* matrix_x_matrix(const double* matr1, int strok1, int stolbcov1, const double* matr2, int strok2,
                        int stolbcov2) {
  if (matr1 == nullptr) return detail::fail_null("\nError in matrix_x_matrix: pointer matr1=0");
  if (matr2 == nullptr) return detail::fail_null("\nError in matrix_x_matrix: pointer matr2=0");
  if (stolbcov1 != strok2 || strok1 < 1 || strok2 < 1 || stolbcov1 < 1 || stolbcov2 < 1)
    return detail::fail_null("\nError in matrix_x_matrix: incorrect bound (stolbcov1!=strok2)");
  double* product = detail::matrix_block(strok1, stolbcov2);
  if (product == nullptr) return detail::fail_null("Error in matrix_x_matrix: not enough memory.");
  // Each element is still its sum from 0 over k = 1..stolbcov1 in order (the
  // block starts at +0), but k runs outside j, so that rows of matr2 are read
  // straight through; columns go in slices whose part of matr2 stays in cache.
  constexpr int kSlice = detail::kProductSlice;
  // Were kSlice 4, 10 columns would go as 0..3, 4..7 and 8..9; std::min cuts the last slice short.
  for (int first = 0; first < stolbcov2; first += kSlice) {
    const int last = std::min(first + kSlice, stolbcov2);
    for (int i = 0; i < strok1; ++i) {
      // The index is widened before the multiplication, since a 50000 x 50000 block has more
      // elements than int can count.
      double* sum = product + static_cast<std::ptrdiff_t>(i) * stolbcov2;
      const double* row1 = matr1 + static_cast<std::ptrdiff_t>(i) * stolbcov1;
      for (int k = 0; k < stolbcov1; ++k) {
        // A zero factor is not skipped, because 0 times an infinity or a NaN must still make the
        // sum NaN.
        const double factor = row1[k];
        const double* row2 = matr2 + static_cast<std::ptrdiff_t>(k) * stolbcov2;
        for (int j = first; j < last; ++j) sum[j] += factor * row2[j];
      }
    }
  }
  return product;
}

double* matrix_sum(double* matr1, int strok1, int stolbcov1, const double* matr2, int strok2, int stolbcov2) {
  if (matr1 == nullptr) return detail::fail_null("\nError in matrix_sum: pointer matr1=0");
  if (matr2 == nullptr) return detail::fail_null("\nError in matrix_sum: pointer matr2=0");
  if (strok1 != strok2 || stolbcov1 != stolbcov2 || strok1 < 1 || stolbcov1 < 1)
    return detail::fail_null("\nError in matrix_sum: incorrect bound (strok1!=strok2||stolbcov1!=stolbcov2)");
  for (int i = 1; i <= strok1; ++i)
    for (int j = 1; j <= stolbcov1; ++j) {
      // Both elements are read before the write, so passing the same matrix twice doubles it.
      const double added = get_matr(matr2, strok2, stolbcov2, i, j);
      set_matr(matr1, strok1, stolbcov1, i, j, get_matr(matr1, strok1, stolbcov1, i, j) + added);
    }
  return matr1;
}

double* matrix_transp(double* matr, const int* n, const int* m) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_transp: pointer matr=0");
  if (*n < 1 || *m < 1) return detail::fail_null("\nError in matrix_transp: incorrect bound");
  if (*n != *m) return nullptr;
  const int size = *n;
  // Just the pairs above the diagonal are visited, (1,2), (1,3) and (2,3) for size 3; a full pass
  // would swap each pair twice and undo the transposition.
  for (int i = 1; i < size; ++i)
    for (int j = i + 1; j <= size; ++j) {
      const double upper = get_matr(matr, size, size, i, j);
      const double lower = get_matr(matr, size, size, j, i);
      set_matr(matr, size, size, i, j, lower);
      set_matr(matr, size, size, j, i, upper);
    }
  return matr;
}

}  // namespace zeva
