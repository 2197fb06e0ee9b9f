#include "session/file_mode.h"

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zeva/elimination/inverse.h>
#include <zeva/matrix/matrix.h>
#include <zeva/messages.h>
#include "platform/detail/report.h"
#include "platform/detail/scan.h"
#include "session/session.h"
#include "session/warning.h"

namespace zeva {
namespace {

// The library's messages while a file is inverted: the last one, for the
// reason; else none.
void keep_last(const char* text, void* context) { *static_cast<std::string*>(context) = text; }
void discard(const char*, void*) {}

// The matrix of a file, as far as it was read.
struct Read {
  double* matr = nullptr;
  int n = 0;
  int m = 0;
};

// What is wrong with a count read so, or null.
const char* count_problem(int scanned, int value) {
  if (scanned == detail::kScanEnd) return "is missing";
  if (scanned == detail::kScanNothing) return "is not a number";
  return value < 1 ? "is below 1" : nullptr;
}

// Reads the counts and every element; false with the reason in plain words
// when one of them is missing or wrong, or memory is short.
bool read_matrix(detail::scan_reader& reader, Read* read, std::string* reason) {
  const int rows = detail::scan_int(reader, &read->n);
  if (const char* problem = count_problem(rows, read->n)) {
    *reason = std::string("the row count ") + problem;
    return false;
  }
  const int columns = detail::scan_int(reader, &read->m);
  if (const char* problem = count_problem(columns, read->m)) {
    *reason = std::string("the column count ") + problem;
    return false;
  }
  read->matr = create_matrix(read->n, read->m);
  if (read->matr == nullptr) {
    *reason = "not enough memory";
    return false;
  }
  for (int i = 1; i <= read->n; ++i)
    for (int j = 1; j <= read->m; ++j) {
      double value = 0;
      const int scanned = detail::scan_real<double>(reader, &value);
      if (scanned != detail::kScanDone) {
        *reason = "the element at row " + std::to_string(i) + ", column " + std::to_string(j) +
                  (scanned == detail::kScanEnd ? " is missing" : " is not a number");
        return false;
      }
      set_matr(read->matr, read->n, read->m, i, j, value);
    }
  return true;
}

// The inverse in the matrix file format.
void write_inverse(const double* inverse, int n, int digits) {
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  char element[40];
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < n; ++j) {
      const double x = inverse[static_cast<std::size_t>(i) * n + j];
      const int length =
          digits == 0 ? static_cast<int>(std::to_chars(element, element + sizeof element, x).ptr - element)
                      : std::snprintf(element, sizeof element, "%.*g", digits, x);
      if (j > 0) text.push_back(' ');
      text.append(element, static_cast<std::size_t>(length));
    }
    text.push_back('\n');
  }
  (void)std::fwrite(text.data(), 1, text.size(), stdout);
}

// One file: true when its inverse was written.
bool invert_file(const char* path, int digits) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  std::FILE* file = from_stdin ? stdin : std::fopen(path, "r");
  if (file == nullptr) {
    (void)std::fprintf(stderr, "zeva: %s: cannot be opened: %s\n", path, std::strerror(errno));
    return false;
  }
  Read read;
  std::string reason;
  bool read_whole = false;
  {
    detail::scan_reader own(file);
    read_whole = read_matrix(from_stdin ? detail::stdin_reader() : own, &read, &reason);
  }
  if (!from_stdin) (void)std::fclose(file);
  double* inverse = nullptr;
  const InaccuracyWarning warning(read_whole ? read.matr : nullptr, read.n, read.m);
  if (read_whole && read.n != read.m) {
    reason = "not square (" + std::to_string(read.n) + "x" + std::to_string(read.m) + ")";
  } else if (read_whole) {
    std::string message;
    set_message_handler(keep_last, &message);
    inverse = matrix_zeva(read.matr, read.n, read.m);
    set_message_handler(discard, nullptr);
    if (inverse == nullptr)
      reason = message.find("memory") != std::string::npos ? "not enough memory"
               : message.find("division") != std::string::npos
                   ? "cannot be inverted: the elimination divides by 0"
                   : "singular";
  }
  if (inverse != nullptr) {
    write_inverse(inverse, read.n, digits);
    warning.say(("zeva: " + std::string(path) + ": ").c_str());
  } else {
    (void)std::fprintf(stderr, "zeva: %s: %s\n", path, reason.c_str());
  }
  if (inverse != read.matr) std::free(inverse);
  std::free(read.matr);
  return inverse != nullptr;
}

}  // namespace

int invert_files(const std::vector<const char*>& files, int digits) {
  // The library's own messages are not the program's: each file's reason is
  // said in plain words instead.
  set_message_handler(discard, nullptr);
  bool all = true;
  for (const char* path : files) {
    all = invert_file(path, digits) && all;
    if (!output_written()) return 1;
  }
  set_message_handler(nullptr, nullptr);
  return all ? 0 : 1;
}

}  // namespace zeva
