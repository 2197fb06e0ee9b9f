/*
 * Computes with binary fractions without rounding and uses them to judge double results for a
 * matrix inverse. A value is a sign, an integer in 32-bit limbs with the lowest first, and a power
 * of two; every arithmetic result passes through normalise, which the limb comparison relies on.
 * exact_inverse delivers numerators over one common divisor, and the checks multiply by that
 * divisor instead of dividing. Rounding enters only where a double is returned, through
 * approximate, leading and ratio.
 */
#include "support/exact.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <utility>

namespace test {
namespace {

using Limbs = std::vector<std::uint32_t>;

// Needs bits >= 0. Shifting {0x80000001} by 35 gives one zero limb and a 3-bit shift: {0, 8, 4},
// the 4 being the carry out of the top.
Limbs shifted_left(const Limbs& limbs, long bits) {
  if (limbs.empty()) return limbs;
  const auto whole = static_cast<std::size_t>(bits / 32);
  const int part = static_cast<int>(bits % 32);
  Limbs out(whole, 0);
  std::uint32_t carry = 0;
  for (std::uint32_t limb : limbs) {
    // A shift of a 32-bit limb by 32 is undefined, so whole-limb shifts take the part == 0 path.
    out.push_back(part == 0 ? limb : (limb << part) | carry);
    carry = part == 0 ? 0 : limb >> (32 - part);
  }
  if (carry != 0) out.push_back(carry);
  return out;
}

// Length decides first, so neither operand may have zero limbs at its top.
int compare_limbs(const Limbs& a, const Limbs& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  for (std::size_t k = a.size(); k-- > 0;)
    if (a[k] != b[k]) return a[k] < b[k] ? -1 : 1;
  return 0;
}

Limbs add_limbs(const Limbs& a, const Limbs& b) {
  Limbs out;
  std::uint64_t carry = 0;
  for (std::size_t k = 0; k < a.size() || k < b.size(); ++k) {
    carry += (k < a.size() ? a[k] : 0ULL) + (k < b.size() ? b[k] : 0ULL);
    out.push_back(static_cast<std::uint32_t>(carry));
    carry >>= 32;
  }
  if (carry != 0) out.push_back(static_cast<std::uint32_t>(carry));
  return out;
}

// a - b for a >= b.
Limbs subtract_limbs(const Limbs& a, const Limbs& b) {
  Limbs out;
  std::int64_t borrow = 0;
  for (std::size_t k = 0; k < a.size(); ++k) {
    // A negative difference borrows 2^32 from the next limb. {0, 1} - {1} gives 0xFFFFFFFF with a
    // borrow, then 1 - 0 - 1 = 0, which is trimmed from the top.
    std::int64_t d = static_cast<std::int64_t>(a[k]) - (k < b.size() ? b[k] : 0) - borrow;
    borrow = d < 0 ? 1 : 0;
    out.push_back(static_cast<std::uint32_t>(d + (borrow << 32)));
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  return out;
}

}  // namespace

Exact Exact::of(double x) {
  Exact e;
  if (x == 0) return e;
  int exponent = 0;
  // x must be finite. The fraction lies in [0.5, 1), so 53 more bits make it an integer exactly.
  // For 1.5 it is 0.75 with exponent 1, giving 3 * 2^51 at exponent -52, which normalises to 3 at
  // exponent -1.
  const double fraction = std::frexp(std::fabs(x), &exponent);
  const auto significand = static_cast<std::uint64_t>(std::ldexp(fraction, 53));
  e.negative_ = x < 0;
  e.limbs_ = {static_cast<std::uint32_t>(significand), static_cast<std::uint32_t>(significand >> 32)};
  e.exponent_ = exponent - 53;
  e.normalise();
  return e;
}

Exact Exact::of(zeva::detail::i128 value, int exponent) {
  Exact e;
  e.negative_ = value < 0;
  auto magnitude = static_cast<zeva::detail::u128>(value < 0 ? -value : value);
  for (; magnitude != 0; magnitude >>= 32) e.limbs_.push_back(static_cast<std::uint32_t>(magnitude));
  e.exponent_ = exponent;
  e.normalise();
  return e;
}

// Brings a value to its one representation: no zero limb on top, an odd lowest limb, and a zero
// with no limbs, plus sign and exponent 0. Dropping low zero bits also keeps long computations
// short.
void Exact::normalise() {
  while (!limbs_.empty() && limbs_.back() == 0) limbs_.pop_back();
  if (limbs_.empty()) {
    negative_ = false;
    exponent_ = 0;
    return;
  }
  std::size_t whole = 0;
  while (limbs_[whole] == 0) ++whole;
  // With limbs {0, 12} and exponent 0, one whole limb and two bits are dropped, leaving {3} with
  // exponent 34.
  const int part = std::countr_zero(limbs_[whole]);
  Limbs out;
  for (std::size_t k = whole; k < limbs_.size(); ++k) {
    const std::uint32_t next = k + 1 < limbs_.size() ? limbs_[k + 1] : 0;
    out.push_back(part == 0 ? limbs_[k] : (limbs_[k] >> part) | (next << (32 - part)));
  }
  while (!out.empty() && out.back() == 0) out.pop_back();
  limbs_ = std::move(out);
  exponent_ += static_cast<long>(whole) * 32 + part;
}

Exact Exact::operator-() const {
  Exact e = *this;
  if (!e.limbs_.empty()) e.negative_ = !e.negative_;
  return e;
}

Exact Exact::magnitude() const {
  Exact e = *this;
  e.negative_ = false;
  return e;
}

Exact Exact::operator+(const Exact& other) const {
  if (limbs_.empty()) return other;
  if (other.limbs_.empty()) return *this;
  // Both integers are brought to the smaller exponent, so neither shift is negative and no bit is
  // lost: 3 * 2^2 + 1 * 2^0 becomes 12 + 1 with exponent 0. A wide exponent gap costs many limbs.
  const long base = std::min(exponent_, other.exponent_);
  const Limbs a = shifted_left(limbs_, exponent_ - base);
  const Limbs b = shifted_left(other.limbs_, other.exponent_ - base);
  Exact e;
  e.exponent_ = base;
  if (negative_ == other.negative_) {
    e.limbs_ = add_limbs(a, b);
    e.negative_ = negative_;
  } else if (compare_limbs(a, b) >= 0) {
    // The larger magnitude goes first, as subtract_limbs requires, and gives its sign. Equal
    // magnitudes leave no limbs, and normalise then clears the sign.
    e.limbs_ = subtract_limbs(a, b);
    e.negative_ = negative_;
  } else {
    e.limbs_ = subtract_limbs(b, a);
    e.negative_ = other.negative_;
  }
  e.normalise();
  return e;
}

Exact Exact::operator*(const Exact& other) const {
  Exact e;
  if (limbs_.empty() || other.limbs_.empty()) return e;
  std::vector<std::uint64_t> wide(limbs_.size() + other.limbs_.size() + 1, 0);
  for (std::size_t i = 0; i < limbs_.size(); ++i) {
    std::uint64_t carry = 0;
    for (std::size_t j = 0; j < other.limbs_.size(); ++j) {
      // Cannot overflow: (2^32 - 1)^2 plus two values of at most 2^32 - 1 is at most 2^64 - 1.
      carry += wide[i + j] + static_cast<std::uint64_t>(limbs_[i]) * other.limbs_[j];
      wide[i + j] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
    for (std::size_t k = i + other.limbs_.size(); carry != 0; ++k) {
      carry += wide[k];
      wide[k] = static_cast<std::uint32_t>(carry);
      carry >>= 32;
    }
  }
  for (std::uint64_t limb : wide) e.limbs_.push_back(static_cast<std::uint32_t>(limb));
  e.negative_ = negative_ != other.negative_;
  e.exponent_ = exponent_ + other.exponent_;
  e.normalise();
  return e;
}

double Exact::approximate() const {
  double x = 0;
  // The exponent is clamped to fit ldexp's int; 100000 is far outside a double's range either way,
  // so such values still become infinity or 0.
  const std::size_t top = limbs_.size();
  // The three leading limbs carry more than a double's precision.
  for (std::size_t k = top; k-- > 0 && k + 3 >= top;)
    x += std::ldexp(static_cast<double>(limbs_[k]),
                    static_cast<int>(std::clamp(exponent_ + 32L * static_cast<long>(k), -100000L, 100000L)));
  return negative_ ? -x : x;
}

// Gives the value as the returned number times 2^*exponent, with the top limb left unscaled. Even
// values far outside a double's range therefore have a finite leading part.
double Exact::leading(long* exponent) const {
  double x = 0;
  const std::size_t top = limbs_.size();
  for (std::size_t k = top; k-- > 0 && k + 3 >= top;)
    x += std::ldexp(static_cast<double>(limbs_[k]), 32 * (static_cast<int>(k) - static_cast<int>(top) + 1));
  *exponent = top == 0 ? 0 : exponent_ + 32L * static_cast<long>(top - 1);
  return negative_ ? -x : x;
}

// Divides leading parts and exponents separately, so two huge or tiny values still have a correct
// quotient: 2^5000 over itself gives 1, where approximate would give infinity over infinity. b
// must not be zero.
double ratio(const Exact& a, const Exact& b) {
  long ea = 0;
  long eb = 0;
  const double ma = a.leading(&ea);
  const double mb = b.leading(&eb);
  return std::ldexp(ma / mb, static_cast<int>(std::clamp(ea - eb, -100000L, 100000L)));
}

namespace {

// The coefficients of det(xI - A), the highest first. Each step takes the
// trailing block one row and column larger: with that block's first element
// a, the rest of its first row R, of its first column C and the block M
// below them, the new coefficients are the old ones times the Toeplitz
// matrix with first column 1, -a, -R·C, -R·M·C, -R·M^2·C, ...
std::vector<Exact> characteristic(const std::vector<Exact>& a, int n) {
  const auto at = [&](int i, int j) { return a[static_cast<std::size_t>(i) * n + j]; };
  // Starts from the bottom right element alone, whose polynomial is x - a. Only sums and products
  // follow, so every coefficient stays exact. For rows 1 2 and 3 4 this is {1, -4}.
  std::vector<Exact> p{Exact::of(1.0), -at(n - 1, n - 1)};
  for (int r = n - 2; r >= 0; --r) {
    const int s = n - 1 - r;
    std::vector<Exact> t{Exact::of(1.0), -at(r, r)};
    std::vector<Exact> v(static_cast<std::size_t>(s));
    // v runs through C, M·C, M^2·C and so on, which avoids forming powers of M.
    for (int i = 0; i < s; ++i) v[i] = at(r + 1 + i, r);
    for (int k = 1; k <= s; ++k) {
      Exact dot;
      for (int i = 0; i < s; ++i) dot = dot + at(r, r + 1 + i) * v[i];
      t.push_back(-dot);
      if (k == s) break;
      std::vector<Exact> next(static_cast<std::size_t>(s));
      for (int i = 0; i < s; ++i)
        for (int j = 0; j < s; ++j) next[i] = next[i] + at(r + 1 + i, r + 1 + j) * v[j];
      v = std::move(next);
    }
    // In the 2 x 2 example t = {1, -1, -6}, so q = {1, -1 - 4, -6 + 4} = {1, -5, -2}, meaning x^2
    // - 5x - 2.
    std::vector<Exact> q(static_cast<std::size_t>(s) + 2);
    for (int i = 0; i < s + 2; ++i)
      for (int j = 0; j <= std::min(i, s); ++j) q[i] = q[i] + t[i - j] * p[j];
    p = std::move(q);
  }
  return p;
}

}  // namespace

ExactInverse exact_inverse(const double* a, int n) {
  const auto size = static_cast<std::size_t>(n) * n;
  std::vector<Exact> exact(size);
  for (std::size_t k = 0; k < size; ++k) exact[k] = Exact::of(a[k]);
  const std::vector<Exact> p = characteristic(exact, n);
  // A^n + p1·A^(n-1) + ... + pn·I = 0, so A·B = -pn·I for
  // B = A^(n-1) + p1·A^(n-2) + ... + p(n-1)·I, formed by Horner's rule.
  std::vector<Exact> b(size);
  for (int i = 0; i < n; ++i) b[static_cast<std::size_t>(i) * n + i] = Exact::of(1.0);
  // Each pass replaces B by A·B + p[k]·I. For rows 1 2 and 3 4 the single pass gives A - 5I, rows
  // -4 2 and 3 -1, over the divisor 2.
  for (int k = 1; k < n; ++k) {
    std::vector<Exact> next(size);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        Exact sum = i == j ? p[k] : Exact();
        for (int l = 0; l < n; ++l) sum = sum + exact[i * n + l] * b[l * n + j];
        next[i * n + j] = sum;
      }
    b = std::move(next);
  }
  // The divisor is the determinant up to sign, and is zero exactly when the matrix is singular.
  return {std::move(b), -p[n]};
}

bool within_relative(double x, const ExactInverse& inverse, int k, double tolerance) {
  // Tests |x - b/c| <= tolerance * |b/c| after multiplying by |c|, with a nonzero divisor c. When
  // b is zero, only a zero x passes.
  const Exact& b = inverse.scaled[k];
  return std::isfinite(x) &&
         (Exact::of(x) * inverse.divisor - b).magnitude() <= Exact::of(tolerance) * b.magnitude();
}

namespace {

// The sign of b / c - y.
int compare_ratio(const Exact& b, const Exact& c, const Exact& y) {
  // The divisor's sign moves to b so that multiplying by its magnitude keeps the order. c must not
  // be zero.
  return compare(c.sign() < 0 ? -b : b, y * c.magnitude());
}

// Halfway from the largest double to 2^1024.
Exact beyond_largest() { return Exact::of((zeva::detail::i128{1} << 54) - 1, 970); }

// Halfway between x and its neighbour toward `toward` (±inf).
Exact halfway(double x, double toward) {
  const double next = std::nextafter(x, toward);
  // Past the largest double, nextafter gives infinity, which has no midpoint, so the rounding
  // limit takes its place.
  if (std::isinf(next)) return toward > 0 ? beyond_largest() : -beyond_largest();
  return (Exact::of(x) + Exact::of(next)) * Exact::of(0.5);
}

}  // namespace

// Accepts x only if it is the exact quotient rounded to nearest, ties to even. The divisor must
// not be zero.
bool is_nearest(double x, const ExactInverse& inverse, int k) {
  const Exact& b = inverse.scaled[k];
  const Exact& c = inverse.divisor;
  const int sign = b.sign() * c.sign();
  // An exact zero must be +0.0, while a negative quotient too small for a double must be -0.0.
  if (std::isnan(x) || (sign < 0) != std::signbit(x)) return false;
  // 2^-1075 is half the smallest subnormal; a tie there goes to zero, whose last bit is even.
  if (x == 0) return sign == 0 || compare_ratio(b.magnitude(), c.magnitude(), Exact::of(1, -1075)) <= 0;
  // A quotient exactly on the limit also rounds to infinity, because the largest double is odd.
  if (std::isinf(x)) return compare_ratio(b.magnitude(), c.magnitude(), beyond_largest()) >= 0;
  const int low = compare_ratio(b, c, halfway(x, -HUGE_VAL));
  const int high = compare_ratio(b, c, halfway(x, HUGE_VAL));
  if (low < 0 || high > 0) return false;
  // A quotient on either midpoint belongs to the neighbour with an even last bit, so an odd x is
  // then refused.
  const bool even = (std::bit_cast<std::uint64_t>(x) & 1) == 0;
  return (low != 0 && high != 0) || even;
}

// For each column, divides the largest error by the largest exact element, and returns the worst
// column. Errors and elements both carry the divisor's magnitude, which cancels in the quotient.
// Any infinity or NaN in x gives HUGE_VAL.
double column_error(const double* x, const ExactInverse& inverse, int n) {
  double worst = 0;
  for (int j = 0; j < n; ++j) {
    Exact difference;
    Exact largest;
    for (int i = 0; i < n; ++i) {
      const int k = i * n + j;
      if (!std::isfinite(x[k])) return HUGE_VAL;
      const Exact d = (Exact::of(x[k]) * inverse.divisor - inverse.scaled[k]).magnitude();
      if (difference < d) difference = d;
      if (largest < inverse.scaled[k].magnitude()) largest = inverse.scaled[k].magnitude();
    }
    // An exact column is skipped, which also avoids 0 / 0 when the column is all zeros.
    if (difference.sign() != 0) worst = std::max(worst, ratio(difference, largest));
  }
  return worst;
}

// Multiplies the largest absolute column sums of the matrix and its inverse. For rows 1 2 and 3 4
// these are 6 and 7 / 2, giving 21. The divisor is applied once at the end, and a singular matrix
// gives HUGE_VAL.
double condition_1(const double* a, const ExactInverse& inverse, int n) {
  if (inverse.divisor.sign() == 0) return HUGE_VAL;
  Exact norm;
  Exact inverse_norm;
  for (int j = 0; j < n; ++j) {
    Exact sum;
    Exact inverse_sum;
    for (int i = 0; i < n; ++i) {
      sum = sum + Exact::of(a[i * n + j]).magnitude();
      inverse_sum = inverse_sum + inverse.scaled[i * n + j].magnitude();
    }
    if (norm < sum) norm = sum;
    if (inverse_norm < inverse_sum) inverse_norm = inverse_sum;
  }
  return ratio(norm * inverse_norm, inverse.divisor.magnitude());
}

}  // namespace test
