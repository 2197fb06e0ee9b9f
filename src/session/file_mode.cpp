#include "session/file_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include <zeva/matrix/matrix.h>
#include <zeva/messages.h>
#include "elimination/detail/inverse.h"
#include "elimination/detail/pivoted_inverse.h"
#include "exact/detail/exact_inverse.h"
#include "formats/formats.h"
#include "platform/detail/heap.h"
#include "platform/detail/quote.h"
#include "platform/detail/tunables.h"
#include "session/output.h"
#include "session/progress.h"
#include "session/warning.h"

namespace zeva {
namespace {

void discard(const char*, void*) {}

// Why there is no inverse, in plain words.
std::string failure_reason(detail::exact_failure failure) {
  switch (failure) {
    case detail::exact_failure::kMemory:
      return "not enough memory";
    case detail::exact_failure::kNotFinite:
      return "an element is not finite";
    default:
      return "singular";
  }
}

// Opens a file to read, or says why not.
std::FILE* open_to_read(const char* path, std::string* reason) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    *reason = std::string("cannot be opened: ") + error_text(errno);
    return nullptr;
  }
  struct stat status = {};
  if (fstat(fileno(file), &status) == 0 && S_ISDIR(status.st_mode)) {
    (void)std::fclose(file);
    *reason = "is a folder";
    return nullptr;
  }
  return file;
}

// Whether the file is a regular one whose first line ends within
// kHintLineBytes: only then is it worth reading again for a hint, which
// should take a moment (no /dev/zero, no file of one endless line).
bool short_first_line(std::FILE* file) {
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || std::fseek(file, 0, SEEK_SET) != 0)
    return false;
  char block[4096];
  bool ends = false;
  for (std::size_t read = 0; !ends && read < detail::kHintLineBytes;) {
    const std::size_t got = std::fread(block, 1, sizeof block, file);
    if (got == 0) break;
    ends = std::memchr(block, '\n', got) != nullptr;
    read += got;
  }
  return ends && std::fseek(file, 0, SEEK_SET) == 0;
}

// What a file that the matrix file format refuses holds when its lines
// form a table of numbers (its first line no counts): said so, with the
// way to read it as one. Nothing for standard input, which cannot be read
// again, for a file that is not regular, nor for a single line.
std::string table_hint(std::FILE* file) {
  if (file == stdin || !short_first_line(file)) return "";
  read_matrix table;
  std::string ignored;
  const bool is_table = read_in_format(matrix_format::kRows, file, &table, &ignored) && table.n > 1;
  detail::heap_release(table.matr);
  if (!is_table) return "";
  return " (a table of " + std::to_string(table.n) + "x" + std::to_string(table.m) +
         " numbers without counts? try --from rows)";
}

// Reads the matrix of a file; false with the reason when there is none, or
// it is not square.
bool read_square(std::FILE* file, matrix_format format, read_matrix* read, std::string* reason) {
  const bool whole = read_in_format(format, file, read, reason);
  if (whole && read->n != read->m)
    *reason = "not square (" + std::to_string(read->n) + "x" + std::to_string(read->m) + ")";
  if (whole && read->n == read->m) return true;
  if (format == matrix_format::kZeva && std::ferror(file) == 0) *reason += table_hint(file);
  detail::heap_release(read->matr);
  *read = read_matrix{};
  return false;
}

// One file: true when its inverse was written; *write_failure the reason
// when writing it failed.
bool invert_file(const char* path, const file_mode_options& options, int* write_failure) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  const matrix_format from = options.from.value_or(from_stdin ? matrix_format::kZeva : format_of_path(path));
  const std::string prefix = "zeva: " + quote_name(path) + ": ";
  std::string reason;
  std::FILE* file = from_stdin ? stdin : open_to_read(path, &reason);
  if (file == nullptr) {
    (void)std::fprintf(stderr, "%s%s\n", prefix.c_str(), reason.c_str());
    return false;
  }
  read_matrix read;
  const bool square = read_square(file, from, &read, &reason);
  if (!from_stdin) (void)std::fclose(file);
  double* inverse = nullptr;
  detail::exact_inverse_report report;
  if (square) {
    with_progress(prefix, STDERR_FILENO, std::chrono::milliseconds(detail::kProgressDelayMilliseconds),
                  [&] { inverse = detail::exact_inverse_with_report(read.matr, read.n, read.m, &report); });
    if (inverse == nullptr) reason = failure_reason(report.failure);
  }
  if (inverse != nullptr) {
    *write_failure = write_in_format(options.to.value_or(from), inverse, read.n, options.digits);
    warn_if_inaccurate(
        beyond_range(inverse, read.n) ? kBeyondRange : detail::condition_from(read.matr, inverse, read.n),
        prefix.c_str(), inverse_kind::kExact);
  } else {
    (void)std::fprintf(stderr, "%s%s\n", prefix.c_str(), reason.c_str());
  }
  detail::heap_release(inverse);
  detail::heap_release(read.matr);
  return inverse != nullptr;
}

}  // namespace

int invert_files(const std::vector<const char*>& files, const file_mode_options& options) {
  // The library's own messages are not the program's: each file's reason is
  // said in plain words instead.
  set_message_handler(discard, nullptr);
  bool all = true;
  for (const char* path : files) {
    int write_failure = 0;
    all = invert_file(path, options, &write_failure) && all;
    if (write_failure != 0) {
      (void)std::fprintf(stderr, "zeva: write error: %s\n", error_text(write_failure).c_str());
      return 1;
    }
    if (!output_written()) return 1;
  }
  set_message_handler(nullptr, nullptr);
  return all ? 0 : 1;
}

}  // namespace zeva
