// Tables of numbers, a row to a line: CSV and TSV as spreadsheets write them
// (RFC 4180: a field may be quoted, and then hold separators, line ends and
// doubled quotes), and rows of numbers separated by white space, as
// numpy.savetxt and Octave's save -ascii write them.

#include <algorithm>
#include <climits>
#include <new>
#include <string>
#include <vector>

#include "formats/detail/readers.h"
#include "platform/detail/heap.h"
#include "platform/detail/scan.h"

namespace zeva::detail {
namespace {

constexpr int kWhiteSpace = -2;  // a separator that is any run of blanks

struct Dialect {
  int separator;      // ',', '\t' or kWhiteSpace
  bool header;        // a first line with no number in any field is skipped
  bool comment_tail;  // a '#' anywhere, not only at a line's start, ends the line
  const char* item;   // what a row is made of, in reasons
};

Dialect dialect_of(matrix_format format) {
  if (format == matrix_format::kCsv) return {',', true, false, "field"};
  if (format == matrix_format::kTsv) return {'\t', true, false, "field"};
  return {kWhiteSpace, false, true, "number"};
}

// A field's text, kept up to the longest text a number may have: a longer
// one is no number, whatever it holds.
struct Field {
  std::string text;
  bool cut = false;
  bool read = false;  // its number is `value`, read with its text
  double value = 0;

  void clear() {
    text.clear();
    cut = false;
    read = false;
  }
  void add(const char* chars, std::size_t count) { cut = !append_bounded(&text, chars, count) || cut; }
  void add(int c) {
    const char one = static_cast<char>(c);
    add(&one, 1);
  }
};

// The rows of a table, read one after another: the first one kept whole,
// the others as far as the matrix can be square (a longer one is counted,
// not kept).
class Table {
 public:
  Table(Chars& in, matrix_format format, element_texts* texts)
      : in_(in), d_(dialect_of(format)), texts_(texts) {}

  // False with the reason where the text is no table of numbers.
  bool read(std::string* reason) {
    in_.skip("\xEF\xBB\xBF");  // the byte order mark some spreadsheets write first
    bool first = true;
    for (;;) {
      skip_blanks();
      const int c = in_.peek();
      if (c == EOF) return true;
      if (c == '\n' || c == '#') {
        in_.skip_line();
        continue;
      }
      if (!read_row(first && d_.header, reason)) return false;
      first = false;
    }
  }

  // The square matrix of the numbers read, when the table is one; false
  // with the reason when memory is short.
  bool square_matrix(read_matrix* read, std::string* reason) {
    if (!square_) return detail::square_matrix(values_.data(), read->n, read, reason);
    read->matr = square_.release();
    return true;
  }

  long long rows = 0;
  long long columns = 0;  // the first row's

 private:
  bool is_blank_here(int c) const { return is_blank_in_line(c) && c != d_.separator; }
  void skip_blanks() {
    while (is_blank_here(in_.peek())) in_.get();
  }
  std::string counted(long long count) const {
    return std::to_string(count) + " " + d_.item + (count == 1 ? "" : "s");
  }
  bool ends_field(int c) const {
    return c == EOF || c == '\n' || c == d_.separator ||
           (d_.separator == kWhiteSpace && is_blank_in_line(c)) || (d_.comment_tail && c == '#');
  }

  // Reads one field and what ends it (a separator or its line's end);
  // *more says whether another field of the same row follows. False with
  // the reason for a quote never closed, or with text after it. A field
  // longer than a number may be is read no further than that, and cut.
  bool read_field(bool* more, std::string* reason) {
    field_.clear();
    skip_blanks();
    if (d_.separator != kWhiteSpace && in_.peek() == '"') {
      if (!read_quoted(reason)) return false;
      if (field_.cut) return true;
    } else {
      const auto ends = [this](int c) { return ends_field(c); };
      // The texts of numbers read so are kept only where they are asked for.
      field_.read = in_.take_decimal(ends, &field_.value, texts_ != nullptr ? &field_.text : nullptr);
      if (!field_.read) {
        in_.take_until(
            ends, [this](const char* chars, std::size_t count) { field_.add(chars, count); },
            kNumberTextLimit + 1);
        while (!field_.text.empty() && is_blank_in_line(field_.text.back())) field_.text.pop_back();
      }
    }
    if (d_.separator == kWhiteSpace) skip_blanks();
    const int end = in_.peek();
    *more = !(end == EOF || end == '\n' || (d_.comment_tail && end == '#'));
    if (d_.comment_tail && end == '#') in_.skip_line();
    if (end == '\n' || end == d_.separator) in_.get();
    return true;
  }

