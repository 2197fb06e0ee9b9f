// Whole-matrix arithmetic: scaling, product, sum and square transposition.
#pragma once

namespace zeva {

// Every element times `number`, in place; the counts are not tested. Null
// after "\nError in matrix_x_number: pointer matr=0".
double* matrix_x_number(double* matr, int n, int m, double number);

// A new strok1 x stolbcov2 matrix holding matr1 * matr2, each element summed
// over k = 1..stolbcov1 in order from 0. Null after the message for a null
// operand, for stolbcov1 != strok2 or a count below 1, or "Error in
// matrix_x_matrix: not enough memory.".
double* matrix_x_matrix(const double* matr1, int strok1, int stolbcov1, const double* matr2, int strok2,
                        int stolbcov2);

// matr1 becomes matr1 + matr2 (the same matrix may be passed twice). Null
// after the message for a null operand or for shapes that differ.
double* matrix_sum(double* matr1, int strok1, int stolbcov1, const double* matr2, int strok2, int stolbcov2);

// Transposes a square matrix in place; the counts are read through their
// addresses and never written. Null after the message for a null matrix or a
// count below 1, and null without a message for a matrix that is not square,
// which is left as it was.
double* matrix_transp(double* matr, const int* n, const int* m);

}  // namespace zeva
