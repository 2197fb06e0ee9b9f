#include <zeva/elimination/inverse.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <utility>

#include <zeva/elimination/stepped.h>
#include <zeva/matrix/matrix.h>
#include <zeva/matrix/rows.h>
#include "elimination/detail/determinant.h"
#include "elimination/detail/exact_det.h"
#include "elimination/detail/zero.h"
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
// receives the pivot row; the pivot row itself never changes. Each element
// is (x·f) + y, rounded twice, as the row product and the row sum give it;
// the rows are addressed directly, since every index lies inside the
// augmented matrix.
void eliminate_upwards(double* augmented, int n) {
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  const auto row = [augmented, width](int i) { return augmented + static_cast<std::size_t>(i - 1) * width; };
  for (int k = n; k >= 2; --k) {
    const double* pivot_row = row(k);
    const double p = pivot_row[k - 1];
    for (int r = k - 1; r >= 1; --r) {
      double* target = row(r);
      const double d = target[k - 1];
      if (detail::is_zero(d)) continue;
      const double f = (-p) / d;
      for (std::size_t j = 0; j < width; ++j) {
        const double scaled = target[j] * f;
        target[j] = scaled + pivot_row[j];
      }
    }
  }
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

bool all_finite(const double* block, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

// The pivoted inverse Y of the n x n matrix a, in the right half of w (n x
// 2n), where each row i holds row i of Y: Gauss-Jordan elimination with
// partial pivoting on [A·2^-e | I] in w, e the exponent of the largest
// magnitude, so that no factor of a well-scaled matrix leaves the range;
// then the right half times 2^-e. False when there is no Y: an element of A
// that is not finite, a zero pivot, or a NaN in the result.
bool pivoted_inverse(const double* a, int n, double* w) {
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t width = 2 * size;
  double largest = 0.0;
  for (std::size_t k = 0; k < size * size; ++k) {
    if (!std::isfinite(a[k])) return false;
    largest = std::fmax(largest, std::fabs(a[k]));
  }
  int e = 0;
  (void)std::frexp(largest, &e);
  const auto row = [w, width](std::size_t i) { return w + i * width; };
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t j = 0; j < size; ++j) {
      row(i)[j] = std::ldexp(a[i * size + j], -e);
      row(i)[size + j] = i == j ? 1.0 : 0.0;
    }
  for (std::size_t k = 0; k < size; ++k) {
    std::size_t p = k;
    for (std::size_t r = k + 1; r < size; ++r)
      if (std::fabs(row(r)[k]) > std::fabs(row(p)[k])) p = r;
    if (row(p)[k] == 0.0) return false;
    if (p != k) std::swap_ranges(row(k), row(k) + width, row(p));
    // Columns before k are never read again, and are not Y's: they are
    // left as they are.
    double* pivot_row = row(k);
    const double d = pivot_row[k];
    for (std::size_t j = k; j < width; ++j) pivot_row[j] = pivot_row[j] / d;
    for (std::size_t r = 0; r < size; ++r) {
      double* target = row(r);
      const double f = target[k];
      if (r == k || f == 0.0) continue;
      for (std::size_t j = k; j < width; ++j) target[j] = target[j] - f * pivot_row[j];
    }
  }
  for (std::size_t i = 0; i < size; ++i)
    for (std::size_t j = size; j < width; ++j) {
      row(i)[j] = std::ldexp(row(i)[j], -e);
      if (std::isnan(row(i)[j])) return false;
    }
  return true;
}

// Whether the elimination's inverse x stands beside the pivoted Y (in the
// right half of w): both finite, and every column of x within 2^-26 of the
// largest magnitude of that column of Y. Where the elimination is sound the
// two agree far closer; where its stepped form drowned elements under a
// residue they do not.
bool stands_beside(const double* x, const double* w, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  const auto y = [w, size](std::size_t i, std::size_t j) { return w[i * 2 * size + size + j]; };
  if (!all_finite(x, size * size)) return false;
  for (std::size_t i = 0; i < size; ++i)
    if (!all_finite(&w[i * 2 * size + size], size)) return false;
  for (std::size_t j = 0; j < size; ++j) {
    double difference = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      difference = std::fmax(difference, std::fabs(x[i * size + j] - y(i, j)));
      largest = std::fmax(largest, std::fabs(y(i, j)));
    }
    if (!(difference <= 0x1p-26 * largest)) return false;
  }
  return true;
}

// Y, from the right half of w, into the n x n block.
void copy_pivoted(const double* w, int n, double* inverse) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) std::copy_n(w + i * 2 * size + size, size, inverse + i * size);
}

// The pivoted inverse's n x 2n array: on the stack up to 12 rows, from the
// heap beyond.
class PivotedWork {
 public:
  explicit PivotedWork(int n) {
    if (n > detail::kMaxRows) heap_ = static_cast<double*>(detail::heap_alloc(2LL * n * n, sizeof(double)));
    w_ = n > detail::kMaxRows ? heap_ : stack_;
  }
  ~PivotedWork() { detail::heap_release(heap_); }
  PivotedWork(const PivotedWork&) = delete;
  PivotedWork& operator=(const PivotedWork&) = delete;
  double* w() const { return w_; }

