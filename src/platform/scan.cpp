#include "platform/scan.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <vector>

namespace zeva {
namespace {

// stdio promises to push back one character only; a failed conversion may
// have looked at many ("-abc", "1e+x", "nan(abc"). The text looked at and not
// taken is kept here per stream, the next character to read at the back.
struct Unread {
  std::FILE* stream;
  std::string chars;
};
std::vector<Unread> unread_table;

std::string& unread_of(std::FILE* stream) {
  for (Unread& entry : unread_table)
    if (entry.stream == stream) return entry.chars;
  unread_table.push_back({stream, {}});
  return unread_table.back().chars;
}

// One stream as a read sees it: the kept text first, then the file.
class Source {
 public:
  explicit Source(std::FILE* stream) : stream_(stream), unread_(unread_of(stream)) {
    if (stream == stdin) std::fflush(stdout);
  }
  int get() {
    if (unread_.empty()) return getc_unlocked(stream_);
    const unsigned char c = static_cast<unsigned char>(unread_.back());
    unread_.pop_back();
    return c;
  }
  void unget(int c) {
    if (c != EOF) unread_.push_back(static_cast<char>(c));
  }
  // Puts back text[from..] and then the look-ahead character c, so that the
  // next read starts at text[from].
  void unget(const std::string& text, std::size_t from, int c) {
    unget(c);
    for (std::size_t k = text.size(); k > from; --k) unread_.push_back(text[k - 1]);
  }

 private:
  std::FILE* stream_;
  std::string& unread_;
};

bool is_blank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
bool is_digit(int c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(int c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_letter(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
int lower(int c) { return (c >= 'A' && c <= 'Z') ? c - 'A' + 'a' : c; }

int first_non_blank(Source& in) {
  int c = in.get();
  while (is_blank(c)) c = in.get();
  return c;
}

// Reads the longest text that can still begin a number into `text`, starting
// with the character c, and returns the length of its longest prefix that is a
// whole number (0 if none). c is left holding the character that stopped it.
class NumberText {
 public:
  NumberText(Source& in, int c, std::string& text) : in_(in), c_(c), text_(text) { text_.clear(); }
  int look() const { return c_; }

  std::size_t integer() {
    take_sign();
    if (digits(is_digit) > 0) valid_ = text_.size();
    return valid_;
  }

  std::size_t floating() {
    take_sign();
    if (lower(c_) == 'i') return word_after("inf", "inity");
    if (lower(c_) == 'n') return nan();
    if (c_ == '0') {
      take();
      valid_ = text_.size();
      if (lower(c_) == 'x') {
        take();
        // "0x" without a hexadecimal digit is the number 0 and an unread "x".
        fraction(is_hex_digit, 'p');
        return valid_;
      }
      fraction(is_digit, 'e', 1);
      return valid_;
    }
    fraction(is_digit, 'e');
    return valid_;
  }

 private:
  void take() {
    text_.push_back(static_cast<char>(c_));
    c_ = in_.get();
  }
  void take_sign() {
    if (c_ == '+' || c_ == '-') take();
  }
  int digits(bool (*is_kind)(int)) {
    int count = 0;
    while (is_kind(c_)) {
      take();
      ++count;
    }
    return count;
  }
  // digits [. digits] [exponent]; `before` counts digits already taken. False
  // when the fraction has no digit at all.
  bool fraction(bool (*is_kind)(int), char exponent_letter, int before = 0) {
    int count = before + digits(is_kind);
    if (c_ == '.') {
      take();
      count += digits(is_kind);
    }
    if (count == 0) return false;
    valid_ = text_.size();
    if (lower(c_) == exponent_letter) {
      take();
      if (c_ == '+' || c_ == '-') take();
      if (digits(is_digit) > 0) valid_ = text_.size();
    }
    return true;
  }
  // Matches `word` and then, optionally, `rest`, without regard to case.
  std::size_t word_after(const char* word, const char* rest) {
    if (!match(word)) return valid_;
    valid_ = text_.size();
    if (match(rest)) valid_ = text_.size();
    return valid_;
  }
  bool match(const char* word) {
    for (; *word; ++word) {
      if (lower(c_) != *word) return false;
      take();
    }
    return true;
  }
  std::size_t nan() {
    if (!match("nan")) return valid_;
    valid_ = text_.size();
    if (c_ == '(') {
      take();
      while (is_letter(c_) || is_digit(c_) || c_ == '_') take();
      if (c_ == ')') {
        take();
        valid_ = text_.size();
      }
    }
    return valid_;
  }

  Source& in_;
  int c_;
  std::string& text_;
  std::size_t valid_ = 0;
};

// Reads a number with `measure`, converts its valid prefix with `convert` and
// puts back the rest. `convert` returns false to refuse the value.
template <typename Measure, typename Convert>
int scan_number(std::FILE* stream, Measure measure, Convert convert) {
  static std::string text;
  Source in(stream);
  const int c = first_non_blank(in);
  if (c == EOF) return scan_end;
  NumberText number(in, c, text);
  std::size_t valid = measure(number);
  if (valid > 0) {
    const std::string taken = text.substr(0, valid);
    if (!convert(taken.c_str())) valid = 0;
  }
  in.unget(text, valid, number.look());
  return valid > 0 ? scan_done : scan_nothing;
}

}  // namespace

int scan_word(std::FILE* stream, char* word, int width) {
  Source in(stream);
  int c = first_non_blank(in);
  if (c == EOF) return scan_end;
  int length = 0;
  while (length < width && c != EOF && !is_blank(c)) {
    word[length++] = static_cast<char>(c);
    c = in.get();
  }
  in.unget(c);
  word[length] = '\0';
  return scan_done;
}

int scan_int(std::FILE* stream, int* value) {
  return scan_number(
      stream, [](NumberText& t) { return t.integer(); },
      [value](const char* text) {
        errno = 0;
        const long long v = std::strtoll(text, nullptr, 10);
        if (errno == ERANGE || v < INT_MIN || v > INT_MAX) return false;
        *value = static_cast<int>(v);
        return true;
      });
}

int scan_float(std::FILE* stream, float* value) {
  return scan_number(
      stream, [](NumberText& t) { return t.floating(); },
      [value](const char* text) {
        *value = std::strtof(text, nullptr);
        return true;
      });
}

int scan_double(std::FILE* stream, double* value) {
  return scan_number(
      stream, [](NumberText& t) { return t.floating(); },
      [value](const char* text) {
        *value = std::strtod(text, nullptr);
        return true;
      });
}

int scan_char(std::FILE* stream) {
  Source in(stream);
  return in.get();
}

char* scan_line(char* line, int len, std::FILE* stream) {
  Source in(stream);
  int length = 0;
  while (length < len - 1) {
    const int c = in.get();
    if (c == EOF) break;
    line[length++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  if (len > 0) line[length] = '\0';
  return length > 0 ? line : nullptr;
}

void scan_forget(std::FILE* stream) {
  for (auto entry = unread_table.begin(); entry != unread_table.end(); ++entry)
    if (entry->stream == stream) {
      unread_table.erase(entry);
      return;
    }
}

}  // namespace zeva
