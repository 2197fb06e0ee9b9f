/*
 * Inverts a square matrix of doubles so that each element of the result is the exact inverse's
 * element rounded to nearest. The arguments, then the finiteness of the elements, then the exact
 * determinant are checked, and the first refusal ends the call with null. The inverse is then
 * filled in three stages that share one byte map, where a nonzero byte marks an element as
 * settled, so the exact fractions are needed just for columns with a gap. The filling relies on
 * the determinant verdict having come first.
 */
#include <zeva/elimination/inverse.h>

#include <cmath>
#include <cstddef>
#include <cstdint>

#include "elimination/detail/determinant.h"
#include "elimination/detail/enclosure.h"
#include "elimination/detail/exact_det.h"
#include "elimination/detail/exact_inverse.h"
#include "elimination/detail/inverse_pattern.h"
#include "elimination/detail/rational_inverse.h"
#include "matrix/detail/memory.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"

namespace zeva {
namespace detail {
namespace {

constexpr const char* kNoMemory = "\nError in matrix_zeva_exact: not enough memory.";

// The block of decided elements and the columns left for the fractions.
class Work {
 public:
  // Widening n before the product keeps n * n from overflowing an int: n = 50000 needs 2500000000
  // bytes. Either allocation may fail, so ready() must be asked before the blocks are used.
  explicit Work(int n)
      : decided_(static_cast<std::uint8_t*>(heap_alloc(static_cast<long long>(n) * n, 1))),
        columns_(static_cast<int*>(heap_alloc(n, sizeof(int)))) {}
  ~Work() {
    heap_release(decided_);
    heap_release(columns_);
  }
  // A copy would release the same two blocks a second time.
  Work(const Work&) = delete;
  Work& operator=(const Work&) = delete;
  bool ready() const { return decided_ != nullptr && columns_ != nullptr; }
  std::uint8_t* decided() const { return decided_; }
  int* columns() const { return columns_; }

 private:
  std::uint8_t* decided_;
  int* columns_;
};

// The elements of the regular matrix's inverse, each proven nearest: those
// its pattern makes zero, then those the enclosure decides, then the
// columns of every element left, from their exact fractions. False when
// memory is short.
bool fill_inverse(const double* a, int n, team* shared, double* inverse, exact_inverse_report* report) {
  const Work work(n);
  if (!work.ready()) return false;
  const std::size_t size = static_cast<std::size_t>(n);
  std::uint8_t* decided = work.decided();
  bool any = false;
  if (!pattern_zeros(a, n, decided, &any)) return false;
  for (std::size_t k = 0; k < size * size; ++k)
    if (decided[k] != 0) ++report->by_pattern;
  enclosure_report enclosed;
  bool no_memory = false;
  if (!enclosed_inverse(a, n, shared, inverse, decided, &enclosed, &no_memory)) return false;
  report->by_enclosure = enclosed.decided;
  report->terms = enclosed.terms;
  int count = 0;
  // The break lists a column once however many gaps it has, so count never exceeds the n places of
  // columns. With n = 3 and gaps at (0,1), (2,1) and (1,2), the list is 1, 2.
  for (std::size_t j = 0; j < size; ++j)
    for (std::size_t i = 0; i < size; ++i)
      if (decided[i * size + j] == 0) {
        work.columns()[count++] = static_cast<int>(j);
        break;
      }
  if (count == 0) return true;
  // Counts elements, not columns: the same example adds 3 to by_fraction.
  for (std::size_t k = 0; k < size * size; ++k)
    if (decided[k] == 0) ++report->by_fraction;
  return rational_columns(a, n, work.columns(), count, inverse);
}

bool all_finite(const double* block, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

}  // namespace

// The caller owns the returned block; matr is left unchanged, and report may be null.
double* exact_inverse_with_report(const double* matr, int n, int m, exact_inverse_report* report) {
  // Stands in for a null report, so later steps write through told without testing it.
  exact_inverse_report own;
  exact_inverse_report* told = report != nullptr ? report : &own;
  *told = {};
  const auto fail = [told](exact_failure failure, const char* message) {
    told->failure = failure;
    return message != nullptr ? fail_null(message) : nullptr;
  };
  if (!is_square("matrix_zeva_exact", matr, n, m)) return fail(exact_failure::kArgument, nullptr);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (!all_finite(matr, count))
    return fail(exact_failure::kNotFinite, "\nError in matrix_zeva_exact: an element is not finite");
  // One team for the verdict and the enclosure of a large matrix: its
  // threads are started once.
  team shared(rows_team(n));
  switch (exact_det_verdict(matr, n, &shared)) {
    case exact_verdict::kZero:
      return fail(exact_failure::kSingular,
                  "\nError in matrix_zeva_exact: detMatr=0 (matrix is vyrogdennaya)");
    case exact_verdict::kNoMemory:
      return fail(exact_failure::kMemory, kNoMemory);
    case exact_verdict::kNonZero:
      break;
  }
  double* inverse = matrix_block(n, n);
  if (inverse == nullptr) return fail(exact_failure::kMemory, kNoMemory);
  // One division, which IEEE 754 rounds as asked.
  if (n == 1) {
    // The verdict has already turned a zero element away, so the divisor is nonzero: 4 gives 0.25.
    inverse[0] = 1.0 / matr[0];
    told->by_fraction = 1;
    return inverse;
  }
  // The block may be partly filled by now, and nobody else holds it.
  if (!fill_inverse(matr, n, &shared, inverse, told)) {
    heap_release(inverse);
    return fail(exact_failure::kMemory, kNoMemory);
  }
  return inverse;
}

}  // namespace detail

double* matrix_zeva_exact(const double* matr, int n, int m) {
  return detail::exact_inverse_with_report(matr, n, m, nullptr);
}

}  // namespace zeva
