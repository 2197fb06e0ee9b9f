// Inverts the 2x2 matrix of the file it is given and shows the inverse.
#include <cstdlib>

#include <zeva/zeva.h>

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  int n = 0;
  int m = 0;
  double* matr = zeva::input_matrix_from_file(&n, &m, argv[1]);
  double* inverse = zeva::matrix_zeva(matr, n, m);
  zeva::output_matrix_to_screen(inverse, n, m);
  if (inverse != matr) std::free(inverse);
  std::free(matr);
  return 0;
}
