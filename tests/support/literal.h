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

double* literal_product(const double* matr1, int strok1, int stolbcov1, const double* matr2, int stolbcov2);

}  // namespace test
