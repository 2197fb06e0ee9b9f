// The test of a square matrix argument, which the determinant, the inverse
// and the condition number share.
#pragma once

namespace zeva::detail {

// In its order: a null matrix, a count below 1, a matrix that is not
// square. False after the message, in the words of the operation named
// ("\nError in <operation>: pointer matr=0", ...).
bool is_square(const char* operation, const void* matr, int n, int m);

}  // namespace zeva::detail
