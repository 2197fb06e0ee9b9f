// The matrix formats of the file mode: their names, the endings that choose
// them, and a reader and a writer for each.
//
// - zeva: the matrix file (the two counts, then the elements row by row,
//   separated by any white space);
// - csv and tsv: one row per line (a quoted field may span lines), fields
//   separated by commas or tabs, as spreadsheets write them;
// - rows: one row per line, numbers separated by white space, as
//   numpy.savetxt and Octave's save -ascii write them;
// - mtx: the MatrixMarket exchange format, a dense array or the entries of
//   a sparse matrix.
//
// Every element's text is read by the library's number reader, whole: its
// text ends at its separator, so that "4,5" or "1e5x" is no number at all.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zeva {

enum class matrix_format { kZeva, kCsv, kTsv, kRows, kMarket };

// The format a --from or --to names: zeva, csv, tsv, rows or mtx; false for
// any other name.
bool format_named(const char* name, matrix_format* format);

// The format a file's name chooses by its ending, in any case: .csv, .tsv
// or .mtx; zeva for any other name (.txt among them).
matrix_format format_of_path(const char* path);

// A matrix read from a file: its counts, and its elements (a block of the
// library's, row by row) when it is square.
struct read_matrix {
  double* matr = nullptr;
  int n = 0;
  int m = 0;
};

// The texts of a matrix's elements as the file wrote them, row by row, for
// a reading that takes each number as written: an element the file leaves
// out (a sparse matrix's) is "0", and a skew-symmetric matrix's mirror
// image is its text negated.
class element_texts {
 public:
  // Appends the next element, in the order of the rows.
  void add(std::string_view text);
  // Makes `count` elements, each "0", to be given by set.
  void zeros(std::size_t count);
  void set(std::size_t k, std::string_view text, bool negated = false);
  // Pointers to each element's text, valid while the texts are.
  std::vector<const char*> pointers() const;

 private:
  std::string chars_{'0', '\0'};  // the texts, each followed by a NUL
  std::vector<std::size_t> at_;   // where each element's text starts
};

// Reads one matrix in `format` from `file` (in the matrix file format,
// standard input through the process's reader of it). False with the reason in plain words when the
// text is not such a matrix, cannot be read or needs more memory than there
// is; *read then holds nothing to release. With `texts`, the elements'
// texts too, as the reading of each format takes them.
bool read_in_format(matrix_format format, std::FILE* file, read_matrix* read, std::string* reason,
                    element_texts* texts = nullptr);

// Writes the n x n matrix to `out` in `format`, each element as the
// shortest text that reads back to the same double, or as "%.<digits>g"
// for digits from 1 to 17. A table gets no header line; a MatrixMarket file
// is a general real array. Through a buffer of its own, so that the text of
// a large matrix is never held whole: 0, or the errno of the first write
// that failed, after which nothing more is written.
int write_in_format(matrix_format format, const double* matr, int n, int digits, std::FILE* out = stdout);

// The same for elements given as their texts (fractions, say), n x n
// pointers row by row, each element written as it stands.
int write_texts_in_format(matrix_format format, const char* const* texts, int n, std::FILE* out = stdout);

}  // namespace zeva
