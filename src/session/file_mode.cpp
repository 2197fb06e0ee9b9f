#include "session/file_mode.h"

#include <sys/stat.h>
#include <unistd.h>

#include <bit>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <zeva/elimination/inverse.h>
#include <zeva/matrix/matrix.h>
#include <zeva/messages.h>
#include "elimination/detail/pivoted_inverse.h"
#include "exact/detail/exact_inverse.h"
#include "exact/detail/written_inverse.h"
#include "exact/detail/written_number.h"
#include "formats/detail/readers.h"
#include "formats/formats.h"
#include "platform/detail/floating.h"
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

// The mode bits a new file of the program's gets taken away: the process's
// umask, which can only be read by setting it (and so set back at once).
mode_t current_umask() {
  const mode_t mask = umask(0);
  (void)umask(mask);
  return mask;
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
// form a table of numbers (its first line no counts), separated by blanks
// or by commas (Octave's dlmwrite writes them to any name): said so, with
// the way to read it as one. Nothing for standard input, which cannot be
// read again, for a file that is not regular, nor for a single line.
std::string table_hint(std::FILE* file) {
  struct Kind {
    matrix_format format;
    const char* option;
    const char* separated;
  };
  constexpr Kind kKinds[] = {{matrix_format::kRows, "--from rows", ""},
                             {matrix_format::kCsv, "--from csv", " separated by commas"}};
  for (const Kind& kind : kKinds) {
    if (file == stdin || !short_first_line(file)) return "";
    read_matrix table;
    std::string ignored;
    const bool is_table = read_in_format(kind.format, file, &table, &ignored) && table.n > 1;
    detail::heap_release(table.matr);
    if (is_table)
      return " (a table of " + std::to_string(table.n) + "x" + std::to_string(table.m) + " numbers" +
             kind.separated + " without counts? try " + kind.option + ")";
  }
  return "";
}

// Reads the matrix of a file; false with the reason when there is none, or
// it is not square.
bool read_square(std::FILE* file, matrix_format format, read_matrix* read, std::string* reason,
                 element_texts* texts) {
  const bool whole = read_in_format(format, file, read, reason, texts);
  if (whole && read->n != read->m)
    *reason = "not square (" + std::to_string(read->n) + "x" + std::to_string(read->m) + ")";
  if (whole && read->n == read->m) return true;
  if (format == matrix_format::kZeva && std::ferror(file) == 0) *reason += table_hint(file);
  detail::heap_release(read->matr);
  *read = read_matrix{};
  return false;
}

// The numbers read: the doubles, and the texts where they are kept.
struct Input {
  read_matrix read;
  element_texts texts;
  Input() = default;
  Input(const Input&) = delete;
  Input& operator=(const Input&) = delete;
  ~Input() { detail::heap_release(read.matr); }
};

// Reads the file's square matrix, with its texts when `texts`; false with
// the reason when there is none.
bool read_input(const char* path, matrix_format from, bool texts, Input* input, std::string* reason) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  std::FILE* file = from_stdin ? stdin : open_to_read(path, reason);
  if (file == nullptr) return false;
  bool square = false;
  try {
    square = read_square(file, from, &input->read, reason, texts ? &input->texts : nullptr);
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory";
  }
  if (!from_stdin) (void)std::fclose(file);
  return square;
}

// Whether every number of the file read is exactly a double, as its text
// says: the file is read again for its texts, which only a warning needs;
// false where it cannot be (standard input, and anything but a regular
// file: a pipe would wait for a writer that has gone), or reads otherwise
// now.
bool every_number_a_double(const char* path, matrix_format from, const read_matrix& read) {
  struct stat status = {};
  if (std::strcmp(path, "-") == 0 || stat(path, &status) != 0 || !S_ISREG(status.st_mode)) return false;
  Input again;
  std::string ignored;
  if (!read_input(path, from, true, &again, &ignored) || again.read.n != read.n) return false;
  const std::vector<const char*> texts = again.texts.pointers();
  const std::size_t count = static_cast<std::size_t>(read.n) * static_cast<std::size_t>(read.n);
  detail::written_number number;
  for (std::size_t k = 0; k < count; ++k)
    if (std::bit_cast<std::uint64_t>(again.read.matr[k]) != std::bit_cast<std::uint64_t>(read.matr[k]) ||
        detail::read_written(texts[k], &number) != detail::written_kind::kNumber ||
        !detail::is_exactly(number, read.matr[k]))
      return false;
  return true;
}

