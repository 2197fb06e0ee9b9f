// The pivoted inverse: Gauss-Jordan elimination with partial pivoting on
// the rows scaled by powers of two, which matrix_zeva takes beyond 12 rows,
// and beside its own elimination below, and the condition number from it.
#pragma once

namespace zeva::detail {

class team;

// The pivoted inverse Y of the n x n matrix a into the n x n block y, on
// the shared team where there is one. False when there is no Y, and also,
// with *no_memory set, when its work's memory cannot be had (never up to
// 12 rows, whose work is on the stack).
bool pivoted_inverse_into(const double* a, int n, double* y, team* shared, bool* no_memory);

// ‖A‖₁·‖Y‖₁ for the n x n matrix a and an inverse y of it, as matrix_cond
// finds it: each norm on its matrix scaled by a power of two, so that
// neither overflows needlessly.
double condition_from(const double* a, const double* y, int n);

}  // namespace zeva::detail
