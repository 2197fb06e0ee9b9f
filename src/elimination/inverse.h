// The inverse by elimination on the matrix augmented with the identity.
#pragma once

namespace zeva {

// The inverse of a square matrix of 1 to 12 rows. For n >= 2 a new matrix,
// the argument unchanged; for n = 1 the argument's own block, its element
// replaced by its reciprocal (the caller then holds one block under two
// names). Null on failure, after the message of the test or operation that
// failed: "\nError in matrix_zeva: pointer matr=0", "...: incorrect bound",
// "...: matrix is't quadratic", "...: matrix is too big (n>12)", "...:
// detMatr=0 (matrix is vyrogdennaya)", "Error in matrix_zeva: division by 0",
// or a memory message; a 1x1 zero gives null without any message.
double* matrix_zeva(double* matr, int n, int m);

}  // namespace zeva
