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

#include <cstdio>
#include <string>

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

// Reads one matrix in `format` from `file` (in the matrix file format,
// standard input through the process's reader of it). False with the reason in plain words when the
// text is not such a matrix, cannot be read or needs more memory than there
// is; *read then holds nothing to release.
bool read_in_format(matrix_format format, std::FILE* file, read_matrix* read, std::string* reason);

// Writes the n x n matrix to standard output in `format`, each element as
// the shortest text that reads back to the same double, or as "%.<digits>g"
// for digits from 1 to 17. A table gets no header line; a MatrixMarket file
// is a general real array. Through a buffer of its own, so that the text of
// a large matrix is never held whole: 0, or the errno of the first write
// that failed, after which nothing more is written.
int write_in_format(matrix_format format, const double* matr, int n, int digits);

}  // namespace zeva
