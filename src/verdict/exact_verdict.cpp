#include "verdict/detail/exact_verdict.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>

#include "platform/detail/assert.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/fields.h"
#include "verdict/detail/integer_rows.h"
#include "verdict/detail/kernel_check.h"
#include "verdict/detail/kernel_lift.h"
#include "verdict/detail/modular_elimination.h"
#include "verdict/detail/unpivoted_residues.h"

namespace zeva::detail {
namespace {

// The matrix as integer rows: row i of the view, times 2^-low[i], where
// low[i] is the least exponent k of its elements (so every m·2^(k - low) is
// an integer).
struct Workspace {
  std::uint32_t* small;       // n x n, modulo 2^31 - 1
  std::uint32_t* transposed;  // n x n, the transpose's (beyond 12 rows; small up to)
  std::uint32_t* kernel;      // n, modulo 2^31 - 1
  i64* vector;                // n, a kernel vector in integers
  int* low;                   // n each: the rows, the transpose's rows, the integer rows' columns
  int* pivot_of;              // n each: the rows', the transpose's
  int* candidates;            // 2 x kMostParts + 17n
  team* shared;               // the team to eliminate on, if any
};

// What the 62-bit primes need besides, where the small prime does not
// decide.
struct WideWorkspace {
  u64* residues;  // n x n, modulo the current prime, in Montgomery's form
  u64* kernel;    // n
};

// Whether the determinant of the view's integer rows is zero modulo the
// field's prime; if so, and a kernel is asked for, that holds a vector of
// the kernel mod p. The residues and pivot_of are as the elimination left
// them.
template <class Field>
bool residue_zero(const View& a, const Scaling& scale, const Field& field, typename Field::residue* residues,
                  int* pivot_of, typename Field::residue* kernel, const Workspace& work,
                  bool complete = false) {
  ModularElimination<Field> elimination(a, scale, field, residues, kernel, pivot_of, work.candidates,
                                        work.candidates + 2 * static_cast<std::ptrdiff_t>(kMostParts));
  return !elimination.run(rows_team(a.n), work.shared, complete);
}

// Whether a dependency with small coefficients proves the determinant
// zero, for a view whose residue modulo the field's prime is zero and whose
// kernel vector that elimination left in `kernel`: of the columns (A·y = 0),
// or else of the rows (y·A = 0) from the transpose's kernel (eliminated in
// `transposed`), each found by rational reconstruction and checked exactly.
// A column of zeros is one.
template <class Field>
bool dependency_shown(const View& rows, const Field& field, typename Field::residue* transposed,
                      typename Field::residue* kernel, const Workspace& work) {
  if (kernel_annihilates(rows, field, kernel, work.vector)) return true;
  const View columns{rows.a, rows.n, true};
  int* column_low = work.low + rows.n;
  return !row_lows(columns, column_low) ||
         (residue_zero(columns, {column_low}, field, transposed, work.pivot_of + rows.n, kernel, work) &&
          kernel_annihilates(columns, field, kernel, work.vector));
}

// The verdict the small prime gives: zero for a row of zeros or a
// dependency it shows, not zero for a residue that is not; none otherwise.
// The rows' least exponents are in work.low after it, and, where the
// elimination is complete, the rows' elimination in work.small and
// work.pivot_of.
std::optional<exact_verdict> small_prime_verdict(const View& rows, const Workspace& work) {
  if (!row_lows(rows, work.low)) return exact_verdict::kZero;
  if (rows.n > kVerdictStackRows && unpivoted_residues_regular(rows, {work.low}, work.shared))
    return exact_verdict::kNonZero;
  const SmallField field;
  // Beyond the rows on the stack, the rows' elimination modulo 2^31 - 1
  // goes through every column and is kept for the lifting.
  const bool complete = rows.n > kVerdictStackRows;
  if (!residue_zero(rows, {work.low}, field, work.small, work.pivot_of, work.kernel, work, complete))
    return exact_verdict::kNonZero;
  if (dependency_shown(rows, field, work.transposed, work.kernel, work)) return exact_verdict::kZero;
  return std::nullopt;
}

// The verdict of the 62-bit primes, after the small prime's and the
// lifting's, on the integer rows with each column's common power of two gone
// too (`both`).
exact_verdict wide_verdict(const View& rows, const Scaling& both, const Workspace& work,
                           const WideWorkspace& wide) {
  const Modular first(kFirstPrime);
  if (!residue_zero(rows, {both.row}, first, wide.residues, work.pivot_of, wide.kernel, work))
    return exact_verdict::kNonZero;
  // A dependency whose coefficients were too large for the small prime, in
  // a matrix the lifting does not take: the first 62-bit prime's kernels
  // show it. Each further try would cost an elimination, so only the first
  // prime is asked.
  if (dependency_shown(rows, first, wide.residues, wide.kernel, work)) return exact_verdict::kZero;
  // Otherwise more primes, until their product exceeds Hadamard's bound,
  // every prime taken exceeding 2^61: columns of far apart scales then need
  // no more primes than the matrix without them. The first prime counts:
  // its residue, zero for the rows, is zero for the columns as well, as the
  // two differ by a power of two.
  const double needed = hadamard_bits(rows, both);
  u64 p = kFirstPrime;
  for (int taken = 1; 61.0 * taken < needed; ++taken) {
    p = prime_below(p);
    if (!residue_zero(rows, both, Modular(p), wide.residues, work.pivot_of, nullptr, work))
      return exact_verdict::kNonZero;
  }
  return exact_verdict::kZero;
}

// The integer rows with each column's common power of two gone too, the
// column lows after the rows' in work.low.
Scaling both_scalings(const View& rows, const Workspace& work) {
  int* column_low = work.low + 2 * static_cast<std::ptrdiff_t>(rows.n);
  column_lows(rows, work.low, column_low);
  return {work.low, column_low};
}

// Beyond 12 rows, where the small prime does not decide: the lifting, then
// the 62-bit primes on a block of their own.
exact_verdict beyond_small_prime(const View& rows, const Workspace& work) {
  const Scaling both = both_scalings(rows, work);
  if (lifted_kernel_shown(rows, both, {work.small, work.pivot_of}, work.shared)) return exact_verdict::kZero;
  const std::size_t size = static_cast<std::size_t>(rows.n);
  const heap_array<u64> residues(static_cast<long long>(size * size + size));
  if (!residues) return exact_verdict::kNoMemory;
  const exact_verdict verdict =
      wide_verdict(rows, both, work, {residues.get(), residues.get() + size * size});
  return verdict;
}

}  // namespace

exact_verdict exact_det_verdict(const double* a, int n, team* shared) {
  const View rows{a, n, false};
  if (n <= kVerdictStackRows) {
    std::uint32_t small[kVerdictStackRows * kVerdictStackRows];
    std::uint32_t small_kernel[kVerdictStackRows];
    i64 vector[kVerdictStackRows];
    int low[3 * kVerdictStackRows] = {};
    int pivot_of[2 * kVerdictStackRows] = {};
    int candidates[2 * kMostParts + 17 * kVerdictStackRows] = {};
    const Workspace work{small, small, small_kernel, vector, low, pivot_of, candidates, nullptr};
    if (const std::optional<exact_verdict> verdict = small_prime_verdict(rows, work)) return *verdict;
    u64 residues[kVerdictStackRows * kVerdictStackRows];
    u64 kernel[kVerdictStackRows];
    return wide_verdict(rows, both_scalings(rows, work), work, {residues, kernel});
  }
  // A block of the heap, then the lifting's and the 62-bit primes' own
  // only where the small prime does not decide.
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t count = size * size;
  heap_array<unsigned char> block;
  i64* vector = nullptr;
  std::uint32_t* small = nullptr;
  int* low = nullptr;
  if (!carve_block(&block, heap_part<i64>{&vector, size}, heap_part<std::uint32_t>{&small, 2 * count + size},
                   heap_part<int>{&low, 22 * size + 2 * static_cast<std::size_t>(kMostParts)}))
    return exact_verdict::kNoMemory;
  std::uint32_t* transposed = small + count;
  std::uint32_t* small_kernel = transposed + count;
  int* pivot_of = low + 3 * size;
  int* candidates = pivot_of + 2 * size;
  const Workspace work{small, transposed, small_kernel, vector, low, pivot_of, candidates, shared};
  std::optional<exact_verdict> verdict = small_prime_verdict(rows, work);
  if (!verdict) verdict = beyond_small_prime(rows, work);
  return *verdict;
}

}  // namespace zeva::detail
