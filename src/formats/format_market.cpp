// The MatrixMarket exchange format: a header line
// "%%MatrixMarket matrix <array|coordinate> <field> <symmetry>", comment
// lines starting with '%', a size line, then the values of a dense array
// column by column, or the entries "row column value" of a sparse matrix
// (indices from 1). A symmetric matrix gives its lower triangle, a
// skew-symmetric one what lies below the diagonal.

#include <strings.h>

#include <climits>
#include <new>
#include <string>
#include <vector>

#include <zeva/matrix/matrix.h>
#include "formats/detail/readers.h"
#include "platform/detail/heap.h"
#include "platform/detail/scan.h"

namespace zeva::detail {
namespace {

enum class symmetry { kGeneral, kSymmetric, kSkew };

struct Header {
  bool array = false;
  bool pattern = false;
  symmetry kind = symmetry::kGeneral;
};

bool is(const std::string& word, const char* name) { return strcasecmp(word.c_str(), name) == 0; }

class Market {
 public:
  Market(Chars& in, element_texts* texts) : in_(in), texts_(texts) {}

  bool read(read_matrix* read, std::string* reason) {
    Header header;
    if (!read_header(&header, reason) || !read_size(header, read, reason)) return false;
    if (read->n != read->m) return true;
    read->matr = create_matrix(read->n, read->n);
    if (read->matr == nullptr) {
      *reason = "not enough memory";
      return false;
    }
    if (texts_ != nullptr)
      texts_->zeros(static_cast<std::size_t>(read->n) * static_cast<std::size_t>(read->n));
    const bool whole = (header.array ? read_values(header, read->matr, read->n, reason)
                                     : read_entries(header, read->matr, read->n, reason)) &&
                       nothing_after(header, reason);
    if (!whole) {
      heap_release(read->matr);
      read->matr = nullptr;
    }
    return whole;
  }

 private:
  void skip_blanks() {
    while (is_blank_in_line(in_.peek())) in_.get();
  }
  // Goes past blank lines and comment lines to the next text; false at the
  // end of the file.
  bool to_text() {
    for (;;) {
      skip_blanks();
      const int c = in_.peek();
      if (c == EOF) return false;
      if (c != '\n' && c != '%') return true;
      in_.skip_line();
    }
  }
  static bool ends_word(int c) { return c == '\n' || is_blank_in_line(c); }
  // The next word of the line into word_, kept up to the longest text a
  // number may have (a longer one is no number); false at the line's end.
  bool word_on_line() {
    skip_blanks();
    word_.clear();
    in_.take_until(
        ends_word,
        [this](const char* chars, std::size_t count) { (void)append_bounded(&word_, chars, count); },
        kNumberTextLimit + 1);
    return !word_.empty();
  }
  bool number(double* value) { return scan_real_text(scratch_, word_, value) == kScanDone; }
  // The next word of the line and, when it is a number, its value into
  // *value. The word is kept in word_, but for a number read in one go
  // when no texts are asked for.
  bool number_on_line(double* value) {
    skip_blanks();
    return in_.take_decimal(ends_word, value, texts_ != nullptr ? &word_ : nullptr) ||
           (word_on_line() && number(value));
  }

