#include <zeva/elimination/inverse.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "elimination/detail/determinant.h"
#include "elimination/detail/pivoted_inverse.h"
#include "exact/detail/enclosure.h"
#include "exact/detail/exact_inverse.h"
#include "exact/detail/inverse_pattern.h"
#include "exact/detail/rational_inverse.h"
#include "matrix/detail/arguments.h"
#include "matrix/detail/memory.h"
#include "platform/detail/floating.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/exact_verdict.h"

namespace zeva {
namespace detail {
namespace {

enum class filled { kDone, kSingular, kNoMemory };

enum class tried { kEqual, kOther, kNoMemory, kCannot };

// Whether element (i, j) of A⁻¹ is exactly d + half, by Cramer's rule: it
// is where A with column i replaced by e_j − (d + half)·a_i is singular, the
// determinant being linear in column i, which the exact verdict decides.
// With d = half = 0 that is A with column i replaced by e_j. Otherwise
// d·a_i = hi + lo exactly (FMA), half·a_i is exact (half a power of two),
// and the three columns −hi, −lo, −half·a_i are added to column i by a
// border: [A_i←e_j, V; E, −I] with the rows of E all e_iᵀ has the
// determinant of A with column i replaced by e_j + the columns of V, up
// to sign. kCannot where a product would not split exactly.
tried equals(const double* a, int n, int i, int j, double d, double half, team* shared) {
  const bool zero = d == 0.0 && half == 0.0;
  const int m = zero ? n : n + 3;
  const std::size_t size = static_cast<std::size_t>(m);
  double* b = matrix_block(m, m);
  if (b == nullptr) return tried::kNoMemory;
  bool exact = true;
  for (int k = 0; k < n; ++k) {
    double* row = b + static_cast<std::size_t>(k) * size;
    std::copy_n(a + static_cast<std::size_t>(k) * n, n, row);
    const double x = row[i];
    row[i] = k == j ? 1.0 : 0.0;
    if (zero) continue;
    const double high = d * x;
    const double low = std::fma(d, x, -high);
    const double part = half * x;
    exact = exact && std::isfinite(high) && std::isfinite(part) &&
            (x == 0.0 || (std::fabs(high) >= 0x1p-968 && std::fabs(part) >= 0x1p-1022));
    row[n] = -high;
    row[n + 1] = -low;
    row[n + 2] = -part;
  }
  for (int s = 0; s < m - n; ++s) {
    double* row = b + static_cast<std::size_t>(n + s) * size;
    row[i] = 1.0;
    row[n + s] = -1.0;
  }
  const exact_verdict verdict = exact ? exact_det_verdict(b, m, shared) : exact_verdict::kNonZero;
  heap_release(b);
  if (!exact) return tried::kCannot;
  if (verdict == exact_verdict::kNoMemory) return tried::kNoMemory;
  return verdict == exact_verdict::kZero ? tried::kEqual : tried::kOther;
}

// Each element the enclosure left, where they are few on a large matrix:
// an exact zero, or exactly halfway from the double the enclosure found
// near it to a neighbour (then the even one of the two). False when memory
// is short.
bool try_verdicts(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided,
                  exact_inverse_report* report) {
  const std::size_t count = static_cast<std::size_t>(n) * n;
  long long left = 0;
  for (std::size_t k = 0; k < count; ++k) left += decided[k] == 0 ? 1 : 0;
  if (n < kVerdictTryRows || left == 0 || left > kMostVerdictTries) return true;
  for (std::size_t k = 0; k < count; ++k) {
    if (decided[k] != 0) continue;
    const int i = static_cast<int>(k / static_cast<std::size_t>(n));
    const int j = static_cast<int>(k % static_cast<std::size_t>(n));
    const double d = inverse[k];
    tried result = equals(a, n, i, j, 0.0, 0.0, shared);
    double x = 0.0;
    if (result == tried::kOther && d != 0.0 && std::isfinite(d)) {
      for (const double toward : {HUGE_VAL, -HUGE_VAL}) {
        const double neighbour = std::nextafter(d, toward);
        if (!std::isfinite(neighbour)) continue;
        const tried tie = equals(a, n, i, j, d, 0.5 * (neighbour - d), shared);
        if (tie == tried::kNoMemory) return false;
        if (tie != tried::kEqual) continue;
        result = tie;
        x = (std::bit_cast<std::uint64_t>(d) & 1U) == 0 ? d : neighbour;
        break;
      }
    }
    if (result == tried::kNoMemory) return false;
    if (result != tried::kEqual) continue;
    inverse[k] = x;
    decided[k] = 1;
    ++report->by_verdict;
  }
  return true;
}

// The elements of the matrix's inverse, each proven nearest: those its
// pattern makes zero, then those the enclosure decides, then the columns of
// every element left, from their exact fractions. Singular where its
// pattern has no perfect matching, or where the enclosure cannot prove it
// regular and its exact determinant is zero.
filled fill_inverse(const double* a, int n, team* shared, double* inverse, exact_inverse_report* report) {
  // The marks of the decided elements, and the columns left for the
  // fractions.
  const heap_array<std::uint8_t> marks(static_cast<long long>(n) * n);
  const heap_array<int> columns(n);
  if (!marks || !columns) return filled::kNoMemory;
  const std::size_t size = static_cast<std::size_t>(n);
  std::uint8_t* decided = marks.get();
  bool any = false;
  bool singular = false;
  if (!pattern_zeros(a, n, decided, &any, &singular)) return filled::kNoMemory;
  if (singular) return filled::kSingular;
  for (std::size_t k = 0; k < size * size; ++k)
    if (decided[k] != 0) ++report->by_pattern;
  enclosure_report enclosed;
  bool no_memory = false;
  if (!enclosed_inverse(a, n, shared, inverse, decided, &enclosed, &no_memory)) return filled::kNoMemory;
  report->by_enclosure = enclosed.decided;
  report->terms = enclosed.terms;
  if (!enclosed.regular) {
    switch (exact_det_verdict(a, n, shared)) {
      case exact_verdict::kZero:
        return filled::kSingular;
      case exact_verdict::kNoMemory:
        return filled::kNoMemory;
      case exact_verdict::kNonZero:
        break;
    }
  }
  if (enclosed.regular && !try_verdicts(a, n, shared, inverse, decided, report)) return filled::kNoMemory;
  int count = 0;
  for (std::size_t j = 0; j < size; ++j)
    for (std::size_t i = 0; i < size; ++i)
      if (decided[i * size + j] == 0) {
        columns[static_cast<std::size_t>(count++)] = static_cast<int>(j);
        break;
      }
  if (count == 0) return filled::kDone;
  for (std::size_t k = 0; k < size * size; ++k)
    if (decided[k] == 0) ++report->by_fraction;
  return rational_columns(a, n, columns.get(), count, inverse) ? filled::kDone : filled::kNoMemory;
}

}  // namespace

double* exact_inverse_with_report(const double* matr, int n, int m, exact_inverse_report* report,
                                  const char* operation) {
  const ieee_environment ieee;
  exact_inverse_report own;
  exact_inverse_report* reported = report != nullptr ? report : &own;
  *reported = {};
  const auto fail = [reported, operation](exact_failure failure, const char* what) {
    reported->failure = failure;
    return what != nullptr ? fail_formatted<double*>(nullptr, "\nError in %s: %s", operation, what) : nullptr;
  };
  if (!is_square(operation, matr, n, m)) return fail(exact_failure::kArgument, nullptr);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (!all_finite(matr, count)) return fail(exact_failure::kNotFinite, "an element is not finite");
  constexpr const char* kSingular = "detMatr=0 (matrix is vyrogdennaya)";
  constexpr const char* kNoMemory = "not enough memory.";
  if (n == 1 && matr[0] == 0.0) return fail(exact_failure::kSingular, kSingular);
  double* inverse = matrix_block(n, n);
  if (inverse == nullptr) return fail(exact_failure::kMemory, kNoMemory);
  // One division, which IEEE 754 rounds as asked.
  if (n == 1) {
    inverse[0] = 1.0 / matr[0];
    reported->by_fraction = 1;
    return inverse;
  }
  // One team for the enclosure and the verdict of a large matrix: its
  // threads are started once.
  team shared(rows_team(n));
  const filled result = fill_inverse(matr, n, &shared, inverse, reported);
  if (result == filled::kDone) return inverse;
  heap_release(inverse);
  return result == filled::kSingular ? fail(exact_failure::kSingular, kSingular)
                                     : fail(exact_failure::kMemory, kNoMemory);
}

}  // namespace detail

double* matrix_zeva_exact(const double* matr, int n, int m) {
  return detail::exact_inverse_with_report(matr, n, m, nullptr);
}

}  // namespace zeva
