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

// The exact inverse of the matrix as its texts denote it, element by element
// the double nearest it, rounded and proven as matrix_zeva_exact's. texts
// holds n x m pointers, row by row, each to a text that is one number as
// strtod reads it in the "C" locale and nothing around it: a decimal or
// hexadecimal fraction with an optional exponent, taken as the exact
// rational it denotes ("0.1" is 1/10, "1e-3" is 1/1000, "0x1.8p1" is 3),
// so that a matrix singular as written is refused though its doubles are
// regular. The texts are unchanged; the new n x n block is the caller's, to
// release with std::free. Where every text is exactly a double this is
// matrix_zeva_exact of those doubles; otherwise each element is rounded from
// its exact fraction, by fraction-free elimination on the matrix made
// integers by a factor for each row, which takes time and memory as a
// determinant's digits grow (n times those of an element). Null on failure,
// after "\nError in matrix_zeva_as_written: pointer matr=0" (texts null),
// "...: incorrect bound", "...: matrix is't quadratic", "...: element [i,j]
// is not a number" (a null text or any other), "...: element [i,j] is not
// finite" (an infinity or a NaN), "...: detMatr=0 (matrix is
// vyrogdennaya)" (exactly when the determinant as written is zero) or "...:
// not enough memory." (also where the integers would take more than half
// the memory the process may still have).
double* matrix_zeva_as_written(const char* const* texts, int n, int m);

// The exact inverse of the matrix as its texts denote it (as
// matrix_zeva_as_written reads them), each element a fraction in lowest
// terms: "-2/3", or an integer as itself ("0", "-5"). The n x n element
// texts, row by row, are NUL-terminated strings held in one block behind
// the n x n pointers to them: the caller releases the whole with one
// std::free of the result. Its numerators and denominators have up to as
// many digits as the matrix's determinant (about n times those of an
// element, and more where the texts' exponents differ): it refuses, with
// the memory message, where they cannot fit beforehand. Null on failure,
// after matrix_zeva_as_written's messages under the name
// "matrix_zeva_fractions".
char** matrix_zeva_fractions(const char* const* texts, int n, int m);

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
