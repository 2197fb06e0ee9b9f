// Columns of the exact inverse of a matrix of doubles, as fractions of big
// integers, each element rounded once to the double nearest it: the answer
// for every element that no enclosure of floating point can decide (an
// exact zero, a tie, a matrix beyond the precision of the doubles).
#pragma once

#include <gmpxx.h>

namespace zeva::detail {

// The double nearest numerator / denominator · 2^shift (denominator
// non-zero), rounded as IEEE 754 rounds one operation: ties to even, ±inf
// beyond the largest finite double, subnormals and zeros with the sign of
// the value below the normal range, and +0 for an exact zero.
double nearest_double(const mpz_class& numerator, const mpz_class& denominator, long shift);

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
