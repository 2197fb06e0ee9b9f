// The stepped form on a team of threads, for matrix_stup and the tests.
#pragma once

namespace zeva::detail {

// The team matrix_stup takes for an n x m matrix: one thread for small
// matrices, up to the processors available for large ones.
int stepped_parts(int n, int m);

class team;

// matrix_stup, its eliminations on `parts` members of the shared team (or of
// a team of its own). Every result bit is the same whatever the team.
double* stepped_form(double* matr, int n, int m, int parts, team* shared = nullptr);

}  // namespace zeva::detail
