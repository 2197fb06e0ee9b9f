#include "session/file_mode.h"

#include <sys/stat.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <zeva/matrix/matrix.h>
#include <zeva/messages.h>
#include "elimination/detail/inverse.h"
#include "platform/detail/scan.h"
#include "session/session.h"
#include "session/warning.h"

namespace zeva {
namespace {

void discard(const char*, void*) {}

// The matrix of a file, as far as it was read.
struct Read {
  double* matr = nullptr;
  int n = 0;
  int m = 0;
};

// A text in a reason: quoted, and cut where it would fill the line.
std::string quoted(const std::string& text) {
  constexpr std::size_t kShown = 40;
  return "'" + (text.size() > kShown ? text.substr(0, kShown) + "..." : text) + "'";
}

// Whether the character after a number ends its text: white space or the
// end of the input. A number's text runs to its separator, so that 4,5 or
// 1e5x is no number at all rather than the 4 or the 1e5 in front.
bool ends_here(detail::scan_reader& reader) {
  const int next = detail::scan_char(reader);
  return next == EOF || std::isspace(next) != 0;
}

// The reason an input that ended early gives: a read error in the system's
// words, or `missing`.
std::string ended(std::FILE* file, const std::string& missing) {
  if (std::ferror(file) == 0) return missing;
  return std::string("cannot be read: ") + std::strerror(errno != 0 ? errno : EIO);
}

// A count, read as the word it is: false with the reason when it is missing
// or not a whole number from 1 to the largest int.
bool read_count(detail::scan_reader& reader, std::FILE* file, const char* name, int* count,
                std::string* reason) {
  char word[detail::kNumberTextLimit + 1];
  int length = 0;
  errno = 0;
  if (detail::scan_word(reader, word, static_cast<int>(detail::kNumberTextLimit), &length) ==
      detail::kScanEnd) {
    *reason = ended(file, std::string("the ") + name + " is missing");
    return false;
  }
  const std::string text = word;
  const char* digits = word + (word[0] == '+' || word[0] == '-' ? 1 : 0);
  // A NUL character ends the string but not the word: no number holds one.
  const bool holds_nul = std::strlen(word) != static_cast<std::size_t>(length);
  const bool whole =
      !holds_nul && *digits != '\0' && std::strspn(digits, "0123456789") == std::strlen(digits);
  const std::string what = std::string("the ") + name + " " + quoted(text);
  if (!whole) {
    char* stop = nullptr;
    (void)std::strtod(word, &stop);
    const bool number = !holds_nul && stop != word && *stop == '\0';
    *reason = what + (number ? " is not a whole number" : " is not a number");
    return false;
  }
  if (word[0] == '-' || std::strspn(digits, "0") == std::strlen(digits)) {
    *reason = what + " is below 1";
    return false;
  }
  const auto [stop, error] = std::from_chars(digits, digits + std::strlen(digits), *count);
  if (error != std::errc() || stop != digits + std::strlen(digits)) {
    *reason = what + " is too large";
    return false;
  }
  return true;
}

// Reads the counts and every element; false with the reason in plain words
// when one of them is missing or wrong, or memory is short.
bool read_matrix(detail::scan_reader& reader, std::FILE* file, Read* read, std::string* reason) {
  if (!read_count(reader, file, "row count", &read->n, reason) ||
      !read_count(reader, file, "column count", &read->m, reason))
    return false;
  read->matr = create_matrix(read->n, read->m);
  if (read->matr == nullptr) {
    *reason = "not enough memory";
    return false;
  }
  for (int i = 1; i <= read->n; ++i)
    for (int j = 1; j <= read->m; ++j) {
      double value = 0;
      errno = 0;
      const int scanned = detail::scan_real<double>(reader, &value);
      const std::string element = "the element at row " + std::to_string(i) + ", column " + std::to_string(j);
      if (scanned == detail::kScanEnd) {
        *reason = ended(file, element + " is missing");
        return false;
      }
      if (scanned != detail::kScanDone || !ends_here(reader)) {
        *reason = element + " is not a number";
        return false;
      }
      set_matr(read->matr, read->n, read->m, i, j, value);
    }
  return true;
}

// The inverse in the matrix file format, through a buffer of its own: the
// text of a large inverse is never held whole. 0, or the reason of the
// first write that failed, after which nothing more is written.
int write_inverse(const double* inverse, int n, int digits) {
  constexpr std::size_t kBuffer = 1 << 16;
  constexpr std::size_t kLongestElement = 40;
  char text[kBuffer] = {};
  std::size_t used = 0;
  int failure = 0;
  const auto flush = [&] {
    errno = 0;
    if (failure == 0 && std::fwrite(text, 1, used, stdout) != used) failure = errno != 0 ? errno : EIO;
    used = 0;
  };
  used = static_cast<std::size_t>(std::snprintf(text, sizeof text, "%d %d\n", n, n));
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (kBuffer - used < kLongestElement + 2) flush();
      const double x = inverse[static_cast<std::size_t>(i) * n + j];
      char* at = text + used;
      const int length = digits == 0 ? static_cast<int>(std::to_chars(at, at + kLongestElement, x).ptr - at)
                                     : std::snprintf(at, kLongestElement, "%.*g", digits, x);
      used += static_cast<std::size_t>(length);
      text[used++] = j + 1 < n ? ' ' : '\n';
    }
  flush();
  return failure;
}

// Why there is no inverse, in plain words.
std::string failure_reason(detail::inverse_failure failure) {
  switch (failure) {
    case detail::inverse_failure::kMemory:
      return "not enough memory";
    case detail::inverse_failure::kDivision:
      return "cannot be inverted: the elimination divides by 0";
    default:
      return "singular";
  }
}

// Opens a file to read, or says why not.
std::FILE* open_to_read(const char* path, std::string* reason) {
  std::FILE* file = std::fopen(path, "r");
  if (file == nullptr) {
    *reason = std::string("cannot be opened: ") + std::strerror(errno);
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

// One file: true when its inverse was written; *write_failure the reason
// when writing it failed.
bool invert_file(const char* path, int digits, int* write_failure) {
  const bool from_stdin = std::strcmp(path, "-") == 0;
  std::string reason;
  std::FILE* file = from_stdin ? stdin : open_to_read(path, &reason);
  if (file == nullptr) {
    (void)std::fprintf(stderr, "zeva: %s: %s\n", path, reason.c_str());
    return false;
  }
  Read read;
  bool read_whole = false;
  {
    detail::scan_reader own(file);
    read_whole = read_matrix(from_stdin ? detail::stdin_reader() : own, file, &read, &reason);
  }
  if (!from_stdin) (void)std::fclose(file);
  double* inverse = nullptr;
  detail::inverse_outcome outcome;
  if (read_whole && read.n != read.m) {
    reason = "not square (" + std::to_string(read.n) + "x" + std::to_string(read.m) + ")";
  } else if (read_whole) {
    inverse = detail::inverse_with_outcome(read.matr, read.n, read.m, &outcome);
    if (inverse == nullptr) reason = failure_reason(outcome.failure);
  }
  if (inverse != nullptr) {
    *write_failure = write_inverse(inverse, read.n, digits);
    warn_if_inaccurate(outcome.condition, ("zeva: " + std::string(path) + ": ").c_str());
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
    int write_failure = 0;
    all = invert_file(path, digits, &write_failure) && all;
    if (write_failure != 0) {
      (void)std::fprintf(stderr, "zeva: write error: %s\n", std::strerror(write_failure));
      return 1;
    }
    if (!output_written()) return 1;
  }
  set_message_handler(nullptr, nullptr);
  return all ? 0 : 1;
}

}  // namespace zeva
