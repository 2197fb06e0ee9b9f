// The library's operations written plainly, step by step as the program's
// algorithms state them, every element through the accessors. The fast
// operations must give the same bits.
#pragma once

#include <vector>

namespace test {

double literal_det(const double* matr, int n);

// Bubble passes of matrix_swap exchanges; each pair elimination preceded by
// a full ordering and test, as the stepped form is defined.
double* literal_sort(double* matr, int n, int m);
int literal_is_stup(double* matr, int n, int m);
double* literal_stup(double* matr, int n, int m);
int literal_rang(double* matr, int n, int m);

// The pivoted inverse Y: Gauss-Jordan with the first largest pivot of each
// column on [D·A | I], D = diag(2^-e_i) with e_i the exponent of row i's
// largest magnitude, then column j of the right half times 2^-e_j. False
// when there is none: a row of A zero or not finite, a zero pivot, or a NaN
// in Y.
bool literal_pivoted(const double* a, int n, std::vector<double>* y);

// Whether the elimination's x stands beside y: both finite, and each column
// of x within 2^-26 of the largest magnitude of y's column.
bool literal_stands(const double* x, const std::vector<double>& y, int n);

// The inverse of a regular n x n matrix, as the elimination on [A | I]
// gives it (the plain stepped form, the upward elimination, the scaling),
// null where that divides by zero. With `mend`, Y replaces it where it does
// not stand beside Y, and where a row's leading element lies in the right
// half, Y or null is the result; from 13 rows on Y alone (or null) is. The
// stepped form may be another (the library's, for the sizes where the
// literal one takes too long). The caller frees it.
double* literal_zeva(const double* matr, int n, bool mend = true,
                     double* (*stepped)(double*, int, int) = literal_stup);

double* literal_product(const double* matr1, int strok1, int stolbcov1, const double* matr2, int stolbcov2);

}  // namespace test
