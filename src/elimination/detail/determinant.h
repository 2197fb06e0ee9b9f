// The determinant's own machinery: the walk through the permutations, the
// tests it shares with the inverse, and the inverse's test of the sum.
#pragma once

namespace zeva::detail {

// The most rows the determinant takes: 13! terms no longer fit its count.
inline constexpr int kMaxRows = 12;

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
  int c[kMaxRows + 1];  // Heap's counters c(1..n-1)
  int i;
  int lowest;
};

void perest_walk_start(perest_walk* walk, int lowest_level = 1);

// The next exchange of entries *a < *b for a permutation of n entries; false
// when every arrangement has been visited.
bool perest_walk_next(perest_walk* walk, int n, int* a, int* b);

// is_square, then a matrix of more than kMaxRows rows: "...: matrix is too
// big (n>12)".
bool square_and_small(const char* operation, const double* matr, int n, int m);

// The inverse's test of the determinant: whether matrix_det's sum for the
// n x n matrix (2 <= n <= 12) compares equal to 0 or is NaN. When the
// permutation array cannot be had, false, without a message, and
// *no_memory is set. From 9 rows on, the sum is computed only when the
// proof that decides it (det_sum_proof.h) decides nothing; below, the sum
// costs less than the proof.
bool det_sum_is_zero(const double* matr, int n, bool* no_memory);

// Whether every product of elements of distinct rows, taken in any order, and
// every partial sum of up to n! such products, stays in the range of normal
// doubles, judged from the exponents alone: with 2^(h_i - 1) <= max|a_ij| <
// 2^h_i and 2^(l_i - 1) <= the smallest non-zero |a_ij| of row i,
// sum max(h_i, 0) + ceil(log2 n!) <= 1023 and sum min(l_i - 1, 0) >= -1022.
// For n <= 12.
bool det_sum_in_range(const double* a, int n);

}  // namespace zeva::detail
