// Reading and writing whole matrices: the keyboard, the screen and the matrix
// text file.
//
// The matrix text file holds white-space separated fields: the row count, the
// column count (both "%d", at least 1) and then the elements row by row
// ("%lf"); line breaks mean nothing, and text after the last element is never
// read. The writer puts the counts as "%d %d\n" and then one line per row,
// each element as "%g ".
#pragma once

namespace zeva {

// Prompts for the counts and the elements on standard input, storing each
// count into *n and *m as soon as it is read. Null after the prompted read's
// "Error: incorrect input" for a count, or after the reader's own message for
// a count of 0 or less or for want of memory. A failed element read returns
// the block as far as it was read, the rest left at 0.
double* input_matrix_from_keyboard(int* n, int* m);

// Reads the matrix file at `path`, the counts straight into *n and *m. Null
// after the open's message, or after the reader's message for a count that
// cannot be read or is not positive or for want of memory. An element that
// cannot be read gives its message and returns the block as far as it was
// read. The file is closed on every path.
double* input_matrix_from_file(int* n, int* m, const char* path);

// Shows the matrix as "\nMatrix %dx%d:", then each row as "\n\n" and its
// elements as "%g\t". For null writes "\nError in output_matrix_to_screen:
// pointer matr=0".
void output_matrix_to_screen(const double* matr, int n, int m);

// Writes the matrix file; 1 when the whole file reached the disk, else 0
// after the message of the step that failed.
int output_matrix_to_file(const double* matr, int n, int m, const char* path);

}  // namespace zeva
