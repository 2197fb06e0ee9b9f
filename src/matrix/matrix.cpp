/*
 * Creates zero-filled matrices and reads or writes single elements, stored row after row and
 * indexed from 1. Both accessors call outside before position, which checks nothing itself and
 * would otherwise give an offset beyond the block.
 */
#include <zeva/matrix/matrix.h>

#include <cstddef>

#include "matrix/detail/memory.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"

namespace zeva {
namespace {

bool outside(int n, int m, int i, int j) { return i < 1 || i > n || j < 1 || j > m; }

// In a matrix of 3 columns, element (2, 3) is at 3 * 1 + 2 = 5.
std::ptrdiff_t position(int m, int i, int j) { return static_cast<std::ptrdiff_t>(m) * (i - 1) + (j - 1); }

}  // namespace

double* detail::matrix_block(int n, int m) {
  // Two negative counts would multiply to a positive size.
  const long long count = (n < 1 || m < 1) ? 0 : static_cast<long long>(n) * m;
  return static_cast<double*>(detail::heap_alloc(count, sizeof(double)));
}

double* create_matrix(int n, int m) {
  double* block = detail::matrix_block(n, m);
  if (block == nullptr) return detail::fail_null("\nError in create_matrix: not enough memory.");
  return block;
}

double get_matr(const double* matr, int n, int m, int i, int j) {
  // The 0.0 given back can also be a stored value, so the result alone does not show a failure.
  if (outside(n, m, i, j)) return detail::fail("\n!Error in get_matr: incorrect bound", 0.0);
  return matr[position(m, i, j)];
}

int set_matr(double* matr, int n, int m, int i, int j, double value) {
  if (outside(n, m, i, j)) return detail::fail("\n!Error in set_matr: incorrect bound", 0);
  matr[position(m, i, j)] = value;
  return 1;
}

}  // namespace zeva
