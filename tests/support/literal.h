// The library's operations written plainly, step by step as the program's
// algorithms state them, every element through the accessors. The fast
// operations must give the same bits.
#pragma once

namespace test {

double literal_det(const double* matr, int n);

// Bubble passes of matrix_swap exchanges; each pair elimination preceded by
// a full ordering and test, as the stepped form is defined.
double* literal_sort(double* matr, int n, int m);
int literal_is_stup(double* matr, int n, int m);
double* literal_stup(double* matr, int n, int m);
int literal_rang(double* matr, int n, int m);

// The inverse of a regular n x n matrix, 2 <= n <= 12, as the elimination
// on [A | I] gives it (the plain stepped form, the upward elimination, the
// scaling), null where that divides by zero; then, when `mend` is set and
// the result fails literal_residual_passes, Gauss-Jordan elimination with
// partial pivoting in its place, if that ends finite. The caller frees it.
double* literal_zeva(const double* matr, int n, bool mend = true);

// Whether x passes as the inverse of a: finite, and max|A·X - I| at most
// 2^-26·|A|·|X| in the row-sum norm, every sum from the left.
bool literal_residual_passes(const double* a, const double* x, int n);

double* literal_product(const double* matr1, int strok1, int stolbcov1, const double* matr2, int stolbcov2);

}  // namespace test
