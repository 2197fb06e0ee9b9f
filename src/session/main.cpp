// zeva: inverts the matrices the user names or types, one per prompt.

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "elimination/inverse.h"
#include "platform/scan.h"
#include "textio/matrix_text.h"

namespace {

constexpr const char* help_text =
    "\n/e-exit\n/h-help\n/k-input matrix from keyboard\nInput matrix from file (default):\n"
    "Your file can have any format, but first and second numbers are dim of matrix and other "
    "numbers are matrix.\nFor example: your file c:/mymatrix.txt have 2 3 1 3 4 -1 3 2 .\n"
    "It's matrix 2x3:\n 1 3 4\n-1 3 2\n";

// Shows the matrix (null included), then its inverse, and releases both. The
// inverse of a 1x1 matrix is the matrix's own block, released once.
void show_and_invert(double* matr, int n, int m) {
  std::fputs("\nYour matrix is", stdout);
  zeva::output_matrix_to_screen(matr, n, m);
  std::fputs("\n\nmatrix^-1=", stdout);
  double* inverse = zeva::matrix_zeva(matr, n, m);
  zeva::output_matrix_to_screen(inverse, n, m);
  if (inverse != matr) std::free(inverse);
  std::free(matr);
}

}  // namespace

int main() {
  // Every read of standard input flushes standard output first, so the
  // output can be fully buffered even on a terminal.
  std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  std::fputs("\nMATRIX ZEVA ver 1.1 by Kestrin\n", stdout);
  char word[128];
  int n = 0;
  int m = 0;
  for (;;) {
    std::fputs("\nInput file name with matrix (/h - help) >", stdout);
    if (zeva::scan_word(stdin, word, 127) == zeva::scan_end) break;
    if (std::strcmp(word, "/h") == 0) {
      std::fputs("\nHELP:", stdout);
      std::fputs(help_text, stdout);
    } else if (std::strcmp(word, "/e") == 0) {
      break;
    } else {
      // The reader fills in n and m, so it runs before they are passed on.
      double* matr = std::strcmp(word, "/k") == 0 ? zeva::input_matrix_from_keyboard(&n, &m)
                                                  : zeva::input_matrix_from_file(&n, &m, word);
      show_and_invert(matr, n, m);
    }
  }
  return 0;
}