  bool read_header(Header* header, std::string* reason) {
    if (!in_.skip("%%MatrixMarket")) {
      *reason =
          ended(in_.file(), "is no MatrixMarket file: its first line does not start with %%MatrixMarket");
      return false;
    }
    std::string words[4];
    for (std::string& word : words) {
      if (!word_on_line()) {
        *reason = "its %%MatrixMarket line names no object, format, field and symmetry";
        return false;
      }
      word = word_;
    }
    in_.skip_line();
    const std::string& format = words[1];
    const std::string& field = words[2];
    const std::string& kind = words[3];
    if (!is(words[0], "matrix")) {
      *reason = "holds a MatrixMarket " + quoted(words[0]) + ", not a matrix";
    } else if (!is(format, "array") && !is(format, "coordinate")) {
      *reason = "has the MatrixMarket format " + quoted(format) + ", neither array nor coordinate";
    } else if (is(field, "complex") || is(kind, "hermitian")) {
      *reason = "holds complex numbers";
    } else if (!is(field, "real") && !is(field, "double") && !is(field, "integer") && !is(field, "pattern")) {
      *reason = "has the MatrixMarket field " + quoted(field) + ", not real, integer or pattern";
    } else if (!is(kind, "general") && !is(kind, "symmetric") && !is(kind, "skew-symmetric")) {
      *reason =
          "has the MatrixMarket symmetry " + quoted(kind) + ", not general, symmetric or skew-symmetric";
    } else if (is(field, "pattern") && (is(format, "array") || is(kind, "skew-symmetric"))) {
      *reason = "is a MatrixMarket pattern that is " +
                std::string(is(format, "array") ? "an array" : "skew-symmetric");
    } else {
      header->array = is(format, "array");
      header->pattern = is(field, "pattern");
      header->kind = is(kind, "general")     ? symmetry::kGeneral
                     : is(kind, "symmetric") ? symmetry::kSymmetric
                                             : symmetry::kSkew;
      return true;
    }
    return false;
  }

  bool read_size(const Header& header, read_matrix* read, std::string* reason) {
    if (!to_text()) {
      *reason = ended(in_.file(), "the size line is missing");
      return false;
    }
    const char* names[] = {"the row count", "the column count", "the entry count"};
    long long values[3] = {};
    const int count = header.array ? 2 : 3;
    for (int k = 0; k < count; ++k) {
      if (!word_on_line()) {
        *reason = std::string(names[k]) + " is missing";
        return false;
      }
      if (!whole_number(word_, names[k], k < 2 ? 1 : 0, k < 2 ? INT_MAX : LLONG_MAX, &values[k], reason))
        return false;
    }
    if (word_on_line()) {
      *reason = "the size line holds more than " + std::string(header.array ? "two" : "three") + " numbers";
      return false;
    }
    read->n = static_cast<int>(values[0]);
    read->m = static_cast<int>(values[1]);
    entries_ = values[2];
    return !header.array || counts_fit_file(in_.file(), values[0] * values[1], reason);
  }

  // The value of element (i, j), and its mirror image; their texts too,
  // where they are kept.
  void place(const Header& header, double* matr, int n, long long i, long long j, double value,
             std::string_view text) {
    const auto at = [n](long long row, long long column) { return (row - 1) * n + (column - 1); };
    matr[at(i, j)] = value;
    const bool mirrored = header.kind != symmetry::kGeneral && i != j;
    if (mirrored) matr[at(j, i)] = header.kind == symmetry::kSymmetric ? value : -value;
    if (texts_ == nullptr) return;
    texts_->set(static_cast<std::size_t>(at(i, j)), text);
    if (mirrored) texts_->set(static_cast<std::size_t>(at(j, i)), text, header.kind == symmetry::kSkew);
  }

  // The array's values, column by column, from the diagonal down or from
  // below it when the matrix is symmetric or skew-symmetric.
  bool read_values(const Header& header, double* matr, int n, std::string* reason) {
    for (long long j = 1; j <= n; ++j) {
      const long long first = header.kind == symmetry::kGeneral     ? 1
                              : header.kind == symmetry::kSymmetric ? j
                                                                    : j + 1;
      for (long long i = first; i <= n; ++i) {
        if (!to_text()) {
          *reason = ended(in_.file(), element_at(i, j) + " is missing");
          return false;
        }
        const long long line = in_.line();
        double value = 0;
        if (!number_on_line(&value)) {
          *reason =
              element_at(i, j) + " (line " + std::to_string(line) + ") is not a number: " + quoted(word_);
          return false;
        }
        place(header, matr, n, i, j, value, word_);
      }
    }
    return true;
  }

