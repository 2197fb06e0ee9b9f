// matrix_zeva_exact for the program and the tests: why it refused a matrix,
// and which way each element was proven.
#pragma once

namespace zeva::detail {

enum class exact_failure {
  kNone,
  kArgument,   // a null matrix, a count below 1, a matrix that is not square
  kNotFinite,  // an element is inf or NaN
  kSingular,   // its exact determinant is zero
  kMemory,
};

struct exact_inverse_report {
  exact_failure failure = exact_failure::kNone;
  long long by_pattern = 0;    // zero by the matrix's pattern of zeros
  long long by_enclosure = 0;  // inside the rounding interval of one double
  long long by_verdict = 0;    // an exact zero or tie, by the exact verdict on a bordered matrix
  long long by_fraction = 0;   // rounded from the exact fraction
  int terms = 0;               // the doubles of the enclosure's last round
};

// matrix_zeva_exact, its messages and result the same, but for the name of
// the operation they give; *report (unless null) says how it came about.
double* exact_inverse_with_report(const double* matr, int n, int m, exact_inverse_report* report,
                                  const char* operation = "matrix_zeva_exact");

}  // namespace zeva::detail