// The texts of doubles that denote them exactly: hexadecimal fractions.
std::vector<std::string> exact_texts(const double* matr, std::size_t count) {
  std::vector<std::string> texts(count);
  for (std::size_t k = 0; k < count; ++k) {
    char hex[32];
    const double x = matr[k];
    const char* end = std::to_chars(hex, hex + sizeof hex, std::fabs(x), std::chars_format::hex).ptr;
    texts[k] = (std::signbit(x) ? "-0x" : "0x") + std::string(hex, static_cast<std::size_t>(end - hex));
  }
  return texts;
}

// An inverse: its elements' doubles, or their fractions.
struct Inverse {
  double* doubles = nullptr;
  char** fractions = nullptr;
  Inverse() = default;
  Inverse(const Inverse&) = delete;
  Inverse& operator=(const Inverse&) = delete;
  ~Inverse() {
    detail::heap_release(doubles);
    detail::heap_release(fractions);
  }
  bool made() const { return doubles != nullptr || fractions != nullptr; }
};

std::string written_reason(const detail::written_report& report) {
  switch (report.failure) {
    case detail::written_failure::kNotFinite:
      return detail::element_at(report.row, report.column) + " is not finite";
    case detail::written_failure::kNotANumber:
      return detail::element_at(report.row, report.column) + " is not a number";
    case detail::written_failure::kMemory:
      return "not enough memory";
    default:
      return "singular";
  }
}

