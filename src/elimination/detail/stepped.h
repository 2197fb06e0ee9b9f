// The stepped form on a team of threads, for the inverse and the tests.
#pragma once

namespace zeva::detail {

// The team matrix_stup takes for an n x m matrix: one thread for small
// matrices, up to the processors available for large ones.
int stepped_parts(int n, int m);

// matrix_stup, its eliminations on a team of up to `parts` threads. Every
// result bit is the same whatever the team.
double* stepped_form(double* matr, int n, int m, int parts);

}  // namespace zeva::detail
