// A program outside the project that uses the installed library: it reads the
// matrix file named on its command line and prints the inverse.
#include <zeva/zeva.h>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  int n = 0;
  int m = 0;
  double* matr = zeva::input_matrix_from_file(&n, &m, argv[1]);
  double* inverse = zeva::matrix_zeva(matr, n, m);
  zeva::output_matrix_to_screen(inverse, n, m);
  std::putchar('\n');
  if (inverse != matr) std::free(inverse);
  std::free(matr);
  return inverse == nullptr ? 1 : 0;
}
