#include "support/literal.h"

#include <cstdlib>

#include "elimination/determinant.h"
#include "elimination/stepped.h"
#include "matrix/matrix.h"
#include "matrix/rows.h"

namespace test {

double literal_det(const double* matr, int n) {
  if (n == 1) return zeva::get_matr(matr, 1, 1, 1, 1);
  int perest[12];
  for (int k = 1; k <= n; ++k) perest[k - 1] = k;
  zeva::perest_walk walk{};
  zeva::perest_walk_start(&walk);
  double sum = 0;
  for (int term = zeva::factorial(n); term > 0; --term) {
    double product = 1;
    for (int k = 1; k <= n; ++k) product *= zeva::get_matr(matr, n, n, k, perest[k - 1]);
    sum += zeva::get_zn_perest(perest, n) * product;
    int a = 0;
    int b = 0;
    if (term > 1 && zeva::perest_walk_next(&walk, n, &a, &b)) zeva::perest_swap(perest, n, a, b);
  }
  return sum;
}

double* literal_sort(double* matr, int n, int m) {
  if (n == 1) return matr;
  bool exchanged = true;
  while (exchanged) {
    exchanged = false;
    for (int i = 2; i <= n; ++i)
      if (zeva::get_nz(matr, n, m, i) < zeva::get_nz(matr, n, m, i - 1)) {
        if (zeva::matrix_swap(matr, n, m, i, i - 1) == nullptr) return nullptr;
        exchanged = true;
      }
  }
  return matr;
}

int literal_is_stup(double* matr, int n, int m) {
  if (literal_sort(matr, n, m) == nullptr) return -1;
  for (int i = 1; i < n; ++i) {
    const int a = zeva::get_nz(matr, n, m, i);
    const int b = zeva::get_nz(matr, n, m, i + 1);
    if (b < a || (b == a && a <= n)) return 0;
  }
  return 1;
}

double* literal_stup(double* matr, int n, int m) {
  for (;;) {
    const int stepped = literal_is_stup(matr, n, m);
    if (stepped != 0) return stepped == 1 ? matr : nullptr;
    int a = 1;
    while (a < n && zeva::get_nz(matr, n, m, a) < zeva::get_nz(matr, n, m, a + 1)) ++a;
    const int k = zeva::get_nz(matr, n, m, a);
    const double p = zeva::get_matr(matr, n, m, a, k);
    const double q = zeva::get_matr(matr, n, m, a + 1, zeva::get_nz(matr, n, m, a + 1));
    zeva::matrix_string_x_number(matr, n, m, a, (-q) / p);
    zeva::matrix_sum_string(matr, n, m, a + 1, a);
  }
}

int literal_rang(double* matr, int n, int m) {
  if (literal_stup(matr, n, m) == nullptr) return -1;
  for (int i = 1; i <= n; ++i)
    if (zeva::get_nz(matr, n, m, i) > n) return i - 1;
  return n;
}

double* literal_product(const double* matr1, int strok1, int stolbcov1, const double* matr2, int stolbcov2) {
  auto* product =
      static_cast<double*>(std::calloc(static_cast<std::size_t>(strok1) * stolbcov2, sizeof(double)));
  for (int i = 1; i <= strok1; ++i)
    for (int j = 1; j <= stolbcov2; ++j) {
      double sum = 0;
      for (int k = 1; k <= stolbcov1; ++k)
        sum += zeva::get_matr(matr1, strok1, stolbcov1, i, k) *
               zeva::get_matr(matr2, stolbcov1, stolbcov2, k, j);
      zeva::set_matr(product, strok1, stolbcov2, i, j, sum);
    }
  return product;
}

}  // namespace test
