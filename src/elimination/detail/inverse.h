// matrix_zeva for the program itself, which says in its own words why there
// is no inverse and warns of an inaccurate one.
#pragma once

namespace zeva::detail {

// Why matrix_zeva returned null.
enum class inverse_failure {
  kNone,
  kArgument,  // a null matrix, a count below 1, a matrix that is not square
  kSingular,  // its determinant is zero (a 1x1 zero too)
  kDivision,  // the elimination met a zero leading element, and no pivoted inverse stood in
  kMemory,
};

struct inverse_outcome {
  inverse_failure failure = inverse_failure::kNone;
  // matrix_cond's condition number, from the pivoted inverse the inverse
  // made itself (+inf without one); 0 where the matrix was refused first.
  double condition = 0.0;
};

// matrix_zeva, its messages and result the same; *outcome (unless null)
// says why it failed, and the condition number.
double* inverse_with_outcome(double* matr, int n, int m, inverse_outcome* outcome);

}  // namespace zeva::detail
