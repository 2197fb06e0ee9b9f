// Arithmetic modulo primes, for the exact determinant: Euclid's algorithm,
// primes below 2^62 in Montgomery's form, the prime 2^31 - 1 on plain
// residues of 32 bits, and the primes the determinant takes in turn.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>

#include "kernels/detail/row_kernels.h"
#include "platform/detail/integers.h"

namespace zeva::detail {

// Euclid's algorithm on p > x >= 0, carried on while the remainder is at
// least `bound`: the last two remainders, each with its cofactor t, so that
// r = t·x mod p. For signed integers of 64 bits, and for GMP's of any size
// (mpz_class), where a modulus has thousands of bits.
template <class Integer>
struct Remainders {
  Integer r0;
  Integer t0;
  Integer r1;
  Integer t1;
};

template <class Integer>
Remainders<Integer> euclid(const Integer& p, const Integer& x, const Integer& bound) {
  Remainders<Integer> s{p, Integer(0), x, Integer(1)};
  while (s.r1 >= bound) {
    const Integer q = s.r0 / s.r1;
    s.r0 = std::exchange(s.r1, Integer(s.r0 - q * s.r1));
    s.t0 = std::exchange(s.t1, Integer(s.t0 - q * s.t1));
  }
  return s;
}

// The inverse of a modulo the prime p < 2^63, 0 < a < p: Euclid's algorithm
// run to its end, where the remainder before 0 is 1.
inline u64 euclid_inverse(u64 a, u64 p) {
  const Remainders<i64> s = euclid<i64>(static_cast<i64>(p), static_cast<i64>(a), 1);
  return static_cast<u64>(s.t0 < 0 ? s.t0 + static_cast<i64>(p) : s.t0);
}

// Arithmetic modulo an odd p < 2^62 in Montgomery's form (x·2^64 mod p), so
// that a product needs multiplications only.
class Modular {
 public:
  using residue = u64;
  explicit Modular(u64 p) : p_(p) {
    u64 inverse = p;  // p·inverse = 1 mod 2^64, by Newton's iteration
    for (int step = 0; step < 5; ++step) inverse *= 2 - p * inverse;
    minus_inverse_ = -inverse;
    one_ = (-p) % p;  // 2^64 mod p
    square_ = static_cast<u64>(static_cast<u128>(one_) * one_ % p);
    cube_ = mul(square_, square_);
  }
  u64 p() const { return p_; }
  u64 one() const { return one_; }
  // The residue itself, out of Montgomery's form.
  u64 plain(u64 a) const { return from_form(a); }
  // Both without branches: the elimination's operands are as good as random,
  // and a mispredicted branch costs more than the arithmetic. Every value
  // is below 2p < 2^63, so a difference that wraps has its top bit set.
  u64 reduce(u128 t) const {
    const u64 m = static_cast<u64>(t) * minus_inverse_;
    const u64 r = static_cast<u64>((t + static_cast<u128>(m) * p_) >> 64);
    return wrap(r - p_);
  }
  u64 mul(u64 a, u64 b) const { return reduce(static_cast<u128>(a) * b); }
  u64 sub(u64 a, u64 b) const { return wrap(a - b); }
  u64 to_form(u64 a) const { return mul(a % p_, square_); }
  u64 from_form(u64 a) const { return reduce(a); }
  u64 power(u64 base, u64 exponent) const {
    u64 result = one_;
    for (; exponent != 0; exponent >>= 1, base = mul(base, base))
      if ((exponent & 1) != 0) result = mul(result, base);
    return result;
  }
  // By Euclid's algorithm on a·2^64, whose inverse times 2^192 is the
  // inverse's form: faster than Fermat's power, a chain of some ninety
  // dependent products.
  u64 inverse(u64 a) const { return mul(euclid_inverse(a, p_), cube_); }

