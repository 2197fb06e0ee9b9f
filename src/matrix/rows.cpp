/*
 * Copies a rectangle out of a matrix, and adds, scales or swaps whole rows within one. Rows and
 * columns count from 1, and bounds are tested before anything is written. The row operations
 * change the matrix in place and return it, while get_sub_matrix returns a new block that its
 * caller must release; matrix_swap uses one as its spare row.
 */
#include <zeva/matrix/rows.h>

#include <zeva/matrix/matrix.h>
#include "matrix/detail/memory.h"
#include "platform/detail/format.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"

namespace zeva {
namespace {

bool row_outside(int n, int string) { return string > n || string < 1; }

}  // namespace

// A 100 x 100 block gives 10000 / 128 = 78, printed as 78; beyond six digits "%g" rounds, so
// 1234567 appears as 1.23457e+06.
double* detail::fail_sub_matrix_memory(int n2, int m2) {
  // n2 * m2 * 8 bytes in whole kilobytes is n2 * m2 / 128, which cannot overflow.
  const long long kb = static_cast<long long>(n2) * m2 / 128;
  // "%g" in the "C" locale, whatever locale the program has set.
  char size[detail::kFormatGRoom + 1];
  *detail::format_g(size, static_cast<double>(kb)) = '\0';
  return detail::fail_formatted<double*>(
      nullptr, "Error in get_sub_matrix: not enough memory for sub matrix (%s kb).", size);
}

double* get_sub_matrix(const double* matr, int n, int m, int i, int j, int n2, int m2) {
  if (matr == nullptr) return detail::fail_null("\nError in get_sub_matrix: pointer matr=0");
  // The last row and column are formed in 64 bits so that no sum can wrap.
  const long long last_row = static_cast<long long>(i) + n2 - 1;
  // Column j itself counts, hence the -1: j = 2 with m2 = 3 ends at column 4.
  const long long last_column = static_cast<long long>(j) + m2 - 1;
  if (n < 1 || m < 1 || i > n || j > m || i < 1 || j < 1 || last_row > n || last_column > m || n2 < 1 ||
      m2 < 1)
    return detail::fail_null(
        "\nError in get_sub_matrix: incorrect bound "
        "(n<1||m<1||i>n||j>m||i<1||j<1||i+n2-1>n||j+m2-1>m)");
  double* sub = detail::matrix_block(n2, m2);
  if (sub == nullptr) return detail::fail_sub_matrix_memory(n2, m2);
  for (int r = 1; r <= n2; ++r)
    for (int k = 1; k <= m2; ++k) set_matr(sub, n2, m2, r, k, get_matr(matr, n, m, i + r - 1, j + k - 1));
  return sub;
}

double* matrix_sum_string(double* matr, int n, int m, int string1, int string2) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_sum_string: pointer matr=0");
  if (n < 1 || m < 1 || row_outside(n, string1) || row_outside(n, string2))
    return detail::fail_null("\nError in matrix_sum_string: incorrect bound");
  for (int k = 1; k <= m; ++k) {
    // Both values are read before the write, so string1 equal to string2 doubles the row.
    const double receiving = get_matr(matr, n, m, string1, k);
    const double added = get_matr(matr, n, m, string2, k);
    set_matr(matr, n, m, string1, k, receiving + added);
  }
  return matr;
}

double* matrix_string_x_number(double* matr, int n, int m, int string1, double number) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_string_x_number: pointer matr=0");
  if (n < 1 || m < 1 || row_outside(n, string1))
    return detail::fail_null("\nError in matrix_string_x_number: incorrect bound");
  for (int k = 1; k <= m; ++k) set_matr(matr, n, m, string1, k, get_matr(matr, n, m, string1, k) * number);
  return matr;
}

double* matrix_swap(double* matr, int n, int m, int string1, int string2) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_swap: pointer matr=0");
  if (n < 1 || m < 1 || row_outside(n, string1) || row_outside(n, string2))
    return detail::fail_null("\nError in matrix_swap: incorrect bound");
  double* row = get_sub_matrix(matr, n, m, string1, 1, 1, m);
  // get_sub_matrix has already reported the failure, so no second message is printed, and the
  // matrix is still untouched.
  if (row == nullptr) return nullptr;
  for (int k = 1; k <= m; ++k) {
    set_matr(matr, n, m, string1, k, get_matr(matr, n, m, string2, k));
    // The old values of string1 are overwritten by now, so they come from the copy, a 1 x m
    // matrix; equal row numbers leave the row as it was.
    set_matr(matr, n, m, string2, k, get_matr(row, 1, m, 1, k));
  }
  detail::heap_release(row);
  return matr;
}

}  // namespace zeva
