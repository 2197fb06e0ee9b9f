#include <zeva/elimination/inverse.h>

#include <algorithm>
#include <cmath>
#include <cstddef>

#include <zeva/matrix/matrix.h>
#include "elimination/detail/determinant.h"
#include "elimination/detail/eliminated_inverse.h"
#include "elimination/detail/inverse.h"
#include "elimination/detail/pivoted_inverse.h"
#include "elimination/detail/zero.h"
#include "matrix/detail/arguments.h"
#include "matrix/detail/memory.h"
#include "platform/detail/floating.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"
#include "verdict/detail/exact_verdict.h"

namespace zeva {
namespace {

using detail::all_finite;

// Whether the elimination's inverse x stands beside the pivoted y: both
// finite, and every column of x within 2^-26 of the largest magnitude of
// that column of y. Where the elimination is sound the two agree far
// closer; where its stepped form drowned elements under a residue they do
// not.
bool stands_beside(const double* x, const double* y, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t j = 0; j < size; ++j) {
    double difference = 0.0;
    double largest = 0.0;
    for (std::size_t i = 0; i < size; ++i) {
      const double xi = x[i * size + j];
      const double yi = y[i * size + j];
      if (!std::isfinite(xi) || !std::isfinite(yi)) return false;
      difference = std::fmax(difference, std::fabs(xi - yi));
      largest = std::fmax(largest, std::fabs(yi));
    }
    if (!(difference <= 0x1p-26 * largest)) return false;
  }
  return true;
}

// Why a matrix is refused before its elimination, or kNone. Up to 12 rows
// the determinant's rounded sum (or the proof that stands in for it)
// decides where its products and partial sums stay in range, and a matrix
// whose exact determinant is zero is refused even when the rounded sum is
// not; where they may leave the range, the exact determinant decides alone.
// A matrix with an element that is not finite is left to the sum. From 13
// rows on, the exact determinant decides, and an element that is not finite
// refuses the matrix. Memory short for the determinant's permutations or the
// exact verdict's workspace refuses it too.
detail::inverse_failure refusal(const double* matr, int n, detail::team* shared) {
  using detail::inverse_failure;
  const bool finite = all_finite(matr, static_cast<std::size_t>(n) * n);
  bool no_memory = false;
  const auto by_sum = [&] {
    const bool zero = detail::det_sum_is_zero(matr, n, &no_memory);
    return no_memory ? inverse_failure::kMemory
                     : (zero ? inverse_failure::kSingular : inverse_failure::kNone);
  };
  if (n <= detail::kMaxRows && !finite) return by_sum();
  if (!finite) return inverse_failure::kSingular;
  if (n <= detail::kMaxRows && detail::det_sum_in_range(matr, n)) {
    const inverse_failure sum = by_sum();
    if (sum != inverse_failure::kNone) return sum;
  }
  switch (detail::exact_det_verdict(matr, n, shared)) {
    case detail::exact_verdict::kZero:
      return inverse_failure::kSingular;
    case detail::exact_verdict::kNoMemory:
      return inverse_failure::kMemory;
    case detail::exact_verdict::kNonZero:
      break;
  }
  return inverse_failure::kNone;
}

constexpr const char* kNoMemory = "\nError in matrix_zeva: not enough memory.";
constexpr const char* kDivision = "Error in matrix_zeva: division by 0";

// What an inverse reports besides its result, where the caller asks.
struct Reporter {
  detail::inverse_outcome* outcome;  // null when the caller asks nothing
  double* fail(detail::inverse_failure failure, const char* message) const {
    if (outcome != nullptr) outcome->failure = failure;
    return message != nullptr ? detail::fail_null(message) : nullptr;
  }
  void condition(const double* a, const double* y, int n, bool pivoted) const {
    if (outcome != nullptr) outcome->condition = pivoted ? detail::condition_from(a, y, n) : HUGE_VAL;
  }
};

// Up to 12 rows: where every row of the elimination has its leading element
// in the left half, its inverse X, replaced by Y where there is a Y that X
// does not stand beside; else Y, and without Y the division message.
double* eliminated_inverse(const double* matr, int n, const Reporter& report) {
  using detail::inverse_failure;
  double* augmented = detail::eliminated_augmented(matr, n);
  if (augmented == nullptr) return report.fail(inverse_failure::kMemory, nullptr);
  // Y of 12 rows at most takes no memory of the heap.
  double y[detail::kMaxRows * detail::kMaxRows];
  bool no_memory = false;
  const bool pivoted = detail::pivoted_inverse_into(matr, n, y, nullptr, &no_memory);
  report.condition(matr, y, n, pivoted);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (!detail::led_in_left_half(augmented, n)) {
    detail::heap_release(augmented);
    if (!pivoted) return report.fail(inverse_failure::kDivision, kDivision);
    double* inverse = create_matrix(n, n);
    if (inverse == nullptr) return report.fail(inverse_failure::kMemory, nullptr);
    std::copy_n(y, count, inverse);
    return inverse;
  }
  // The right half, as a sub-matrix taken from the scaled rows.
  double* inverse = detail::matrix_block(n, n);
  if (inverse == nullptr) {
    detail::heap_release(augmented);
    report.fail(inverse_failure::kMemory, nullptr);
    return detail::fail_sub_matrix_memory(n, n);
  }
  detail::scaled_right_half(augmented, n, inverse);
  detail::heap_release(augmented);
  // When a cancellation leaves a residue in a leading column, the stepped
  // form multiplies the row above by about 1e16 and the elements drowned in
  // it are lost: the pivoted inverse then takes the elimination's place.
  if (pivoted && !stands_beside(inverse, y, n)) std::copy_n(y, count, inverse);
  return inverse;
}

// From 13 rows on: Y alone, into a new matrix; without Y the division
// message.
double* pivoted_inverse(const double* matr, int n, detail::team* shared, const Reporter& report) {
  using detail::inverse_failure;
  double* inverse = create_matrix(n, n);
  if (inverse == nullptr) return report.fail(inverse_failure::kMemory, nullptr);
  bool no_memory = false;
  const bool pivoted = detail::pivoted_inverse_into(matr, n, inverse, shared, &no_memory);
  if (no_memory) {
    detail::heap_release(inverse);
    return report.fail(inverse_failure::kMemory, kNoMemory);
  }
  report.condition(matr, inverse, n, pivoted);
  if (pivoted) return inverse;
  detail::heap_release(inverse);
  return report.fail(inverse_failure::kDivision, kDivision);
}

}  // namespace

