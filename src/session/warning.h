// The warning, on standard error, for an inverse that may be inaccurate.
#pragma once

namespace zeva {

// Which inverse the warning follows.
enum class inverse_kind {
  kRounded,     // the elimination's, in doubles
  kExact,       // the exact inverse of the doubles read, which may round the numbers' texts
  kExactInput,  // the exact inverse, every number read exactly a double
  kAsWritten,   // the exact inverse of the numbers as written
};

// After an inverse whose condition number exceeds 10^10: standard output is
// flushed first, then a line goes to standard error: for the elimination's
// inverse "<prefix>warning: condition number ..., the inverse may be
// inaccurate (zeva --exact gives every digit)"; for the exact inverse,
// whose every element is right for the doubles read but whose doubles may
// stand for decimals they round, "<prefix>warning: condition number ...:
// exact for the doubles read, but their rounding may change it completely";
// where every number read was exactly a double "<prefix>warning: condition
// number ...: exact for the numbers read, each exactly a double", and for
// the inverse of the numbers as written "<prefix>warning: condition number
// ...: exact for the numbers as written".
// An exact inverse with an element beyond the largest double (written as
// inf) is warned of for that instead, whatever its condition number:
// "<prefix>warning: the inverse's elements exceed the largest double".
void warn_if_inaccurate(double condition, const char* prefix, inverse_kind kind);

// Whether an element of the n x n inverse is infinite.
bool beyond_range(const double* inverse, int n);

// The condition number that warn_if_inaccurate takes for an exact inverse
// whose elements exceed the largest double.
inline constexpr double kBeyondRange = -1.0;

}  // namespace zeva
