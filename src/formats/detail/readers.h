// What the readers of the matrix formats share: a file's characters with
// their line numbers, whole numbers with their reasons, and the reader of
// each format.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/formats.h"
#include "platform/detail/scan.h"
#include "platform/detail/tunables.h"

namespace zeva::detail {

// The characters of a file, read in blocks (the file mode reads every file
// to its end), and the number of the line the next one stands on.
class Chars {
 public:
  explicit Chars(std::FILE* file) : file_(file) {}
  Chars(const Chars&) = delete;
  Chars& operator=(const Chars&) = delete;

  int peek() { return at_ != end_ || fill() ? static_cast<unsigned char>(*at_) : EOF; }
  int get() {
    const int c = peek();
    if (c != EOF) ++at_;
    if (c == '\n') ++line_;
    return c;
  }
  // Takes `prefix` when the text that follows starts with it, and says
  // whether it did. Meant for the start of a file, where the first block
  // holds any short prefix whole.
  bool skip(std::string_view prefix) {
    const bool there = peek() != EOF && static_cast<std::size_t>(end_ - at_) >= prefix.size() &&
                       std::string_view(at_, prefix.size()) == prefix;
    if (there) at_ += prefix.size();
    return there;
  }
  // Hands `take` the characters up to the first for which `stop` holds, in
  // pieces (begin, count), and leaves that one unread; `stop` must hold for
  // a line end, so that the line stays the same. No more than `most`
  // characters are taken: a word or a field is bounded, so that no file
  // (/dev/zero, say) keeps a read going.
  template <typename Stop, typename Take>
  void take_until(Stop stop, Take take, std::size_t most) {
    while (most > 0 && peek() != EOF) {
      const char* from = at_;
      const char* last = end_ - from > static_cast<std::ptrdiff_t>(most) ? from + most : end_;
      while (at_ != last && !stop(static_cast<unsigned char>(*at_))) ++at_;
      take(from, static_cast<std::size_t>(at_ - from));
      most -= static_cast<std::size_t>(at_ - from);
      if (at_ != last) return;
    }
  }
  // Takes the decimal number that starts at the next character, and its
  // text into *text unless that is null, when the block read so far holds it
  // whole and the character after it, for which `ends` holds, too (`ends`
  // holds for no character of a number): that is the number a reader of the
  // text up to that character finds, and the common case. False, with
  // nothing taken, for any other text, which the caller reads the long way.
  template <typename Ends>
  bool take_decimal(Ends ends, double* value, std::string* text) {
    const char* const stop = decimal_prefix(at_, end_, value);
    if (stop == nullptr || stop == end_ || !ends(static_cast<unsigned char>(*stop))) return false;
    if (text != nullptr) text->assign(at_, stop);
    at_ = stop;
    return true;
  }
  // Takes the rest of the line, its line end included, up to kLineLimit
  // characters: what a longer line holds beyond is read as text, which no
  // format takes for a number.
  void skip_line() {
    std::size_t left = kLineLimit;
    for (int c = get(); c != '\n' && c != EOF && --left > 0; c = get()) {
    }
  }
  long long line() const { return line_; }
  std::FILE* file() const { return file_; }

 private:
  bool fill();

  std::FILE* file_;
  char block_[1 << 16] = {};
  const char* at_ = block_;
  const char* end_ = block_;
  long long line_ = 1;
};

// White space within a line.
inline bool is_blank_in_line(int c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Appends what fits of `chars` to a word or a field: up to one character
// beyond the longest text a number may have, so that a longer one stays no
// number. False when some characters were left out.
inline bool append_bounded(std::string* text, const char* chars, std::size_t count) {
  const std::size_t room = kNumberTextLimit + 1 - std::min(text->size(), kNumberTextLimit + 1);
  text->append(chars, std::min(count, room));
  return count <= room;
}

// A text in a reason: quoted, and cut where it would fill the line.
std::string quoted(std::string_view text);

// The reason an input that ended early gives: a read error in the system's
// words, or `missing`.
std::string ended(std::FILE* file, const std::string& missing);

// A whole number from `least` to `most` written in decimal digits, with an
// optional sign: false with the reason ("<what> '<text>' is not a number",
// "... is not a whole number", "... is below <least>", "... is too large")
// otherwise. A NUL character in the text makes it no number.
bool whole_number(std::string_view text, const std::string& what, long long least, long long most,
                  long long* value, std::string* reason);

// The most numbers a regular file can hold, as counts_fit_file counts them;
// -1 for any other file, whose size is not known.
long long most_numbers(std::FILE* file);

// Whether a regular file can hold `elements` numbers at all: each takes a
// character and a separator, so a file of S bytes holds at most S / 2 + 1.
// False with the reason, before anything is allocated for them; true for
// any other file, whose size is not known.
bool counts_fit_file(std::FILE* file, long long elements, std::string* reason);

// "the element at row i, column j".
std::string element_at(long long i, long long j);

// The readers of the formats, as read_in_format says.
bool read_zeva(std::FILE* file, read_matrix* read, std::string* reason, element_texts* texts);
bool read_table(matrix_format format, Chars& in, read_matrix* read, std::string* reason,
                element_texts* texts);
bool read_market(Chars& in, read_matrix* read, std::string* reason, element_texts* texts);

// The square matrix of the n * n values, row by row, in a block of the
// library's; false with the reason when memory is short.
bool square_matrix(const double* values, int n, read_matrix* read, std::string* reason);

}  // namespace zeva::detail
