// Stepped (row-echelon) form and rank.
//
// The value of a row is its first non-zero column: 1..m, or n + 1 (the row
// count plus one) for a row without a non-zero element. A matrix is in
// stepped form when, row by row downwards, each value is greater than the one
// above it, or both are n + 1 or more.
#pragma once

namespace zeva {

// The value of row `string`; -1 after "\nError in get_nz: pointer matr=0" or
// "\nError in get_nz: incorrect bound".
int get_nz(const double* matr, int n, int m, int string);

// Orders the rows by value, keeping equal rows in their order: the order that
// passes of adjacent exchanges reach. Null after its own pointer or bound
// message. Memory is needed only when rows must be exchanged, and is taken
// when the first exchange is due: without it, null after the memory message
// of get_sub_matrix (as that exchange gives), the rows as they stood then.
// The same holds for the three operations below.
double* matrix_sort(double* matr, int n, int m);

// Orders the rows as matrix_sort does, then answers 1 if the matrix is in
// stepped form, 0 if not; -1 on failure.
int is_matrix_stup(double* matr, int n, int m);

// Reduces the matrix to stepped form in place. Each step orders the rows,
// takes the first pair of adjacent rows with equal values, multiplies the
// upper row by -(lower leading)/(upper leading) and adds it into the lower
// one. The leading elements are not normalised. Null on failure.
double* matrix_stup(double* matr, int n, int m);

// Reduces the matrix with matrix_stup and counts its rows up to the first row
// whose value exceeds n; -1 on failure. The count has no tolerance: a pair
// elimination whose factor does not divide exactly leaves a residue of about
// 1e-16 of the row, which counts as non-zero, so a rank-deficient matrix is
// usually counted at full rank (rows -9 15 1, 6 -6 2, 6 0 6 have rank 2 and
// give 3). Only reductions that cancel exactly, as small integers with
// dividing factors do, give the true rank. A row whose first non-zero
// element lies beyond column n counts as a zero row, so a matrix wider than
// tall may count less than its rank: rows 1 0 0, 0 0 1 give 1, the 1x2 row
// 0 5 gives 0.
int matrix_rang(double* matr, int n, int m);

}  // namespace zeva
