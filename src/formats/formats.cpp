/*
 * Maps format names and file endings to formats, sends reading to the reader of the chosen format,
 * and writes square matrices back out. Both writers share one loop that takes a callback for
 * placing an element in a fixed buffer and another for the texts too long for it, so numbers and
 * ready-made texts get the same layout. The element texts live in one growing string addressed by
 * offsets. The helpers at the end refill the input block, word the failure reasons and check
 * counts against the file's size before memory is taken for them.
 */
#include "formats/formats.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstring>
#include <string>

#include <zeva/matrix/matrix.h>
#include "formats/detail/readers.h"
#include "platform/detail/quote.h"
#include "platform/detail/scan.h"

namespace zeva {
namespace {

struct Named {
  const char* name;
  const char* ending;  // the ending of a file's name that chooses it, if any
  matrix_format format;
};

// A null ending means that no file name chooses the format: rows is reached by its name alone,
// while zeva is also what format_of_path falls back to.
constexpr Named kFormats[] = {{"zeva", nullptr, matrix_format::kZeva},
                              {"csv", ".csv", matrix_format::kCsv},
                              {"tsv", ".tsv", matrix_format::kTsv},
                              {"rows", nullptr, matrix_format::kRows},
                              {"mtx", ".mtx", matrix_format::kMarket}};

// The text must be longer than the ending, so "a.csv" matches and a bare ".csv" does not.
bool ends_with_in_any_case(const char* text, const char* ending) {
  const std::size_t length = std::strlen(text);
  const std::size_t tail = std::strlen(ending);
  return length > tail && strcasecmp(text + length - tail, ending) == 0;
}

// How a format lays the elements out: in what order, and what follows each.
struct Layout {
  bool by_columns;    // column after column, as MatrixMarket arrays are
  char separator;     // between the elements of a line
  bool one_per_line;  // every element on a line of its own
};

// The default serves zeva and rows, which differ only in the header that write_elements adds. The
// separator given for kMarket is never written, as each of its elements ends its own line.
Layout layout_of(matrix_format format) {
  switch (format) {
    case matrix_format::kCsv:
      return {false, ',', false};
    case matrix_format::kTsv:
      return {false, '\t', false};
    case matrix_format::kMarket:
      return {true, ' ', true};
    default:
      return {false, ' ', false};
  }
}

}  // namespace

// The name must match exactly, case included; *format is left untouched when none does.
bool format_named(const char* name, matrix_format* format) {
  for (const Named& named : kFormats)
    if (std::strcmp(name, named.name) == 0) {
      *format = named.format;
      return true;
    }
  return false;
}

matrix_format format_of_path(const char* path) {
  for (const Named& named : kFormats)
    if (named.ending != nullptr && ends_with_in_any_case(path, named.ending)) return named.format;
  return matrix_format::kZeva;
}

void element_texts::add(std::string_view text) {
  at_.push_back(chars_.size());
  chars_.append(text);
  chars_ += '\0';
}

// Offset 0 is the "0" that chars_ is constructed with, so every element shares that one text until
// set gives it its own.
void element_texts::zeros(std::size_t count) { at_.assign(count, 0); }

// Requires k below the number of elements already made. The new text goes at the end of chars_ and
// only the offset moves, so a replaced text stays there unused. Negating edits the sign alone: "3"
// and "+3" become "-3", and "-3" becomes "3".
void element_texts::set(std::size_t k, std::string_view text, bool negated) {
  at_[k] = chars_.size();
  if (negated) {
    const bool signed_text = !text.empty() && (text[0] == '-' || text[0] == '+');
    if (!signed_text || text[0] == '+') chars_ += '-';
    if (signed_text) text.remove_prefix(1);
  }
  chars_.append(text);
  chars_ += '\0';
}

// Call this once all elements are in: a later add or set may reallocate chars_ and leave these
// pointers dangling, which is why offsets are stored instead.
std::vector<const char*> element_texts::pointers() const {
  std::vector<const char*> pointers;
  pointers.reserve(at_.size());
  for (const std::size_t at : at_) pointers.push_back(chars_.c_str() + at);
  return pointers;
}

bool read_in_format(matrix_format format, std::FILE* file, read_matrix* read, std::string* reason,
                    element_texts* texts) {
  // Handled before a Chars is made, since Chars takes its input in whole blocks, while this
  // format's reader must leave what follows the matrix on standard input for the next read.
  if (format == matrix_format::kZeva) return detail::read_zeva(file, read, reason, texts);
  detail::Chars in(file);
  const bool whole = format == matrix_format::kMarket ? detail::read_market(in, read, reason, texts)
                                                      : detail::read_table(format, in, read, reason, texts);
  // A text cut short by a read error may look damaged: the error is the reason.
  if (!whole && std::ferror(file) != 0) *reason = detail::ended(file, "");
  return whole;
}

namespace {

// Writes the n x n elements to `out` in `format`, each as put(i, j, at,
// room) writes it into the buffer at `at`, where `room` characters are
// free, giving its end, or null when it needs more room than that: then
// text(i, j) gives it whole, written past the buffer.
template <class Put, class Text>
int write_elements(matrix_format format, int n, std::FILE* out, const Put& put, const Text& text) {
  constexpr std::size_t kBuffer = detail::kWriteBuffer;
  constexpr std::size_t kLongestElement = 40;
  char buffer[kBuffer] = {};
  std::size_t used = 0;
  int failure = 0;
  // The first failure sticks and stops further writes. Clearing errno first keeps an old value
  // from being reported, and a short write that sets none counts as EIO. The stream is not flushed
  // here, so 0 means only that fwrite accepted everything.
  const auto emit = [&](const char* chars, std::size_t count) {
    if (count == 0) return;
    errno = 0;
    if (failure == 0 && std::fwrite(chars, 1, count, out) != count) failure = errno != 0 ? errno : EIO;
  };
  // The buffer is emptied even after a failed write, so that the loop can run on without passing
  // its end.
  const auto flush = [&] {
    emit(buffer, used);
    used = 0;
  };
  if (format == matrix_format::kZeva)
    used = static_cast<std::size_t>(std::snprintf(buffer, sizeof buffer, "%d %d\n", n, n));
  if (format == matrix_format::kMarket)
    used = static_cast<std::size_t>(
        std::snprintf(buffer, sizeof buffer, "%%%%MatrixMarket matrix array real general\n%d %d\n", n, n));
  const Layout layout = layout_of(format);
  // The outer index is the line, or the column for MatrixMarket: the rows 1 2 and 3 4 come out
  // there as 1, 3, 2, 4.
  for (int outer = 0; outer < n; ++outer)
    for (int inner = 0; inner < n; ++inner) {
      // At least 42 characters are free after this, and put is offered all but one, which is held
      // for the separator. A double's text takes at most 24 at 17 digits, so it fits.
      if (kBuffer - used < kLongestElement + 2) flush();
      const std::size_t i = static_cast<std::size_t>(layout.by_columns ? inner : outer);
      const std::size_t j = static_cast<std::size_t>(layout.by_columns ? outer : inner);
      char* const end = put(i, j, buffer + used, kBuffer - used - 1);
      if (end != nullptr) {
        used = static_cast<std::size_t>(end - buffer);
      } else {
        // What is buffered must go out first to keep the elements in order; the separator then
        // starts the empty buffer.
        flush();
        const std::string_view whole = text(i, j);
        emit(whole.data(), whole.size());
      }
      buffer[used++] = layout.one_per_line || inner + 1 == n ? '\n' : layout.separator;
    }
  flush();
  return failure;
}

}  // namespace

int write_in_format(matrix_format format, const double* matr, int n, int digits, std::FILE* out) {
  const auto put = [&](std::size_t i, std::size_t j, char* at, std::size_t room) {
    const double x = matr[i * static_cast<std::size_t>(n) + j];
    // to_chars writes as the "C" locale does, whatever the program's; the
    // longest text of a double fits the room there always is.
    return digits == 0 ? std::to_chars(at, at + room, x).ptr
                       : std::to_chars(at, at + room, x, std::chars_format::general, digits).ptr;
  };
  // The put above never returns null, so this text callback is there only to complete the call.
  return write_elements(format, n, out, put, [](std::size_t, std::size_t) { return std::string_view(); });
}

int write_texts_in_format(matrix_format format, const char* const* texts, int n, std::FILE* out) {
  const auto text = [&](std::size_t i, std::size_t j) {
    return std::string_view(texts[i * static_cast<std::size_t>(n) + j]);
  };
  // A text of exactly `room` characters still fits, because the separator's place is already left
  // out of room.
  const auto put = [&](std::size_t i, std::size_t j, char* at, std::size_t room) -> char* {
    const std::string_view whole = text(i, j);
    return whole.size() <= room ? std::copy(whole.begin(), whole.end(), at) : nullptr;
  };
  return write_elements(format, n, out, put, text);
}

namespace detail {

// False at the end of the file and on a read error alike, with the block left empty; ferror tells
// the two apart.
bool Chars::fill() {
  const std::size_t got = std::fread(block_, 1, sizeof block_, file_);
  at_ = block_;
  end_ = block_ + got;
  return got > 0;
}

std::string quoted(std::string_view text) {
  // At most kShown characters shown between the quotes, an escape counted
  // as the four it takes.
  constexpr std::size_t kShown = 40;
  // The limit of 42 allows for the two quotes. Forty characters that each take a four-character
  // escape are cut to ten, as 10·4 + 2 = 42. The dots go inside the closing quote and are not
  // counted.
  std::size_t kept = std::min(text.size(), kShown);
  std::string shown = quote_text(text.substr(0, kept));
  while (shown.size() > kShown + 2) shown = quote_text(text.substr(0, --kept));
  if (kept < text.size()) shown.insert(shown.size() - 1, "...");
  return shown;
}

// Relies on errno still being that of the failed read, so callers clear it before reading and call
// this straight afterwards.
std::string ended(std::FILE* file, const std::string& missing) {
  if (std::ferror(file) == 0) return missing;
  return std::string("cannot be read: ") + error_text(errno != 0 ? errno : EIO);
}

bool whole_number(std::string_view text, const std::string& what, long long least, long long most,
                  long long* value, std::string* reason) {
  const std::string said = what + " " + quoted(text);
  // The sign is taken off here because from_chars accepts no '+', and so that the digits can be
  // tested alone.
  const std::string_view digits = text.substr(!text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0);
  const bool whole = !digits.empty() && digits.find_first_not_of("0123456789") == std::string_view::npos;
  if (!whole) {
    // A NUL character ends the string strtod sees, but not the text.
    const std::string terminated(text);
    // The parse serves only to word the reason: "2.5" is not a whole number, "abc" is not a
    // number.
    char* stop = nullptr;
    (void)detail::c_strtod(terminated.c_str(), &stop);
    const bool number = !terminated.empty() && stop == terminated.c_str() + terminated.size();
    *reason = said + (number ? " is not a whole number" : " is not a number");
    return false;
  }
  // Expects a least of 0 or 1, as only negatives and zero are tested. Judging by the digits before
  // converting them gives a negative of any length the reason "below", not "too large"; "-0"
  // counts as zero.
  const bool negative = text[0] == '-';
  const bool zero = digits.find_first_not_of('0') == std::string_view::npos;
  if ((negative && !zero) || (least > 0 && zero)) {
    *reason = said + " is below " + std::to_string(least);
    return false;
  }
  // The error is tested before *value, which from_chars leaves unset when the digits overflow a
  // long long. With most at INT_MAX, 2147483648 converts but is refused.
  const auto [stop, error] = std::from_chars(digits.data(), digits.data() + digits.size(), *value);
  if (error != std::errc() || stop != digits.data() + digits.size() || *value > most) {
    *reason = said + " is too large";
    return false;
  }
  return true;
}

// An upper bound on how many numbers the file can hold: each takes a character and a separator,
// except that the last needs no separator, so the 3 bytes of "1 2" give 3 / 2 + 1 = 2. It is -1
// where the size says nothing, as for a pipe.
long long most_numbers(std::FILE* file) {
  struct stat status = {};
  if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode)) return -1;
  return status.st_size / 2 + 1;
}

// Meant to run before the matrix is allocated, so that a short file with huge counts is refused
// without asking for the memory. An unknown size passes.
bool counts_fit_file(std::FILE* file, long long elements, std::string* reason) {
  const long long most = most_numbers(file);
  if (most < 0 || elements <= most) return true;
  struct stat status = {};
  (void)fstat(fileno(file), &status);
  *reason = "the counts ask for " + std::to_string(elements) + " elements, more than its " +
            std::to_string(status.st_size) + " bytes can hold";
  return false;
}

std::string element_at(long long i, long long j) {
  return "the element at row " + std::to_string(i) + ", column " + std::to_string(j);
}

// Copies values into a new block that *read then owns. The counts are set only once the allocation
// has succeeded.
bool square_matrix(const double* values, int n, read_matrix* read, std::string* reason) {
  read->matr = create_matrix(n, n);
  if (read->matr == nullptr) {
    *reason = "not enough memory";
    return false;
  }
  std::memcpy(read->matr, values, sizeof(double) * static_cast<std::size_t>(n) * static_cast<std::size_t>(n));
  read->n = n;
  read->m = n;
  return true;
}

}  // namespace detail
}  // namespace zeva