  // One entry: "row column value", or "row column" in a pattern.
  struct Entry {
    long long i = 0;
    long long j = 0;
    double value = 1;
    std::string text = "1";
  };

  // Reads the entry on the line that follows; false with the reason when
  // its words are not two indices and a number.
  bool read_entry(const Header& header, const std::string& on_line, Entry* entry, std::string* reason) {
    if (!word_on_line() || !whole_number(word_, "the row index" + on_line, 1, INT_MAX, &entry->i, reason))
      return false;
    if (!word_on_line()) {
      *reason = "the entry" + on_line + " has no column index";
      return false;
    }
    if (!whole_number(word_, "the column index" + on_line, 1, INT_MAX, &entry->j, reason)) return false;
    if (!header.pattern && !number_on_line(&entry->value)) {
      *reason = word_.empty() ? "the entry" + on_line + " has no value"
                              : "the value" + on_line + " is not a number: " + quoted(word_);
      return false;
    }
    if (!header.pattern && texts_ != nullptr) entry->text = word_;
    if (word_on_line()) {
      *reason = "the entry" + on_line + " has more than " + (header.pattern ? "two" : "three") + " fields";
      return false;
    }
    return true;
  }

  // Why the entry has no place in the n x n matrix, or nothing when it has.
  static std::string misplaced(const Header& header, int n, const Entry& e, const std::string& on_line,
                               const std::vector<bool>& taken) {
    const std::string where =
        "the entry" + on_line + ", at row " + std::to_string(e.i) + ", column " + std::to_string(e.j);
    if (e.i > n || e.j > n)
      return where + ", lies outside the " + std::to_string(n) + "x" + std::to_string(n) + " matrix";
    if (header.kind == symmetry::kSymmetric && e.i < e.j)
      return where + ", lies above the diagonal of a symmetric matrix";
    if (header.kind == symmetry::kSkew && e.i <= e.j)
      return where + ", does not lie below the diagonal of a skew-symmetric matrix";
    if (taken[static_cast<std::size_t>((e.i - 1) * n + (e.j - 1))])
      return where + ", repeats an entry before it";
    return "";
  }

  bool read_entries(const Header& header, double* matr, int n, std::string* reason) {
    std::vector<bool> taken;
    try {
      taken.assign(static_cast<std::size_t>(n) * static_cast<std::size_t>(n), false);
    } catch (const std::bad_alloc&) {
      *reason = "not enough memory";
      return false;
    }
    for (long long k = 1; k <= entries_; ++k) {
      if (!to_text()) {
        *reason = ended(in_.file(),
                        "entry " + std::to_string(k) + " of " + std::to_string(entries_) + " is missing");
        return false;
      }
      const std::string on_line = " on line " + std::to_string(in_.line());
      Entry entry;
      if (!read_entry(header, on_line, &entry, reason)) return false;
      *reason = misplaced(header, n, entry, on_line, taken);
      if (!reason->empty()) return false;
      taken[static_cast<std::size_t>((entry.i - 1) * n + (entry.j - 1))] = true;
      place(header, matr, n, entry.i, entry.j, entry.value, entry.text);
    }
    return true;
  }

  // Whether the file ends where its size line says, but for comments.
  bool nothing_after(const Header& header, std::string* reason) {
    if (to_text()) {
      *reason = "line " + std::to_string(in_.line()) + " lies beyond the " +
                (header.array ? "last value" : "last of the " + std::to_string(entries_) + " entries");
      return false;
    }
    if (std::ferror(in_.file()) == 0) return true;
    *reason = ended(in_.file(), "");
    return false;
  }

  Chars& in_;
  element_texts* texts_;
  scan_reader scratch_{nullptr, false};
  std::string word_;
  long long entries_ = 0;
};

}  // namespace

bool read_market(Chars& in, read_matrix* read, std::string* reason, element_texts* texts) {
  return Market(in, texts).read(read, reason);
}

}  // namespace zeva::detail
