// The matrix file: the row count, the column count, then the elements row
// by row, all separated by any white space. The elements are read as the
// library's reader reads them, each text whole; the counts as whole words.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>
#include <string_view>

#include <zeva/matrix/matrix.h>
#include "formats/detail/readers.h"
#include "platform/detail/heap.h"
#include "platform/detail/scan.h"
#include "textio/detail/matrix_text.h"

namespace zeva::detail {
namespace {

// A count, read as the word it is: false with the reason when it is missing
// or not a whole number from 1 to the largest int.
bool read_count(scan_reader& reader, std::FILE* file, const char* name, int* count, std::string* reason) {
  char word[kNumberTextLimit + 1];
  int length = 0;
  errno = 0;
  if (scan_word(reader, word, static_cast<int>(kNumberTextLimit), &length) == kScanEnd) {
    *reason = ended(file, std::string("the ") + name + " is missing");
    return false;
  }
  long long value = 0;
  if (!whole_number(std::string_view(word, static_cast<std::size_t>(length)), std::string("the ") + name, 1,
                    INT_MAX, &value, reason))
    return false;
  *count = static_cast<int>(value);
  return true;
}

// The elements as scan_elements reads them whole, each text kept: a word,
// which is a number only when the whole word is one.
elements_read scan_element_texts(scan_reader& reader, double* matr, int n, element_texts* texts) {
  scan_reader scratch(nullptr, false);
  char word[kNumberTextLimit + 1];
  for (int i = 1; i <= n; ++i)
    for (int j = 1; j <= n; ++j) {
      int length = 0;
      errno = 0;
      if (scan_word(reader, word, static_cast<int>(kNumberTextLimit), &length) == kScanEnd)
        return {elements_read::stop::kMissing, i, j};
      const std::string_view text(word, static_cast<std::size_t>(length));
      double value = 0;
      if (scan_real_text(scratch, text, &value) != kScanDone) return {elements_read::stop::kNotANumber, i, j};
      matr[static_cast<std::size_t>(i - 1) * static_cast<std::size_t>(n) + static_cast<std::size_t>(j - 1)] =
          value;
      texts->add(text);
    }
  return {};
}

bool read_counts_and_elements(scan_reader& reader, std::FILE* file, read_matrix* read, std::string* reason,
                              element_texts* texts) {
  if (!read_count(reader, file, "row count", &read->n, reason) ||
      !read_count(reader, file, "column count", &read->m, reason) ||
      !counts_fit_file(file, static_cast<long long>(read->n) * read->m, reason))
    return false;
  read->matr = create_matrix(read->n, read->m);
  if (read->matr == nullptr) {
    *reason = "not enough memory";
    return false;
  }
  // Only a square matrix's texts are kept: any other is refused.
  const elements_read elements = texts != nullptr && read->n == read->m
                                     ? scan_element_texts(reader, read->matr, read->n, texts)
                                     : scan_elements(reader, read->matr, read->n, read->m, true);
  if (elements.stopped == elements_read::stop::kNone) return true;
  const std::string element = element_at(elements.row, elements.column);
  *reason = elements.stopped == elements_read::stop::kMissing ? ended(file, element + " is missing")
                                                              : element + " is not a number";
  return false;
}

}  // namespace

bool read_zeva(std::FILE* file, read_matrix* read, std::string* reason, element_texts* texts) {
  // Standard input is read through the process's reader of it, which keeps
  // what follows the matrix for the next "-".
  scan_reader own(file);
  const bool whole =
      read_counts_and_elements(file == stdin ? stdin_reader() : own, file, read, reason, texts);
  if (!whole) {
    heap_release(read->matr);
    *read = read_matrix{};
  }
  return whole;
}

}  // namespace zeva::detail