double* matrix_zeva(double* matr, int n, int m) { return detail::inverse_with_outcome(matr, n, m, nullptr); }

namespace detail {

double* inverse_with_outcome(double* matr, int n, int m, inverse_outcome* outcome) {
  const ieee_environment ieee;
  const Reporter report{outcome};
  if (outcome != nullptr) *outcome = {};
  if (!is_square("matrix_zeva", matr, n, m)) return report.fail(inverse_failure::kArgument, nullptr);
  if (n == 1) {
    const double element = get_matr(matr, 1, 1, 1, 1);
    if (outcome != nullptr) outcome->condition = matrix_cond(matr, 1, 1);
    if (is_zero(element)) return report.fail(inverse_failure::kSingular, nullptr);
    set_matr(matr, 1, 1, 1, 1, 1 / element);
    return matr;
  }
  // One team for the verdict and the pivoted inverse of a large matrix: its
  // threads are started once.
  team shared(rows_team(n));
  switch (refusal(matr, n, &shared)) {
    case inverse_failure::kSingular:
      return report.fail(inverse_failure::kSingular,
                         "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)");
    case inverse_failure::kMemory:
      return report.fail(inverse_failure::kMemory, kNoMemory);
    default:
      break;
  }
  return n <= kMaxRows ? eliminated_inverse(matr, n, report) : pivoted_inverse(matr, n, &shared, report);
}

}  // namespace detail
}  // namespace zeva
