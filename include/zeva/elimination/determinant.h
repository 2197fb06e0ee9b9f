// Permutations and the determinant as the sum over all permutations.
//
// A permutation (perest) is an array of n ints addressed 1-based: entry k is
// the column that row k takes.
#pragma once

namespace zeva {

// The determinant of an n x n matrix of up to 12 rows: the sum, over the
// permutations in one fixed order (Heap's algorithm; the order decides the
// last bits of the sum, so it never changes), of sign times the product of the elements
// (k, perest(k)) taken for k = 1..n. 0.0 on failure: after the message for a
// null matrix, a count below 1, a matrix that is not square or one of more
// than 12 rows; without a message when the permutation array cannot be had.
double matrix_det(const double* matr, int n, int m);

// Exchanges entries i and j; 1, or 0 after "\nError in perest_swap: pointer
// perest=0" or "\nError in perest_swap: incorrect bound".
int perest_swap(int* perest, int n, int i, int j);

// x!, for 1 <= x <= 12; 0 after "\nError in factorial: parametr x<1" or
// "\nError in factorial: parametr x>12" (13! does not fit in an int).
int factorial(int x);

// 1 for an even number of inversions, -1 for an odd number; 0 after the
// message for a null array or n below 1.
int get_zn_perest(const int* perest, int n);

// Writes "\nperest " and " %d" for each entry.
void print_perest(const int* perest, int n);

}  // namespace zeva