  // Reads the quoted field that starts at the next character, up to the
  // white space after its closing quote. False with the reason for a quote
  // never closed, or with text after it.
  [[gnu::noinline]] bool read_quoted(std::string* reason) {
    const long long line = in_.line();
    in_.get();
    for (int c = in_.get(); c != '"' || in_.peek() == '"'; c = in_.get()) {
      if (c == EOF) {
        *reason = "the quoted field that starts on line " + std::to_string(line) + " has no closing quote";
        return false;
      }
      if (c == '"') in_.get();  // a doubled quote stands for one
      field_.add(c);
      if (field_.cut) return true;
    }
    skip_blanks();
    if (ends_field(in_.peek())) return true;
    *reason = "line " + std::to_string(in_.line()) + " has text after the closing quote of a field";
    return false;
  }

  // Reads the row whose first character is the next one. False with the
  // reason when a field is no number (but in a header), when the row's
  // length is not the first row's, or when there are too many.
  bool read_row(bool may_be_header, std::string* reason) {
    const long long line = in_.line();
    const long long row = rows + 1;
    std::string no_number;  // why the first field that is no number is none
    long long fields = 0;
    long long numbers = 0;
    for (bool more = true; more;) {
      if (!read_field(&more, reason)) return false;
      ++fields;
      // Longer than any number, and so no header either: a program may
      // write a number out to thousands of digits.
      if (field_.cut || field_.text.size() >= kNumberTextLimit) {
        *reason = element_at(row, fields) + " (line " + std::to_string(line) + ") is longer than " +
                  std::to_string(kNumberTextLimit - 1) + " characters";
        return false;
      }
      double value = field_.value;
      if (field_.read || scan_real_text(scratch_, field_.text, &value) == kScanDone) {
        ++numbers;
        if (row == 1 || (row <= columns && fields <= columns)) {
          keep(value);
          if (texts_ != nullptr) texts_->add(field_.text);
        }
      } else if (no_number.empty()) {
        no_number = element_at(row, fields) + " (line " + std::to_string(line) + ") " +
                    (field_.text.empty() ? "is empty" : "is not a number: " + quoted(field_.text));
        if (!may_be_header) break;
      }
    }
    if (may_be_header && numbers == 0) return true;
    if (!no_number.empty()) {
      *reason = no_number;
      return false;
    }
    if (row == 1) columns = fields;
    if (fields != columns) {
      *reason = "row " + std::to_string(row) + " (line " + std::to_string(line) + ") has " + counted(fields) +
                ", row 1 has " + counted(columns);
      return false;
    }
    if (fields > INT_MAX || row > INT_MAX) {
      *reason = "more than " + std::to_string(INT_MAX) + (row > INT_MAX ? " rows" : " columns");
      return false;
    }
    if (row == 1 && !keep_square()) {
      *reason = "not enough memory";
      return false;
    }
    rows = row;
    return true;
  }

  // The numbers kept, in the order of the rows: the first row's in values_,
  // and the others after them. Once the first row's length is known, they
  // go into a block for the square matrix it asks for, where the file is a
  // regular one that can hold that many numbers, so that a large matrix is
  // not copied; else on into values_, as they come.
  void keep(double value) {
    if (square_)
      square_[kept_++] = value;
    else
      values_.push_back(value);
  }
  // False when the block's memory cannot be had.
  bool keep_square() {
    const long long count = columns * columns;
    const long long most = most_numbers(in_.file());
    if (most < 0 || count > most) return true;
    square_ = heap_array<double>(count);
    if (!square_) return false;
    std::copy(values_.begin(), values_.end(), square_.get());
    kept_ = values_.size();
    values_ = {};
    return true;
  }

  Chars& in_;
  const Dialect d_;
  element_texts* texts_;
  scan_reader scratch_{nullptr, false};
  Field field_;
  std::vector<double> values_;
  heap_array<double> square_;
  std::size_t kept_ = 0;  // in square_
};

}  // namespace

bool read_table(matrix_format format, Chars& in, read_matrix* read, std::string* reason,
                element_texts* texts) {
  Table table(in, format, texts);
  try {
    if (!table.read(reason)) return false;
  } catch (const std::bad_alloc&) {
    *reason = "not enough memory";
    return false;
  }
  if (std::ferror(in.file()) != 0 || table.rows == 0) {
    *reason = ended(in.file(), "holds no numbers");
    return false;
  }
  read->n = static_cast<int>(table.rows);
  read->m = static_cast<int>(table.columns);
  return read->n != read->m || table.square_matrix(read, reason);
}

}  // namespace zeva::detail
