// The matrix value and its bound-tested element access.
//
// A matrix is three values that travel together: a pointer to one zero-filled
// heap block of n * m doubles in row-major order, the row count n and the
// column count m. Element (i, j), numbered from 1, sits at position
// m * (i - 1) + (j - 1). A null pointer stands for no matrix. A matrix that an
// operation hands out belongs to the caller, who releases it with std::free.
//
// Every operation of the library tests its arguments before it changes
// anything (null pointers, then bounds, then shape, then values, then memory),
// reports the first failure with one message on standard output and returns
// its failure value: null for a matrix, 0 for a flag or a floating value, -1
// for a column number, a rank or a yes/no answer, 0 for a sign or a factorial.
//
// No operation keeps state between calls: several threads may call any of
// them at once on distinct matrices and streams. Each message is written by
// one stdio call, so messages of different threads meet only between
// messages; the console primitives' error flag is one for each thread.
#pragma once

namespace zeva {

// A new zero-filled n x m matrix; null after "\nError in create_matrix: not
// enough memory." when no block can be had (also for n or m of 0 or less, and
// for sizes that cannot be expressed).
double* create_matrix(int n, int m);

// Element (i, j); 0.0 after "\n!Error in get_matr: incorrect bound" when i or
// j lies outside 1..n or 1..m.
double get_matr(const double* matr, int n, int m, int i, int j);

// Stores `value` as element (i, j) and returns 1; 0 after "\n!Error in
// set_matr: incorrect bound" when i or j lies outside 1..n or 1..m.
int set_matr(double* matr, int n, int m, int i, int j, double value);

}  // namespace zeva
