// matrix_zeva's own elimination, up to 12 rows: [A | I] brought to stepped
// form by matrix_stup, each pivot's column cleared upwards, and each row's
// right half divided by its leading element.
#pragma once

namespace zeva::detail {

// [A | I] of the n x n matrix, stepped and cleared upwards, in a new n x 2n
// matrix; null when memory is short.
double* eliminated_augmented(const double* matr, int n);

// Whether every row of the eliminated matrix has its leading element in the
// left half. A row whose left half came out zero (a cancellation to an exact
// zero, or a factor that underflowed or overflowed) would be scaled by an
// element of the identity's half and make a matrix that is no inverse.
bool led_in_left_half(const double* augmented, int n);

// The right halves of the rows, each times the reciprocal of its leading
// element, into the n x n block.
void scaled_right_half(const double* augmented, int n, double* inverse);

}  // namespace zeva::detail
