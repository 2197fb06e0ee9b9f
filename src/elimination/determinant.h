// Permutations and the determinant as the sum over all permutations.
//
// A permutation (perest) is an array of n ints addressed 1-based: entry k is
// the column that row k takes.
#pragma once

namespace zeva {

// The fixed order in which the determinant visits the permutations: Heap's
// algorithm, on positions mirrored so that most exchanges touch the last
// entries. Starting from any arrangement, n! - 1 exchanges visit every
// arrangement once. The order decides the last bits of the determinant, so it
// never changes.
//
// An exchange at level i swaps entry n - i with entry n (i even) or with entry
// n - c(i) (i odd). A walk started at a lowest level L > 1 gives only the
// exchanges of levels L and above, in the same order: between two of them the
// full walk makes a whole round of (L)! - 1 exchanges of the lower levels,
// which always leaves their counters at 0.
struct perest_walk {
  int c[13];  // Heap's counters c(1..n-1), for n up to 12
  int i;
  int lowest;
};

void perest_walk_start(perest_walk* walk, int lowest_level = 1);

// The next exchange of entries *a < *b for a permutation of n entries; false
// when every arrangement has been visited.
bool perest_walk_next(perest_walk* walk, int n, int* a, int* b);

// The determinant of an n x n matrix of up to 12 rows: the sum, over the
// permutations in the walk's order, of sign times the product of the elements
// (k, perest(k)) taken for k = 1..n. 0.0 on failure: after the message for a
// null matrix, a count below 1, a matrix that is not square or one of more
// than 12 rows; without a message when the permutation array cannot be had.
double matrix_det(const double* matr, int n, int m);

// The inverse's test of the determinant: whether matrix_det's sum for the
// n x n matrix (2 <= n <= 12) compares equal to 0 or is NaN; true, without a
// message, when the permutation array cannot be had. From 9 rows on, the sum
// is computed only when the gate's proof (gate.h) decides nothing; below, the
// sum costs less than the proof.
bool det_sum_is_zero(const double* matr, int n);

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
