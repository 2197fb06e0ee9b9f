#include "platform/detail/scan.h"

#include <locale.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <mutex>
#include <string>
#include <type_traits>

namespace zeva::detail {

scan_reader::scan_reader(std::FILE* stream, bool blocks)
    : stream(stream), blocks(blocks && stream != stdin && std::ftell(stream) >= 0) {}

scan_reader& stdin_reader() {
  static scan_reader reader(stdin);
  return reader;
}

namespace {

// The "C" locale, made once and never changed; null only where the system
// could not make it.
locale_t c_locale() {
  static const locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

}  // namespace

double c_strtod(const char* text, char** stop) {
  const locale_t c = c_locale();
  return c != nullptr ? strtod_l(text, stop, c) : std::strtod(text, stop);
}

namespace {

// A read of a reader's text: it looks ahead in the text as far as it must
// and then takes what it converted, leaving the rest for the next read (stdio
// promises to push back one character only, and a failed conversion may have
// looked at many: "-abc", "1e+x", "nan(abc"). A read holds the reader's lock
// throughout, as a stdio call holds its stream's.
class Source {
 public:
  explicit Source(scan_reader& reader) : reader_(reader), hold_(reader.lock) {
    if (reader_.stream == stdin) (void)std::fflush(stdout);
    point();
  }
  ~Source() { reader_.next = static_cast<std::size_t>(next_ - reader_.chars.data()); }
  Source(const Source&) = delete;
  Source& operator=(const Source&) = delete;

  // The character k places after the next unread one, or EOF.
  int peek(std::size_t k) {
    if (k < static_cast<std::size_t>(end_ - next_)) [[likely]]
      return static_cast<unsigned char>(next_[k]);
    return peek_further(k);
  }
  // How many characters from the k-th unread one on satisfy `is_kind`,
  // looking no further than the `limit`-th.
  template <typename Kind>
  std::size_t count(std::size_t k, Kind is_kind, std::size_t limit) {
    std::size_t at = k;
    for (;;) {
      while (at < limit && next_ + at < end_ && is_kind(static_cast<unsigned char>(next_[at]))) ++at;
      if (at >= limit || next_ + at < end_ || peek(at) == EOF || !is_kind(peek(at))) return at - k;
    }
  }
  // The unread text taken from the file so far; valid until the next peek.
  const char* text() const { return next_; }
  const char* text_end() const { return end_; }
  void take(std::size_t count) { next_ += count; }

 private:
  void point() {
    next_ = reader_.chars.data() + reader_.next;
    end_ = reader_.chars.data() + reader_.chars.size();
  }

  [[gnu::noinline]] int peek_further(std::size_t k) {
    while (k >= static_cast<std::size_t>(end_ - next_))
      if (!fill()) return EOF;
    return static_cast<unsigned char>(next_[k]);
  }

  bool fill() {
    std::string& chars = reader_.chars;
    reader_.next = static_cast<std::size_t>(next_ - chars.data());
    if (reader_.next == chars.size() || reader_.next > (1 << 16)) {
      chars.erase(0, reader_.next);
      reader_.next = 0;
    }
    bool more = false;
    if (reader_.lines != nullptr) {
      // The end of the lines is final, as a stream's end of file is: a read
      // that looks again at the end must not ask for another line.
      std::string line;
      more = !reader_.lines_ended && reader_.lines(reader_.lines_context, &line);
      reader_.lines_ended = !more;
      chars += line;
      point();
      return more;
    }
    // A read must never wait for text it does not need: standard input, pipes,
    // FIFOs and terminals are read a character at a time, which takes what
    // the system has and no more. Only files that can seek, regular files, are
    // read in blocks, by a reader that may leave text behind.
    if (!reader_.blocks) {
      const int c = std::getc(reader_.stream);
      more = c != EOF;
      if (more) chars.push_back(static_cast<char>(c));
    } else {
      const std::size_t had = chars.size();
      chars.resize(had + kReadBlock);
      const std::size_t got = std::fread(chars.data() + had, 1, kReadBlock, reader_.stream);
      chars.resize(had + got);
      more = got > 0;
    }
    point();
    return more;
  }