  // A fixed factor in Shoup's form: f with floor(f·2^64 / p), so that each
  // product needs one high and two low multiplications. Applied to x in
  // Montgomery's form, it gives f·x in Montgomery's form.
  struct Multiplier {
    u64 f;
    u64 quotient;
  };
  Multiplier multiplier(u64 form) const {
    const u64 f = from_form(form);
    return {f, static_cast<u64>((static_cast<u128>(f) << 64) / p_)};
  }
  // f·x - q·p lies in [0, 2p) for q = floor(quotient·x / 2^64).
  u64 times(const Multiplier& m, u64 x) const {
    const u64 q = static_cast<u64>((static_cast<u128>(m.quotient) * x) >> 64);
    return wrap(m.f * x - q * p_ - p_);
  }
  // target[j] - f·source[j], for f in Montgomery's form.
  void subtract_multiple(u64* target, const u64* source, std::size_t count, u64 f) const {
    const Multiplier m = multiplier(f);
    for (std::size_t j = 0; j < count; ++j) target[j] = sub(target[j], times(m, source[j]));
  }
  // The residue of the integer m·2^t, t >= 0, in Montgomery's form.
  u64 residue_of(i64 m, int t) const {
    const u64 magnitude = to_form(static_cast<u64>(m < 0 ? -m : m));
    const u64 scale = t < 62 ? to_form(u64{1} << t) : power(to_form(2), static_cast<u64>(t));
    const u64 r = mul(magnitude, scale);
    return m < 0 ? sub(0, r) : r;
  }

 private:
  u64 wrap(u64 difference) const { return difference + (p_ & (u64{0} - (difference >> 63))); }
  u64 p_;
  u64 minus_inverse_;
  u64 one_;
  u64 square_;  // 2^128 mod p
  u64 cube_;    // 2^192 mod p
};

// Arithmetic modulo the prime 2^31 - 1 on plain residues of 32 bits, for the
// first elimination: its row operation runs in the processor's vectors,
// sixteen residues at a time with AVX-512, where a 62-bit prime's product
// needs a 128-bit multiplication of its own. A determinant that is not zero
// modulo this prime is not zero; a zero, which a regular matrix gives about
// once in two billion, is left to the 62-bit primes and their kernels. As a
// Mersenne prime it reduces with shifts and sums, and 2^t is 2^(t mod 31).
class SmallField {
 public:
  using residue = std::uint32_t;
  static constexpr residue kPrime = 0x7fffffff;

  u64 p() const { return kPrime; }
  residue one() const { return 1; }
  u64 plain(residue a) const { return a; }
  residue mul(residue a, residue b) const { return reduce(u64{a} * b); }
  residue sub(residue a, residue b) const { return a >= b ? a - b : a + (kPrime - b); }
  residue inverse(residue a) const { return static_cast<residue>(euclid_inverse(a, kPrime)); }
  void subtract_multiple(residue* target, const residue* source, std::size_t count, residue f) const {
    subtract_multiple_mod(target, source, f, static_cast<residue>((u64{f} << 32) / kPrime), kPrime, count);
  }
  residue residue_of(i64 m, int t) const {
    const u64 magnitude = reduce(static_cast<u64>(m < 0 ? -m : m));
    const residue r = reduce(magnitude << (t % 31));
    return m < 0 ? sub(0, r) : r;
  }
  // x mod 2^31 - 1: 2^31 is 1 there.
  static residue reduce(u64 x) {
    x = (x & kPrime) + (x >> 31);
    x = (x & kPrime) + (x >> 31);
    return static_cast<residue>(x >= kPrime ? x - kPrime : x);
  }
};

// Miller-Rabin with the first twelve primes as bases, which decides every
// number below 3.18·10^23.
bool is_prime(u64 n);

// The next prime below the odd prime `bound`: the primes taken go down from
// the largest below 2^62, and every one exceeds 2^61.
u64 prime_below(u64 bound);

constexpr u64 kFirstPrime = 4611686018427387847u;  // 2^62 - 57, the largest prime below 2^62

}  // namespace zeva::detail
