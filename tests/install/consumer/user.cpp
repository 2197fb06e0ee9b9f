// A shared object outside the project that uses every public header of the
// installed library, each included on its own.
#include "user.h"

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include <zeva/matrix/arithmetic.h>
#include <zeva/matrix/matrix.h>
#include <zeva/matrix/rows.h>
#include <zeva/textio/console.h>
#include <zeva/textio/matrix_text.h>
#include <zeva/zeva.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

int invert_file(const char* path) {
  int n = 0;
  int m = 0;
  double* matr = zeva::input_matrix_from_file(&n, &m, path);
  if (matr == nullptr || n != 2 || m != 2) return 1;
  int failures = 0;
  failures += zeva::matrix_det(matr, n, m) == -2 ? 0 : 1;
  failures += zeva::factorial(4) == 24 ? 0 : 1;
  double* copy = zeva::get_sub_matrix(matr, n, m, 1, 1, n, m);
  failures += zeva::matrix_rang(copy, n, m) == 2 ? 0 : 1;
  double* inverse = zeva::matrix_zeva(matr, n, m);
  double* product = zeva::matrix_x_matrix(matr, n, m, inverse, n, m);
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= m; ++j) failures += zeva::get_matr(product, n, m, i, j) == (i == j ? 1 : 0) ? 0 : 1;
  std::FILE* file = zeva::open_file(path, "r");
  char line[64];
  failures += zeva::input_line_from_file(line, sizeof line, file) != nullptr ? 0 : 1;
  zeva::close_file(file);
  zeva::output_matrix_to_screen(inverse, n, m);
  // The exact inverse, whose fractions need GMP: the same doubles here.
  double* exact = zeva::matrix_zeva_exact(matr, n, m);
  for (int k = 0; k < n * m; ++k) failures += exact != nullptr && exact[k] == inverse[k] ? 0 : 1;
  std::free(exact);
  // The inverse of the numbers as written, as doubles and as fractions.
  const char* texts[] = {"0.1", "0.2", "0.3", "0.5"};
  double* written = zeva::matrix_zeva_as_written(texts, 2, 2);
  failures += written != nullptr && written[0] == -50 && written[3] == -10 ? 0 : 1;
  std::free(written);
  char** fractions = zeva::matrix_zeva_fractions(texts, 2, 2);
  failures += fractions != nullptr && std::strcmp(fractions[1], "20") == 0 ? 0 : 1;
  std::free(fractions);
  std::free(product);
  std::free(copy);
  std::free(inverse);
  std::free(matr);
  return failures;
}
