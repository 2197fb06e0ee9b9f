#include "textio/matrix_text.h"

#include <cstdio>

#include "matrix/matrix.h"
#include "matrix/report.h"
#include "platform/format.h"
#include "platform/scan.h"
#include "textio/console.h"

namespace zeva {
namespace {

// Writes the message with the file's name, closes the file and returns `failure`.
template <typename T>
T fail_in_file(const char* format, const char* path, std::FILE* file, T failure) {
  std::printf(format, path);
  close_file(file);
  return failure;
}

}  // namespace

double* input_matrix_from_keyboard(int* n, int* m) {
  *n = input_int("\nInput dim-strok: ");
  if (get_error_flag()) return nullptr;
  if (*n <= 0) return fail_null("\nError in input_matrix_from_keyboard: dim-strok<=0");
  *m = input_int("\nInput dim-stolbcov: ");
  if (get_error_flag()) return nullptr;
  if (*m <= 0) return fail_null("\nError in input_matrix_from_keyboard: dim-stolbcov<=0");
  const int rows = *n;
  const int columns = *m;
  double* matr = matrix_block(rows, columns);
  if (matr == nullptr) return fail_null("\nError in input_matrix_from_keyboard: not enough memory.");
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) {
      std::printf("Input matrix[%d,%d]:", i, j);
      const double value = input_double(" ");
      if (get_error_flag()) return matr;
      set_matr(matr, rows, columns, i, j, value);
    }
  return matr;
}

double* input_matrix_from_file(int* n, int* m, const char* path) {
  std::FILE* file = open_file(path, "r");
  if (get_error_flag()) return nullptr;
  if (scan_int(file, n) != scan_done)
    return fail_in_file<double*>("\nError in input_matrix_from_file: can't read dim-strok from file %s", path,
                                 file, nullptr);
  if (*n <= 0)
    return fail_in_file<double*>("\nError in input_matrix_from_file: dim-strok<=0 in file %s", path, file,
                                 nullptr);
  if (scan_int(file, m) != scan_done)
    return fail_in_file<double*>("\nError in input_matrix_from_file: can't read dim-stolbcov from file %s",
                                 path, file, nullptr);
  if (*m <= 0)
    return fail_in_file<double*>("\nError in input_matrix_from_file: dim-stolbcov<=0 in file %s", path, file,
                                 nullptr);
  const int rows = *n;
  const int columns = *m;
  double* matr = matrix_block(rows, columns);
  if (matr == nullptr) {
    close_file(file);
    return fail_null("\nError in input_matrix_from_file: not enough memory.");
  }
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) {
      double value = 0;
      if (scan_double(file, &value) != scan_done) {
        std::printf("\nError in input_matrix_from_file: can't read matrix [%d,%d] from file %s", i, j, path);
        close_file(file);
        return matr;
      }
      set_matr(matr, rows, columns, i, j, value);
    }
  close_file(file);
  return matr;
}

void output_matrix_to_screen(const double* matr, int n, int m) {
  if (matr == nullptr) {
    write_text("\nError in output_matrix_to_screen: pointer matr=0");
    return;
  }
  std::printf("\nMatrix %dx%d:", n, m);
  // The rows are formatted into a buffer of our own and written in big
  // pieces: each row starts with two line ends, each element is "%g\t".
  char buffer[1 << 15];
  char* end = buffer;
  const char* const full = buffer + sizeof buffer - (format_g_room + 1);
  for (int i = 1; i <= n; ++i) {
    for (int j = 0; j <= m; ++j) {
      if (end > full) {
        write_bytes(buffer, static_cast<std::size_t>(end - buffer));
        end = buffer;
      }
      if (j == 0) {
        *end++ = '\n';
        *end++ = '\n';
        continue;
      }
      end = format_g(end, get_matr(matr, n, m, i, j));
      *end++ = '\t';
    }
  }
  write_bytes(buffer, static_cast<std::size_t>(end - buffer));
}

int output_matrix_to_file(const double* matr, int n, int m, const char* path) {
  if (matr == nullptr) return fail("\nError in output_matrix_to_file: pointer matr=0", 0);
  std::FILE* file = open_file(path, "w");
  if (get_error_flag()) return 0;
  if (std::fprintf(file, "%d %d\n", n, m) <= 0)
    return fail_in_file("\nError in output_matrix_to_file: can't write dim to file %s", path, file, 0);
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j)
      if (std::fprintf(file, "%g ", get_matr(matr, n, m, i, j)) <= 0) {
        std::printf("\nError in output_matrix_to_file: can't write matrix [%d,%d] to file %s", i, j, path);
        close_file(file);
        return 0;
      }
    if (std::fprintf(file, "\n") <= 0)
      return fail_in_file("\nError in output_matrix_to_file: can't write symbol of new line to file %s", path,
                          file, 0);
  }
  if (!close_written_file(file)) {
    std::printf("\nError in output_matrix_to_file: can't write file %s", path);
    return 0;
  }
  return 1;
}

}  // namespace zeva
