#include <zeva/textio/matrix_text.h>

#include <cstdio>

#include <zeva/matrix/matrix.h>
#include <zeva/textio/console.h>
#include "matrix/detail/memory.h"
#include "platform/detail/format.h"
#include "platform/detail/report.h"
#include "platform/detail/scan.h"
#include "textio/detail/matrix_text.h"

namespace zeva {
namespace {

// Closes the file and hands back `failure`: what follows a message about an
// open file.
template <typename T>
T closing(std::FILE* file, T failure) {
  close_file(file);
  return failure;
}

// One count typed at its prompt, "\nInput <name>: ", stored into *count at
// once; false after the read's message or the reader's own for a count
// below 1.
bool keyboard_count(const char* name, int* count) {
  char prompt[32];
  (void)std::snprintf(prompt, sizeof prompt, "\nInput %s: ", name);
  *count = input_int(prompt);
  if (get_error_flag()) return false;
  if (*count <= 0) return detail::fail_formatted(false, "\nError in input_matrix_from_keyboard: %s<=0", name);
  return true;
}

// One count of the file, stored into *count; false after the message for a
// count that cannot be read or is below 1, the file then closed.
bool file_count(detail::scan_reader& reader, std::FILE* file, const char* path, const char* name,
                int* count) {
  if (detail::scan_int(reader, count) != detail::kScanDone)
    return closing(
        file, detail::fail_formatted(false, "\nError in input_matrix_from_file: can't read %s from file %s",
                                     name, path));
  if (*count <= 0)
    return closing(file, detail::fail_formatted(false, "\nError in input_matrix_from_file: %s<=0 in file %s",
                                                name, path));
  return true;
}

}  // namespace

namespace detail {

elements_read scan_elements(scan_reader& reader, double* matr, int n, int m, bool whole) {
  const std::size_t columns = static_cast<std::size_t>(m);
  std::size_t done = 0;
  const int scanned = scan_reals(reader, matr, static_cast<std::size_t>(n) * columns, whole, &done);
  if (scanned == kScanDone) return {};
  const auto stopped = scanned == kScanEnd ? elements_read::stop::kMissing : elements_read::stop::kNotANumber;
  return {stopped, static_cast<int>(done / columns) + 1, static_cast<int>(done % columns) + 1};
}

}  // namespace detail

double* input_matrix_from_keyboard(int* n, int* m) {
  if (!keyboard_count("dim-strok", n) || !keyboard_count("dim-stolbcov", m)) return nullptr;
  const int rows = *n;
  const int columns = *m;
  double* matr = detail::matrix_block(rows, columns);
  if (matr == nullptr) return detail::fail_null("\nError in input_matrix_from_keyboard: not enough memory.");
  for (int i = 1; i <= rows; ++i)
    for (int j = 1; j <= columns; ++j) {
      detail::write_formatted("Input matrix[%d,%d]:", i, j);
      const double value = input_double(" ");
      if (get_error_flag()) return matr;
      set_matr(matr, rows, columns, i, j, value);
    }
  return matr;
}

double* input_matrix_from_file(int* n, int* m, const char* path) {
  std::FILE* file = open_file(path, "r");
  if (get_error_flag()) return nullptr;
  // The file's text read ahead is this call's own, gone with it.
  detail::scan_reader reader(file);
  if (!file_count(reader, file, path, "dim-strok", n) || !file_count(reader, file, path, "dim-stolbcov", m))
    return nullptr;
  const int rows = *n;
  const int columns = *m;
  double* matr = detail::matrix_block(rows, columns);
  if (matr == nullptr) {
    close_file(file);
    return detail::fail_null("\nError in input_matrix_from_file: not enough memory.");
  }
  const detail::elements_read read = detail::scan_elements(reader, matr, rows, columns, false);
  if (read.stopped != detail::elements_read::stop::kNone)
    return closing(
        file, detail::fail_formatted(
                  matr, "\nError in input_matrix_from_file: can't read matrix [%d,%d] from file %s", read.row,
                  read.column, path));
  close_file(file);
  return matr;
}

void output_matrix_to_screen(const double* matr, int n, int m) {
  if (matr == nullptr) {
    detail::report("\nError in output_matrix_to_screen: pointer matr=0");
    return;
  }
  // The heading and the rows are formatted into a buffer of our own and
  // written in big pieces (a small matrix in one): each row is two line ends
  // and then its elements, each as "%g\t".
  char buffer[1 << 15];
  char* end = buffer + std::snprintf(buffer, sizeof buffer, "\nMatrix %dx%d:", n, m);
  const char* const full = buffer + sizeof buffer - (detail::kFormatGRoom + 1);
  const auto make_room = [&] {
    if (end <= full) return;
    detail::write_bytes(buffer, static_cast<std::size_t>(end - buffer));
    end = buffer;
  };
  for (int i = 1; i <= n; ++i) {
    make_room();
    *end++ = '\n';
    *end++ = '\n';
    for (int j = 1; j <= m; ++j) {
      make_room();
      end = detail::format_g(end, get_matr(matr, n, m, i, j));
      *end++ = '\t';
    }
  }
  detail::write_bytes(buffer, static_cast<std::size_t>(end - buffer));
}

namespace {

// x as "%g " in the "C" locale, whatever locale the program has set, so that
// the file reads back under any.
bool written_g(std::FILE* file, double x) {
  char text[detail::kFormatGRoom + 1];
  char* end = detail::format_g(text, x);
  *end++ = ' ';
  return std::fwrite(text, 1, static_cast<std::size_t>(end - text), file) ==
         static_cast<std::size_t>(end - text);
}

}  // namespace

int output_matrix_to_file(const double* matr, int n, int m, const char* path) {
  if (matr == nullptr) return detail::fail("\nError in output_matrix_to_file: pointer matr=0", 0);
  std::FILE* file = open_file(path, "w");
  if (get_error_flag()) return 0;
  if (std::fprintf(file, "%d %d\n", n, m) <= 0)
    return closing(file, detail::fail_formatted(
                             0, "\nError in output_matrix_to_file: can't write dim to file %s", path));
  for (int i = 1; i <= n; ++i) {
    for (int j = 1; j <= m; ++j)
      if (!written_g(file, get_matr(matr, n, m, i, j))) {
        return closing(file, detail::fail_formatted(
                                 0, "\nError in output_matrix_to_file: can't write matrix [%d,%d] to file %s",
                                 i, j, path));
      }
    if (std::fprintf(file, "\n") <= 0)
      return closing(
          file, detail::fail_formatted(
                    0, "\nError in output_matrix_to_file: can't write symbol of new line to file %s", path));
  }
  if (!close_written_file(file))
    return detail::fail_formatted(0, "\nError in output_matrix_to_file: can't write file %s", path);
  return 1;
}

}  // namespace zeva
