#include "elimination/detail/eliminated_inverse.h"

#include <algorithm>
#include <cstddef>

#include <zeva/elimination/stepped.h>
#include <zeva/matrix/matrix.h>
#include "elimination/detail/zero.h"
#include "kernels/detail/row_kernels.h"
#include "platform/detail/heap.h"

namespace zeva {
namespace {

// Fills the n x 2n matrix, zero as it comes, with the argument on the left
// and the identity on the right.
void fill_augmented(double* augmented, const double* matr, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) {
    std::copy_n(matr + i * size, size, augmented + i * 2 * size);
    augmented[i * 2 * size + size + i] = 1.0;
  }
}

// Clears the column of each pivot above it, from the last column to the
// second. Row r is multiplied so that its element becomes -p and then
// receives the pivot row; the pivot row itself never changes. Each element
// is (x·f) + y, rounded twice, as the row product and the row sum give it;
// the rows are addressed directly, since every index lies inside the
// augmented matrix.
void eliminate_upwards(double* augmented, int n) {
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  for (std::size_t k = static_cast<std::size_t>(n) - 1; k >= 1; --k) {
    const double* pivot = augmented + k * width;
    const double p = pivot[k];
    for (std::size_t r = k; r-- > 0;) {
      double* target = augmented + r * width;
      const double d = target[k];
      if (detail::is_zero(d)) continue;
      detail::scale_and_add(target, pivot, (-p) / d, width);
    }
  }
}

// The leading element of a row of the augmented matrix, or its end when the
// row has none.
const double* leading_of(const double* row, std::size_t width) {
  return std::find_if(row, row + width, [](double x) { return !detail::is_zero(x); });
}

}  // namespace

double* detail::eliminated_augmented(const double* matr, int n) {
  double* augmented = create_matrix(n, 2 * n);
  if (augmented == nullptr) return nullptr;
  fill_augmented(augmented, matr, n);
  if (matrix_stup(augmented, n, 2 * n) == nullptr) {
    heap_release(augmented);
    return nullptr;
  }
  eliminate_upwards(augmented, n);
  return augmented;
}

bool detail::led_in_left_half(const double* augmented, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) {
    const double* row = augmented + i * 2 * size;
    if (leading_of(row, 2 * size) >= row + size) return false;
  }
  return true;
}

void detail::scaled_right_half(const double* augmented, int n, double* inverse) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) {
    const double* row = augmented + i * 2 * size;
    const double reciprocal = 1 / *leading_of(row, 2 * size);
    for (std::size_t j = 0; j < size; ++j) inverse[i * size + j] = row[size + j] * reciprocal;
  }
}

}  // namespace zeva