 private:
  double stack_[2 * detail::kMaxRows * detail::kMaxRows] = {};
  double* heap_ = nullptr;
  double* w_;
};

constexpr const char* kSingular = "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)";
constexpr const char* kNoMemory = "\nError in matrix_zeva: not enough memory.";

// Whether the matrix is refused as singular, after its message. Up to 12
// rows the determinant's rounded sum (or the proof that stands in for it)
// decides where its products and partial sums stay in range, and a matrix
// whose exact determinant is zero is refused even when the rounded sum is
// not; where they may leave the range, the exact determinant decides alone.
// A matrix with an element that is not finite is left to the sum. From 13
// rows on, the exact determinant decides, and an element that is not finite
// refuses the matrix. Null for kept, kSingular or kNoMemory for refused.
const char* refusal(const double* matr, int n) {
  const bool finite = all_finite(matr, static_cast<std::size_t>(n) * n);
  if (n <= detail::kMaxRows && !finite) return detail::det_sum_is_zero(matr, n) ? kSingular : nullptr;
  if (!finite) return kSingular;
  if (n <= detail::kMaxRows && detail::det_sum_in_range(matr, n) && detail::det_sum_is_zero(matr, n))
    return kSingular;
  switch (detail::exact_det_verdict(matr, n)) {
    case detail::exact_verdict::kZero:
      return kSingular;
    case detail::exact_verdict::kNoMemory:
      return kNoMemory;
    case detail::exact_verdict::kNonZero:
      break;
  }
  return nullptr;
}

// The largest column sum of magnitudes of the n x n block whose row i starts
// at block + i·stride.
double column_norm(const double* block, int n, std::size_t stride) {
  double largest = 0.0;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::fabs(block[static_cast<std::size_t>(i) * stride + j]);
    largest = std::fmax(largest, sum);
  }
  return largest;
}

}  // namespace

double matrix_cond(const double* matr, int n, int m) {
  if (!detail::is_square("matrix_cond", matr, n, m)) return 0.0;
  const PivotedWork work(n);
  if (work.w() == nullptr) return detail::fail("\nError in matrix_cond: not enough memory.", 0.0);
  if (!pivoted_inverse(matr, n, work.w())) return HUGE_VAL;
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  return column_norm(matr, n, static_cast<std::size_t>(n)) * column_norm(work.w() + n, n, width);
}

double* matrix_zeva(double* matr, int n, int m) {
  if (!detail::is_square("matrix_zeva", matr, n, m)) return nullptr;
  if (n == 1) {
    const double element = get_matr(matr, 1, 1, 1, 1);
    if (detail::is_zero(element)) return nullptr;
    set_matr(matr, 1, 1, 1, 1, 1 / element);
    return matr;
  }
  // The permutation array of the determinant failing to come counts as a zero
  // determinant, and so does NaN.
  if (const char* message = refusal(matr, n)) return detail::fail_null(message);
  double* augmented = create_matrix(n, 2 * n);
  if (augmented == nullptr) return nullptr;
  scaling scaled = scaling::kFailed;
  if (fill_augmented(augmented, matr, n) && matrix_stup(augmented, n, 2 * n) != nullptr) {
    eliminate_upwards(augmented, n);
    scaled = scale_rows(augmented, n);
  }
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (scaled == scaling::kZeroLeading) {
    // A factor that overflowed leaves infinities and NaNs where the leading
    // elements should be; the pivoted inverse of the scaled matrix has none.
    const bool overflowed = !all_finite(augmented, 2 * count);
    detail::heap_release(augmented);
    if (!overflowed) return detail::fail_null("Error in matrix_zeva: division by 0");
    const PivotedWork work(n);
    if (work.w() == nullptr) return detail::fail_null(kNoMemory);
    if (!pivoted_inverse(matr, n, work.w())) return detail::fail_null("Error in matrix_zeva: division by 0");
    double* inverse = create_matrix(n, n);
    if (inverse != nullptr) copy_pivoted(work.w(), n, inverse);
    return inverse;
  }
  double* inverse = scaled == scaling::kDone ? get_sub_matrix(augmented, n, 2 * n, 1, n + 1, n, n) : nullptr;
  detail::heap_release(augmented);
  if (inverse == nullptr) return nullptr;
  // The pivoted inverse's array comes after the augmented matrix has gone, so
  // that the two are never held at once.
  const PivotedWork work(n);
  if (work.w() == nullptr) {
    detail::heap_release(inverse);
    return detail::fail_null(kNoMemory);
  }
  // When a cancellation leaves a residue in a leading column, the stepped
  // form multiplies the row above by about 1e16 and the elements drowned in
  // it are lost: the pivoted inverse then takes the elimination's place.
  if (pivoted_inverse(matr, n, work.w()) && !stands_beside(inverse, work.w(), n))
    copy_pivoted(work.w(), n, inverse);
  return inverse;
}

}  // namespace zeva
