// Exact arithmetic on dyadic rationals, m * 2^e with m a signed integer of
// any size: every finite double is one, and so is every sum and product of
// them, so determinants, permanents and partial sums of the doubles' own
// values come out without rounding.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/detail/integers.h"

namespace test {

class Exact {
 public:
  Exact() = default;
  static Exact of(double x);  // x finite
  static Exact of(zeva::detail::i128 value, int exponent);

  Exact operator+(const Exact& other) const;
  Exact operator-(const Exact& other) const { return *this + -other; }
  Exact operator*(const Exact& other) const;
  Exact operator-() const;
  Exact magnitude() const;
  int sign() const { return limbs_.empty() ? 0 : (negative_ ? -1 : 1); }
  // The sign of a - b.
  friend int compare(const Exact& a, const Exact& b) { return (a - b).sign(); }
  friend bool operator==(const Exact& a, const Exact& b) { return compare(a, b) == 0; }
  friend bool operator<=(const Exact& a, const Exact& b) { return compare(a, b) <= 0; }
  friend bool operator<(const Exact& a, const Exact& b) { return compare(a, b) < 0; }
  // A double near the value, for messages and ratios (inf beyond the range).
  double approximate() const;
  // A double near a / b, for any exponents (b non-zero).
  friend double ratio(const Exact& a, const Exact& b);

 private:
  void normalise();
  // The value as m·2^e, m from the leading limbs.
  double leading(long* exponent) const;
  bool negative_ = false;
  std::vector<std::uint32_t> limbs_;  // magnitude, least significant first, odd or empty
  long exponent_ = 0;
};

// The exact inverse of a matrix of finite doubles, as B / c with A·B = c·I
// (c = 0 for a singular matrix). c and B come from the characteristic
// polynomial, by Berkowitz's division-free algorithm and Cayley-Hamilton, so
// no rational arithmetic is needed.
struct ExactInverse {
  std::vector<Exact> scaled;  // B, row by row
  Exact divisor;              // c
};
ExactInverse exact_inverse(const double* a, int n);

// Whether x lies within `tolerance` relative of element k of the exact
// inverse: |x·c - b| <= tolerance·|b|, so that an exact 0 needs x = 0.
bool within_relative(double x, const ExactInverse& inverse, int k, double tolerance);

// Whether x is the double nearest element k of the exact inverse, as IEEE
// 754 rounds one operation: the value lies between the points halfway to
// x's neighbours, and on one of them only if x is even; beyond the largest
// double's, x is inf; below half the least subnormal, x is a zero with the
// value's sign (+0 for an exact zero).
bool is_nearest(double x, const ExactInverse& inverse, int k);

// The error of x, an approximate inverse, column by column: the largest over
// the columns of max_i |x_ij - x*_ij| / max_i |x*_ij|, x* the exact inverse
// (infinity where x is not finite).
double column_error(const double* x, const ExactInverse& inverse, int n);

// ‖A‖₁·‖A⁻¹‖₁, the condition number of A in the 1-norm, from the exact
// inverse (infinity for a singular matrix).
double condition_1(const double* a, const ExactInverse& inverse, int n);

}  // namespace test
