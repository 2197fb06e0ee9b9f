#include "elimination/stepped.h"

#include "matrix/matrix.h"
#include "matrix/report.h"
#include "matrix/rows.h"

namespace zeva {

int get_nz(const double* matr, int n, int m, int string) {
  if (matr == nullptr) return fail("\nError in get_nz: pointer matr=0", -1);
  if (n < 1 || m < 1 || string > n || string < 1) return fail("\nError in get_nz: incorrect bound", -1);
  for (int j = 1; j <= m; ++j)
    if (!is_zero(get_matr(matr, n, m, string, j))) return j;
  return n + 1;
}

double* matrix_sort(double* matr, int n, int m) {
  if (matr == nullptr) return fail_null("\nError in matrix_sort: pointer matr=0");
  if (n < 1 || m < 1) return fail_null("\nError in matrix_sort: incorrect bound");
  if (n == 1) return matr;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 2; i <= n; ++i) {
      const int lower = get_nz(matr, n, m, i);
      const int upper = get_nz(matr, n, m, i - 1);
      if (lower < upper) {
        // Without memory for the exchange the pass would be repeated in vain.
        if (matrix_swap(matr, n, m, i, i - 1) == nullptr) return nullptr;
        exchanged = true;
      }
    }
  }
  return matr;
}

int is_matrix_stup(double* matr, int n, int m) {
  if (matr == nullptr) return fail("\nError in is_matrix_stup: pointer matr=0", -1);
  if (n < 1 || m < 1) return fail("\nError in is_matrix_stup: incorrect bound", -1);
  if (matrix_sort(matr, n, m) == nullptr) return -1;
  for (int i = 1; i < n; ++i) {
    const int a = get_nz(matr, n, m, i);
    const int b = get_nz(matr, n, m, i + 1);
    if (b < a || (b == a && a <= n)) return 0;
  }
  return 1;
}

double* matrix_stup(double* matr, int n, int m) {
  if (matr == nullptr) return fail_null("\nError in matrix_stup: pointer matr=0");
  if (n < 1 || m < 1) return fail_null("\nError in matrix_stup: incorrect bound");
  for (;;) {
    const int stepped = is_matrix_stup(matr, n, m);
    if (stepped == 1) return matr;
    if (stepped == -1) return nullptr;
    int a = 1;
    while (a < n && get_nz(matr, n, m, a) < get_nz(matr, n, m, a + 1)) ++a;
    if (a == n) return matr;
    const int k = get_nz(matr, n, m, a);
    const double p = get_matr(matr, n, m, a, k);
    if (is_zero(p)) return fail_null("\nError in matrix_stup: division by 0");
    const double q = get_matr(matr, n, m, a + 1, get_nz(matr, n, m, a + 1));
    // The upper row is the one multiplied, and it stays multiplied: its
    // leading element becomes -q, which the addition cancels in the lower row.
    if (matrix_string_x_number(matr, n, m, a, (-q) / p) == nullptr) return nullptr;
    if (matrix_sum_string(matr, n, m, a + 1, a) == nullptr) return nullptr;
  }
}

int matrix_rang(double* matr, int n, int m) {
  if (matr == nullptr) return fail("\nError in matrix_rang: pointer matr=0", -1);
  if (n < 1 || m < 1) return fail("\nError in matrix_rang: incorrect bound", -1);
  if (matrix_stup(matr, n, m) == nullptr) return -1;
  for (int i = 1; i <= n; ++i) {
    const int v = get_nz(matr, n, m, i);
    if (v == -1) return -1;
    if (v > n) return i - 1;
  }
  return n;
}

}  // namespace zeva
