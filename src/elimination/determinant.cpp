#include "elimination/determinant.h"

#include <cstdio>

#include "matrix/matrix.h"
#include "matrix/report.h"
#include "platform/heap.h"

namespace zeva {

void perest_walk_start(perest_walk* walk) {
  for (int& counter : walk->c) counter = 0;
  walk->i = 1;
}

bool perest_walk_next(perest_walk* walk, int n, int* a, int* b) {
  while (walk->i < n) {
    int& counter = walk->c[walk->i];
    if (counter < walk->i) {
      *a = n - walk->i;
      *b = walk->i % 2 == 0 ? n : n - counter;
      ++counter;
      walk->i = 1;
      return true;
    }
    counter = 0;
    ++walk->i;
  }
  return false;
}

double matrix_det(const double* matr, int n, int m) {
  if (matr == nullptr) return fail("\nError in matrix_det: pointer matr=0", 0.0);
  if (n < 1 || m < 1) return fail("\nError in matrix_det: incorrect bound", 0.0);
  if (n != m) return fail("\nError in matrix_det: matrix is't quadratic", 0.0);
  if (n > 12) return fail("\nError in matrix_det: matrix is too big (n>12)", 0.0);
  if (n == 1) return get_matr(matr, n, m, 1, 1);
  int* perest = static_cast<int*>(heap_alloc(n, sizeof(int)));
  if (perest == nullptr) return 0.0;
  for (int k = 1; k <= n; ++k) perest[k - 1] = k;
  double sum = 0;
  perest_walk walk;
  perest_walk_start(&walk);
  int a = 0;
  int b = 0;
  do {
    double product = 1;
    for (int k = 1; k <= n; ++k) product *= get_matr(matr, n, m, k, perest[k - 1]);
    sum += get_zn_perest(perest, n) * product;
  } while (perest_walk_next(&walk, n, &a, &b) && perest_swap(perest, n, a, b));
  heap_release(perest);
  return sum;
}

int perest_swap(int* perest, int n, int i, int j) {
  if (perest == nullptr) return fail("\nError in perest_swap: pointer perest=0", 0);
  if (i < 1 || j < 1 || i > n || j > n) return fail("\nError in perest_swap: incorrect bound", 0);
  const int entry = perest[i - 1];
  perest[i - 1] = perest[j - 1];
  perest[j - 1] = entry;
  return 1;
}

int factorial(int x) {
  if (x < 1) return fail("\nError in factorial: parametr x<1", 0);
  if (x > 12) return fail("\nError in factorial: parametr x>12", 0);
  int product = 1;
  for (int k = 1; k <= x; ++k) product *= k;
  return product;
}

int get_zn_perest(const int* perest, int n) {
  if (perest == nullptr) return fail("\nError in get_zn_perest: pointer perest=0", 0);
  if (n < 1) return fail("\nError in get_zn_perest: incorrect bound", 0);
  // Only the parity of the inversions matters, and a parity cannot overflow.
  bool odd = false;
  for (int i = 0; i + 1 < n; ++i)
    for (int k = i + 1; k < n; ++k)
      if (perest[i] > perest[k]) odd = !odd;
  return odd ? -1 : 1;
}

void print_perest(const int* perest, int n) {
  if (perest == nullptr) {
    std::fputs("\nError in print_perest: pointer perest=0", stdout);
    return;
  }
  if (n < 1) {
    std::fputs("\nError in print_perest: incorrect bound", stdout);
    return;
  }
  std::fputs("\nperest ", stdout);
  for (int k = 0; k < n; ++k) std::printf(" %d", perest[k]);
}

}  // namespace zeva
