#include "verdict/detail/kernel_check.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <numeric>

namespace zeva::detail {
namespace {

// The fraction a/b = x mod p with |a|, b below 2^h, p of 2h + 1 or 2h + 2
// bits (2^30 for the 62-bit primes, 2^15 for 2^31 - 1), as Wang's rational
// reconstruction finds it; false when there is none.
bool reconstruct(u64 x, u64 p, i64* numerator, i64* denominator) {
  const int half = (static_cast<int>(std::bit_width(p)) - 1) / 2;
  const i64 bound = i64{1} << half;
  const Remainders<i64> s = euclid<i64>(static_cast<i64>(p), static_cast<i64>(x), bound);
  if (s.t1 == 0 || s.t1 >= bound || s.t1 <= -bound) return false;
  *numerator = s.t1 < 0 ? -s.r1 : s.r1;
  *denominator = s.t1 < 0 ? -s.t1 : s.t1;
  return true;
}

// An integer vector from the kernel mod p: each entry a rational of small
// height, all times their common denominator. False when that fails or
// leaves 63 bits. The entries so far are kept over the common denominator
// so far, and multiplied up as it grows: each only grows towards its final
// value, so none leaves 63 bits that would not at the end.
template <class Field>
bool integer_vector(const typename Field::residue* kernel, int n, const Field& field, i64* y) {
  constexpr i128 kLimit = i128{1} << 62;
  const auto fits = [](i128 entry) { return entry < kLimit && entry > -kLimit; };
  i64 common = 1;
  for (int j = 0; j < n; ++j) {
    i64 a = 0;
    i64 b = 1;
    if (!reconstruct(field.plain(kernel[j]), field.p(), &a, &b)) return false;
    const i128 lcm = static_cast<i128>(common) / std::gcd(common, b) * b;
    if (lcm > kLimit) return false;
    const i64 grown = static_cast<i64>(lcm) / common;
    for (int k = 0; grown != 1 && k < j; ++k) {
      const i128 entry = static_cast<i128>(y[k]) * grown;
      if (!fits(entry)) return false;
      y[k] = static_cast<i64>(entry);
    }
    common = static_cast<i64>(lcm);
    const i128 entry = static_cast<i128>(a) * (common / b);
    if (!fits(entry)) return false;
    y[j] = static_cast<i64>(entry);
  }
  return true;
}

// An exact sum of products m·y·2^k (|m| < 2^53, |y| < 2^62, -1074 <= k <=
// 1023, up to 2^31 terms), the positive and the negative ones apart, in 36
// limbs of 64 bits from 2^-1074 on.
class ExactSum {
 public:
  void add(i64 m, i64 y, int k) {
    if (m == 0 || y == 0) return;
    const bool negative = (m < 0) != (y < 0);
    const u128 product = static_cast<u128>(m < 0 ? -m : m) * static_cast<u128>(y < 0 ? -y : y);
    u64* limbs = negative ? negative_ : positive_;
    const int offset = k + 1074;
    const int q = offset / 64;
    const int r = offset % 64;
    const u64 low = static_cast<u64>(product);
    const u64 high = static_cast<u64>(product >> 64);
    const u64 parts[3] = {low << r, r == 0 ? high : (high << r) | (low >> (64 - r)),
                          r == 0 ? 0 : high >> (64 - r)};
    u64 carry = 0;
    for (int at = q; at < kLimbs && (at < q + 3 || carry != 0); ++at) {
      const u128 sum = static_cast<u128>(limbs[at]) + (at < q + 3 ? parts[at - q] : 0) + carry;
      limbs[at] = static_cast<u64>(sum);
      carry = static_cast<u64>(sum >> 64);
    }
  }
  bool is_zero() const { return std::memcmp(positive_, negative_, sizeof positive_) == 0; }

 private:
  static constexpr int kLimbs = 36;
  u64 positive_[kLimbs] = {};
  u64 negative_[kLimbs] = {};
};

// Whether the view times y is 0 exactly, for y != 0.
bool annihilates(const View& a, const i64* y) {
  for (int i = 0; i < a.n; ++i) {
    ExactSum sum;
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      sum.add(x.m, y[j], x.k);
    }
    if (!sum.is_zero()) return false;
  }
  return true;
}

}  // namespace

template <class Field>
bool kernel_annihilates(const View& a, const Field& field, const typename Field::residue* kernel,
                        i64* vector) {
  return integer_vector(kernel, a.n, field, vector) && annihilates(a, vector);
}

template bool kernel_annihilates(const View& a, const Modular& field, const u64* kernel, i64* vector);
template bool kernel_annihilates(const View& a, const SmallField& field, const std::uint32_t* kernel,
                                 i64* vector);

}  // namespace zeva::detail