  scan_reader& reader_;
  std::lock_guard<std::mutex> hold_;
  const char* next_ = nullptr;  // the next unread character
  const char* end_ = nullptr;   // the end of the text taken from the file
};

bool is_space(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

// Skips white space; false at the end of the input.
bool skip_blanks(Source& in) {
  while (is_space(in.peek(0))) in.take(1);
  return in.peek(0) != EOF;
}

// Measures the number that starts at the next unread character: looks ahead
// as long as the text can still begin a number, and gives the length of its
// longest prefix that is a whole number (0 if none, or if the text reaches
// kNumberTextLimit characters: a read never keeps more than that).
class NumberText {
 public:
  explicit NumberText(Source& in) : in_(in) {}

  std::size_t integer() {
    sign();
    if (digits(is_digit) > 0) valid_ = at_;
    return bounded();
  }

  std::size_t floating() {
    measure_floating();
    return bounded();
  }

 private:
  // Nothing, for a text that ran into the limit.
  std::size_t bounded() const { return at_ < kNumberTextLimit ? valid_ : 0; }

  void measure_floating() {
    sign();
    if (lower(look()) == 'i') {
      word_after("inf", "inity");
    } else if (lower(look()) == 'n') {
      nan();
    } else if (look() == '0') {
      ++at_;
      valid_ = at_;
      // "0x" without a hexadecimal digit is the number 0 and an unread "x".
      if (lower(look()) == 'x') {
        ++at_;
        fraction(is_hex_digit, 'p');
      } else {
        fraction(is_digit, 'e', 1);
      }
    } else {
      fraction(is_digit, 'e');
    }
  }

  // Past the limit nothing continues a number.
  int look() { return at_ < kNumberTextLimit ? in_.peek(at_) : EOF; }
  void sign() {
    if (look() == '+' || look() == '-') ++at_;
  }
  template <typename Kind>
  std::size_t digits(Kind is_kind) {
    const std::size_t count = in_.count(at_, is_kind, kNumberTextLimit);
    at_ += count;
    return count;
  }
  // digits [. digits] [exponent]; `before` counts digits already taken. False
  // when the fraction has no digit at all.
  template <typename Kind>
  bool fraction(Kind is_kind, char exponent_letter, std::size_t before = 0) {
    std::size_t count = before + digits(is_kind);
    if (look() == '.') {
      ++at_;
      count += digits(is_kind);
    }
    if (count == 0) return false;
    valid_ = at_;
    if (lower(look()) == exponent_letter) {
      ++at_;
      if (look() == '+' || look() == '-') ++at_;
      if (digits(is_digit) > 0) valid_ = at_;
    }
    return true;
  }
  // Matches `word` and then, optionally, `rest`, without regard to case.
  void word_after(const char* word, const char* rest) {
    if (!match(word)) return;
    valid_ = at_;
    if (match(rest)) valid_ = at_;
  }
  bool match(const char* word) {
    for (; *word; ++word, ++at_)
      if (lower(look()) != *word) return false;
    return true;
  }
  void nan() {
    if (!match("nan")) return;
    valid_ = at_;
    if (look() == '(') {
      ++at_;
      while (is_letter(look()) || is_digit(look()) || look() == '_') ++at_;
      if (look() == ')') valid_ = ++at_;
    }
  }

  Source& in_;
  std::size_t at_ = 0;  // characters looked at
  std::size_t valid_ = 0;
};

// Measures a number with `measure`, converts its valid prefix [begin, end) with
// `convert` (false to refuse the value) and takes it; a refused or invalid
// number takes nothing.
template <typename Measure, typename Convert>
int scan_number(Source& in, Measure measure, Convert convert) {
  NumberText number(in);
  const std::size_t valid = measure(number);
  if (valid == 0 || !convert(in.text(), in.text() + valid)) return kScanNothing;
  in.take(valid);
  return kScanDone;
}

// A decimal number goes through from_chars, which rounds exactly as strtod
// and strtof do and is several times faster. strtod and strtof take the rest
// (hexadecimal, infinities, NaNs with their signs and payloads) and every
// number beyond the range, which they round to infinity, zero or a subnormal,
// in the "C" locale.
bool is_decimal(const char* first, const char* end) {
  if (first < end && *first == '-') ++first;
  if (first == end || !(is_digit(*first) || *first == '.')) return false;
  return !(first + 1 < end && first[0] == '0' && lower(first[1]) == 'x');
}

template <typename Real>
bool convert_real(const char* begin, const char* end, Real* value) {
  const char* digits = *begin == '+' ? begin + 1 : begin;  // from_chars takes no plus sign
  if (is_decimal(digits, end)) {
    const auto [stop, error] = std::from_chars(digits, end, *value);
    if (error == std::errc() && stop == end) return true;
  }
  const std::string terminated(begin, end);
  if constexpr (std::is_same_v<Real, float>) {
    const locale_t c = c_locale();
    *value =
        c != nullptr ? strtof_l(terminated.c_str(), nullptr, c) : std::strtof(terminated.c_str(), nullptr);
  } else {
    *value = c_strtod(terminated.c_str(), nullptr);
  }
  return true;
}

}  // namespace

template <typename Real>
const char* decimal_prefix(const char* begin, const char* end, Real* value) {
  if (!is_decimal(begin, end)) return nullptr;
  const auto [stop, error] = std::from_chars(begin, end, *value);
  return error == std::errc() && stop - begin < static_cast<std::ptrdiff_t>(kNumberTextLimit) ? stop
                                                                                              : nullptr;
}

template const char* decimal_prefix(const char* begin, const char* end, float* value);
template const char* decimal_prefix(const char* begin, const char* end, double* value);

namespace {

// The common case, read in one go: a decimal number whose end from_chars
// finds in the text already taken from the file. It must stop at least three
// characters before the end of that text, since an "e+" cut off there could
// still become an exponent.
template <typename Real>
bool scan_decimal(Source& in, Real* value) {
  Real parsed{};
  const char* stop = decimal_prefix(in.text(), in.text_end(), &parsed);
  if (stop == nullptr || in.text_end() - stop < 3) return false;
  *value = parsed;
  in.take(static_cast<std::size_t>(stop - in.text()));
  return true;
}

int read_word(scan_reader& reader, char* word, int width, int* length_read) {
  Source in(reader);
  if (!skip_blanks(in)) return kScanEnd;
  // A full word ends there: the character after it is not looked at, so that
  // a read of a pipe or a terminal does not wait for it.
  int length = 0;
  while (length < width) {
    const int c = in.peek(0);
    if (c == EOF || is_space(c)) break;
    word[length++] = static_cast<char>(c);
    in.take(1);
  }
  word[length] = '\0';
  if (length_read != nullptr) *length_read = length;
  return kScanDone;
}

int read_int(scan_reader& reader, int* value) {
  Source in(reader);
  if (!skip_blanks(in)) return kScanEnd;
  return scan_number(
      in, [](NumberText& t) { return t.integer(); },
      [value](const char* begin, const char* end) {
        // A number beyond the range of int converts nothing.
        const auto [stop, error] = std::from_chars(*begin == '+' ? begin + 1 : begin, end, *value);
        return error == std::errc() && stop == end;
      });
}

// The number that follows white space, if any, in the reader's text.
template <typename Real>
int take_real(Source& in, Real* value) {
  if (!skip_blanks(in)) return kScanEnd;
  if (scan_decimal(in, value)) return kScanDone;
  return scan_number(
      in, [](NumberText& t) { return t.floating(); },
      [value](const char* begin, const char* end) { return convert_real(begin, end, value); });
}

template <typename Real>
int read_real(scan_reader& reader, Real* value) {
  Source in(reader);
  return take_real(in, value);
}

int read_reals(scan_reader& reader, double* values, std::size_t count, bool whole, std::size_t* done) {
  Source in(reader);
  for (*done = 0; *done < count; ++*done) {
    errno = 0;
    double value = 0;
    const int taken = take_real(in, &value);
    if (taken != kScanDone) return taken;
    if (whole) {
      const int next = in.peek(0);
      if (next != EOF) in.take(1);
      if (next != EOF && !is_space(next)) return kScanNothing;
    }
    values[*done] = value;
  }
  return kScanDone;
}

int read_char(scan_reader& reader) {
  Source in(reader);
  const int c = in.peek(0);
  if (c != EOF) in.take(1);
  return c;
}

char* read_line(char* line, int len, scan_reader& reader) {
  Source in(reader);
  int length = 0;
  while (length < len - 1) {
    const int c = in.peek(0);
    if (c == EOF) break;
    in.take(1);
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (len > 0) line[length] = '\0';
  return length > 0 ? line : nullptr;
}

// Runs a read. The memory of the look-ahead is the one thing a read can
// fail to have (stdio has no such failure): a read without it sees the end of
// its input.
template <typename Read, typename Result>
Result guarded(Read read, Result at_end) noexcept {
  try {
    return read();
  } catch (...) {
    return at_end;
  }
}

}  // namespace

int scan_word(scan_reader& reader, char* word, int width, int* length) {
  return guarded([&] { return read_word(reader, word, width, length); }, int{kScanEnd});
}

int scan_int(scan_reader& reader, int* value) {
  return guarded([&] { return read_int(reader, value); }, int{kScanEnd});
}

template <typename Real>
int scan_real(scan_reader& reader, Real* value) {
  return guarded([&] { return read_real(reader, value); }, int{kScanEnd});
}

template int scan_real(scan_reader& reader, float* value);
template int scan_real(scan_reader& reader, double* value);

int scan_reals(scan_reader& reader, double* values, std::size_t count, bool whole, std::size_t* done) {
  *done = 0;
  return guarded([&] { return read_reals(reader, values, count, whole, done); }, int{kScanEnd});
}

namespace {
bool no_more_lines(void*, std::string*) { return false; }
}  // namespace

template <typename Real>
int scan_real_text(scan_reader& scratch, std::string_view text, Real* value) {
  if (text.empty() || is_space(static_cast<unsigned char>(text.front()))) return kScanNothing;
  // A decimal number that is the whole text, the common case, needs no
  // reader: a stream's read would take the same digits.
  const char* end = text.data() + text.size();
  Real decimal{};
  if (decimal_prefix(text.data(), end, &decimal) == end) {
    *value = decimal;
    return kScanDone;
  }
  return guarded(
      [&] {
        // The blanks after the text let the decimal fast path see that the
        // number ends there; no blank continues a number.
        scratch.chars.assign(text).append("   ");
        scratch.next = 0;
        scratch.lines = no_more_lines;
        scratch.lines_ended = true;
        Real read{};
        if (read_real(scratch, &read) != kScanDone || scratch.next != text.size()) return int{kScanNothing};
        *value = read;
        return int{kScanDone};
      },
      int{kScanNothing});
}

template int scan_real_text(scan_reader& scratch, std::string_view text, float* value);
template int scan_real_text(scan_reader& scratch, std::string_view text, double* value);

int scan_char(scan_reader& reader) {
  return guarded([&] { return read_char(reader); }, int{EOF});
}

char* scan_line(char* line, int len, scan_reader& reader) {
  return guarded([&] { return read_line(line, len, reader); }, static_cast<char*>(nullptr));
}

void scan_lines_from(scan_reader& reader, scan_line_source source, void* context) {
  const std::lock_guard<std::mutex> hold(reader.lock);
  reader.lines = source;
  reader.lines_context = context;
  reader.lines_ended = false;
}

void scan_forget(scan_reader& reader) {
  const std::lock_guard<std::mutex> hold(reader.lock);
  reader.chars.clear();
  reader.next = 0;
}

}  // namespace zeva::detail
