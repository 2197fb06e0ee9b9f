// Columns of the exact inverse of a matrix of doubles, as fractions of big
// integers, each element rounded once to the double nearest it: the answer
// for every element that no enclosure of floating point can decide (an
// exact zero, a tie, a matrix beyond the precision of the doubles).
#pragma once

#include <gmpxx.h>

#include "platform/detail/heap.h"
#include "platform/detail/team.h"

namespace zeva::detail {

// The double nearest numerator / denominator · 2^shift (denominator
// non-zero), rounded as IEEE 754 rounds one operation: ties to even, ±inf
// beyond the largest finite double, subnormals and zeros with the sign of
// the value below the normal range, and +0 for an exact zero.
double nearest_double(const mpz_class& numerator, const mpz_class& denominator, long shift);

// A block of GMP integers from the library's heap, each initialised, and
// cleared with it.
class Integers {
 public:
  explicit Integers(long long count) : block_(count), count_(block_ ? count : 0) {
    for (long long k = 0; k < count_; ++k) mpz_init(operator[](k));
  }
  ~Integers() {
    for (long long k = 0; k < count_; ++k) mpz_clear(operator[](k));
  }
  Integers(const Integers&) = delete;
  Integers& operator=(const Integers&) = delete;
  bool ready() const { return static_cast<bool>(block_); }
  mpz_ptr operator[](long long k) const { return &block_[static_cast<std::size_t>(k)]; }

 private:
  heap_array<__mpz_struct> block_;
  long long count_;
};

// The bytes of `count` integers of up to `bits` bits each, as GMP holds them.
inline double integers_bytes(double count, double bits) { return count * (bits / 8 + 2 * sizeof(mpz_t)); }

// Whether `bytes` of fractions (integers_bytes of Hadamard's bound on every
// minor an elimination holds, say) fit in kMostFractionBytes and in half
// the memory the process may still take beside the `members` of the team
// that makes them: GMP's allocation, which their digits come from, ends the
// process when memory is short, so fractions that cannot fit are refused
// beforehand. Each member but the caller takes digits from an arena of
// malloc's own, which reserves kArenaBytes of address space.
bool fractions_fit(double bytes, int members);

// The members of the team of an n-row elimination of fractions.
int fraction_members(int n);

// Fraction-free elimination (Bareiss) of the n x width integers m, row by
// row, whose columns from n on are right sides b. False when the leading n
// columns are dependent. Else each b is replaced by y = d·x, x the solution
// of the leading n x n part times x = b and d = *determinant, that part's
// determinant up to its sign: every y is an integer (a cofactor sum), and
// every number the elimination holds a minor of m, which Hadamard's bound
// bounds. The rows' steps, and the right sides, are shared out on `own`.
bool fraction_free_solve(const Integers& m, int n, long long width, team* own, mpz_class* determinant);

// Columns `columns[0 .. count)` of the exact inverse of the n x n regular
// matrix of finite doubles a (row by row), each element rounded by
// nearest_double, into the n x n block inverse (row by row); the other
// columns are left as they are. Fraction-free elimination (Bareiss) on the
// matrix made integers by a power of two for each row and each column,
// with the unit vectors of the columns beside it: every number it holds is
// a minor of the augmented matrix, so nothing grows beyond Hadamard's bound.
// False when the work's memory cannot be had, or would be more than half the
// machine's: Hadamard's bound for every integer it may hold.
bool rational_columns(const double* a, int n, const int* columns, int count, double* inverse);

}  // namespace zeva::detail