// Inverts the matrix as the options ask; false with the reason.
bool invert(Input& input, const file_mode_options& options, Inverse* inverse, std::string* reason) {
  const int n = input.read.n;
  if (!options.as_written && !options.fractions) {
    detail::exact_inverse_report report;
    inverse->doubles = detail::exact_inverse_with_report(input.read.matr, n, n, &report);
    if (inverse->doubles == nullptr) *reason = failure_reason(report.failure);
    return inverse->doubles != nullptr;
  }
  std::vector<std::string> own;
  std::vector<const char*> texts;
  if (options.as_written) {
    texts = input.texts.pointers();
  } else {
    own = exact_texts(input.read.matr, static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
    for (const std::string& text : own) texts.push_back(text.c_str());
  }
  detail::written_report report;
  if (options.fractions)
    inverse->fractions = detail::written_fractions_with_report(texts.data(), n, n, &report);
  else
    inverse->doubles = detail::written_inverse_with_report(texts.data(), n, n, &report);
  if (!inverse->made()) *reason = written_reason(report);
  return inverse->made();
}

// Writes the inverse to `out`: 0, or the errno of the write that failed.
int write_inverse(const Inverse& inverse, int n, matrix_format format, int digits, std::FILE* out) {
  return inverse.fractions != nullptr ? write_texts_in_format(format, inverse.fractions, n, out)
                                      : write_in_format(format, inverse.doubles, n, digits, out);
}

// Writes the output `path`: a regular file (or a new one) whole through a
// new file beside it, which replaces it only once all is written and on
// the disk, so that a failure leaves what was there; through a symbolic
// link the file it names. Anything else (a terminal, a pipe, /dev/stdout)
// is written into as it stands. False with the reason.
bool write_file(const std::string& path, const std::function<int(std::FILE*)>& write, std::string* reason) {
  const auto failed = [&](int error) {
    *reason = "cannot write " + quote_name(path) + ": " + error_text(error);
    return false;
  };
  struct stat old = {};
  const bool exists = stat(path.c_str(), &old) == 0;
  if (exists && !S_ISREG(old.st_mode)) {
    std::FILE* file = std::fopen(path.c_str(), "w");
    if (file == nullptr) return failed(errno);
    int failure = write(file);
    if (std::fclose(file) != 0 && failure == 0) failure = errno;
    return failure == 0 || failed(failure);
  }
  std::string target = path;
  if (exists) {
    char* resolved = realpath(path.c_str(), nullptr);
    if (resolved == nullptr) return failed(errno);
    target = resolved;
    std::free(resolved);
  }
  const std::size_t slash = target.rfind('/');
  std::string temporary = target.substr(0, slash == std::string::npos ? 0 : slash + 1) + "." +
                          target.substr(slash == std::string::npos ? 0 : slash + 1) + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return failed(errno);
  // A new file gets the mode any file the program creates gets; an old
  // one keeps its own.
  const mode_t creation = 0666;
  (void)fchmod(fd, exists ? (old.st_mode & 07777) : (creation & ~current_umask()));
  std::FILE* file = fdopen(fd, "w");
  int failure = file == nullptr ? errno : write(file);
  if (file != nullptr) {
    if (failure == 0 && std::fflush(file) != 0) failure = errno;
    if (failure == 0 && fsync(fileno(file)) != 0) failure = errno;
    if (std::fclose(file) != 0 && failure == 0) failure = errno;
  } else {
    (void)close(fd);
  }
  if (failure == 0 && std::rename(temporary.c_str(), target.c_str()) != 0) failure = errno;
  if (failure == 0) return true;
  (void)unlink(temporary.c_str());
  return failed(failure);
}

// One file: true when its inverse was written; *write_failure the reason
// when writing it to standard output failed.
bool invert_file(const char* path, const file_mode_options& options, int* write_failure) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  const matrix_format from = options.from.value_or(from_stdin ? matrix_format::kZeva : format_of_path(path));
  const matrix_format to = options.to.value_or(from);
  const std::string prefix = "zeva: " + quote_name(path) + ": ";
  std::string reason;
  Input input;
  Inverse inverse;
  bool done = read_input(path, from, options.as_written, &input, &reason);
  const int n = input.read.n;
  if (done)
    with_progress(prefix, STDERR_FILENO, std::chrono::milliseconds(detail::kProgressDelayMilliseconds),
                  [&] { done = invert(input, options, &inverse, &reason); });
  const std::string target = options.output != nullptr       ? options.output
                             : options.output_dir != nullptr ? output_in_folder(options.output_dir, path)
                                                             : "";
  const auto write = [&](std::FILE* out) { return write_inverse(inverse, n, to, options.digits, out); };
  if (done && target.empty()) *write_failure = write(stdout);
  if (done && !target.empty()) done = write_file(target, write, &reason);
  if (!done) {
    (void)std::fprintf(stderr, "%s%s\n", prefix.c_str(), reason.c_str());
    return false;
  }
  const double* matr = input.read.matr;
  if (inverse.doubles != nullptr && beyond_range(inverse.doubles, n)) {
    warn_if_inaccurate(kBeyondRange, prefix.c_str(), inverse_kind::kExact);
    return true;
  }
  if (!detail::all_finite(matr, static_cast<std::size_t>(n) * static_cast<std::size_t>(n))) return true;
  const double condition =
      inverse.doubles != nullptr ? detail::condition_from(matr, inverse.doubles, n) : matrix_cond(matr, n, n);
  if (!(condition > detail::kTrustedCondition)) return true;
  const bool exact_input = options.as_written || every_number_a_double(path, from, input.read);
  warn_if_inaccurate(condition, prefix.c_str(),
                     options.as_written ? inverse_kind::kAsWritten
                     : exact_input      ? inverse_kind::kExactInput
                                        : inverse_kind::kExact);
  return true;
}

}  // namespace

std::string output_in_folder(const char* folder, const char* path) {
  const char* name = std::strrchr(path, '/');
  const std::size_t length = std::strlen(folder);
  const bool ends_with_slash = length > 0 && folder[length - 1] == '/';
  return std::string(folder) + (ends_with_slash ? "" : "/") + (name != nullptr ? name + 1 : path);
}

int invert_files(const std::vector<const char*>& files, const file_mode_options& options) {
  // The library's own messages are not the program's: each file's reason is
  // said in plain words instead.
  set_message_handler(discard, nullptr);
  bool all = true;
  const bool separated = options.output == nullptr && options.output_dir == nullptr;
  for (std::size_t k = 0; k < files.size(); ++k) {
    if (separated && k > 0) (void)std::fputs("\n", stdout);
    int write_failure = 0;
    all = invert_file(files[k], options, &write_failure) && all;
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
