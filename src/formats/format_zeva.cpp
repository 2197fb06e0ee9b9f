// The matrix file: the row count, the column count, then the elements row
// by row, all separated by any white space. The elements are read as the
// library's reader reads them, each text whole; the counts as whole words.

#include <cerrno>
#include <climits>
#include <cstdio>
#include <string>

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

bool read_counts_and_elements(scan_reader& reader, std::FILE* file, read_matrix* read, std::string* reason) {
  if (!read_count(reader, file, "row count", &read->n, reason) ||
      !read_count(reader, file, "column count", &read->m, reason))
    return false;
  read->matr = create_matrix(read->n, read->m);
  if (read->matr == nullptr) {
    *reason = "not enough memory";
    return false;
  }
  const elements_read elements = scan_elements(reader, read->matr, read->n, read->m, true);
  if (elements.stopped == elements_read::stop::kNone) return true;
  const std::string element = element_at(elements.row, elements.column);
  *reason = elements.stopped == elements_read::stop::kMissing ? ended(file, element + " is missing")
                                                              : element + " is not a number";
  return false;
}

}  // namespace

bool read_zeva(std::FILE* file, read_matrix* read, std::string* reason) {
  // Standard input is read through the process's reader of it, which keeps
  // what follows the matrix for the next "-".
  scan_reader own(file);
  const bool whole = read_counts_and_elements(file == stdin ? stdin_reader() : own, file, read, reason);
  if (!whole) {
    heap_release(read->matr);
    *read = read_matrix{};
  }
  return whole;
}

}  // namespace zeva::detail
