// Writes the exact inverse of the matrix file it is given, every element
// with 17 digits, row by row.
#include <cstdio>
#include <cstdlib>

#include <zeva/zeva.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int n = 0;
  int m = 0;
  double* matr = zeva::input_matrix_from_file(&n, &m, argv[1]);
  double* inverse = zeva::matrix_zeva_exact(matr, n, m);
  if (inverse == nullptr) return 1;
  for (int k = 0; k < n * m; ++k) std::printf("%.17g%c", inverse[k], k % m == m - 1 ? '\n' : ' ');
  std::free(inverse);
  std::free(matr);
  return 0;
}
