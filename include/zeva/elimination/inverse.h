// The inverse by elimination on the matrix augmented with the identity.
#pragma once

namespace zeva {

// The inverse of a square matrix of any size memory allows. For n >= 2 a new
// matrix, the argument unchanged; for n = 1 the argument's own block, its
// element replaced by its reciprocal (the caller then holds one block under
// two names). Null on failure, after the message of the test or operation
// that failed: "\nError in matrix_zeva: pointer matr=0", "...: incorrect
// bound", "...: matrix is't quadratic", "...: detMatr=0 (matrix is
// vyrogdennaya)", "Error in matrix_zeva: division by 0", "\nError in
// matrix_zeva: not enough memory." or another operation's memory message; a
// 1x1 zero gives null without any message.
//
// Up to 12 rows the determinant's rounded sum decides singularity where its
// products stay in range, and the exact determinant of the stored doubles
// where they may leave it, or where it is zero though the sum is not; from
// 13 rows on the exact determinant decides, and an element that is not
// finite refuses the matrix. Memory short for either refuses it with the
// memory message.
//
// Y is the inverse by Gauss-Jordan elimination with partial pivoting on the
// matrix whose rows are each scaled by a power of two (so that every row's
// largest magnitude lies in [1/2, 1)). Up to 12 rows the result is the
// elimination's inverse X where every row of the elimination has its
// leading element in the left half, unless there is a Y that X does not
// agree with to 2^-26 of each column's largest element, when it is Y; where
// a row is led from the right half, it is Y, and without Y the division
// message. From 13 rows on it is Y, and without Y the division message.
double* matrix_zeva(double* matr, int n, int m);

// The exact inverse of the matrix the doubles hold, element by element the
// double nearest it: element (i, j) of the new n x n block is element (i, j)
// of the exact inverse (a fraction), rounded as IEEE 754 rounds the result
// of one operation: to nearest, ties to even; beyond the largest finite
// double ±inf; below the normal range a subnormal, or a zero with the
// element's sign; an exact zero is +0. The argument is unchanged, the 1x1
// case too. Every element is proven: zero by the matrix's pattern of zeros,
// or enclosed in floating point with a proven error bound inside the
// rounding interval of one double, or rounded from its exact fraction. Null
// on failure, after "\nError in matrix_zeva_exact: pointer matr=0", "...:
// incorrect bound", "...: matrix is't quadratic", "...: an element is not
// finite" (inf or NaN), "...: detMatr=0 (matrix is vyrogdennaya)" (exactly
// when the exact determinant is zero, at every size) or "...: not enough
// memory.".
double* matrix_zeva_exact(const double* matr, int n, int m);

// The condition number of a square matrix in the 1-norm, ‖A‖₁·‖Y‖₁ (largest
// column sums of magnitudes, each found on its matrix scaled by a power of
// two, so that neither overflows needlessly), Y the pivoted inverse above:
// an inverse whose condition number is κ may have lost about log10(κ) of its
// sixteen digits.
// +infinity when there is no Y (a zero pivot, an element that is not finite).
// 0 after "\nError in matrix_cond: pointer matr=0", "...: incorrect bound",
// "...: matrix is't quadratic" or "...: not enough memory.".
double matrix_cond(const double* matr, int n, int m);

}  // namespace zeva
