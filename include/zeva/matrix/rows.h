// Row operations and sub-matrices. Rows are called strings in the library's
// names. The row operations change the matrix in place and return the pointer
// they were given; all return null after their message on failure, with the
// matrix unchanged.
#pragma once

namespace zeva {

// A new n2 x m2 matrix copied from the block whose top-left element is (i, j).
// Fails with "\nError in get_sub_matrix: pointer matr=0", with the bound message
// (also for n2 or m2 below 1), or with "Error in get_sub_matrix: not enough
// memory for sub matrix (%g kb)." giving the block's size in whole kilobytes.
double* get_sub_matrix(const double* matr, int n, int m, int i, int j, int n2, int m2);

// Row string1 becomes row string1 + row string2.
double* matrix_sum_string(double* matr, int n, int m, int string1, int string2);

// Row string1 becomes row string1 * number.
double* matrix_string_x_number(double* matr, int n, int m, int string1, double number);

// Exchanges rows string1 and string2 through a temporary row; when that row
// cannot be had, only get_sub_matrix's memory message is printed.
double* matrix_swap(double* matr, int n, int m, int string1, int string2);

}  // namespace zeva
