// The exact inverse of a matrix as its texts denote it: for the program,
// why a matrix was refused, and where.
#pragma once

namespace zeva::detail {

enum class written_failure {
  kNone,
  kArgument,    // a null matrix, a count below 1, a matrix that is not square
  kNotANumber,  // at (row, column): no text, or one that is not a number
  kNotFinite,   // at (row, column): an infinity or a NaN
  kSingular,    // its exact determinant is zero
  kMemory,
};

struct written_report {
  written_failure failure = written_failure::kNone;
  int row = 0;  // 1-based, of the element refused
  int column = 0;
  bool all_doubles = false;  // every text denotes a double exactly
};

// matrix_zeva_as_written and matrix_zeva_fractions, their messages and
// results the same; *report (unless null) says how they came about.
double* written_inverse_with_report(const char* const* texts, int n, int m, written_report* report);
char** written_fractions_with_report(const char* const* texts, int n, int m, written_report* report);

}  // namespace zeva::detail
