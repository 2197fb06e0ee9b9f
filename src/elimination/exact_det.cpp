#include "elimination/detail/exact_det.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <utility>

#include "elimination/detail/determinant.h"
#include "elimination/detail/row_kernels.h"
#include "platform/detail/assert.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"

namespace zeva::detail {
namespace {

using u64 = std::uint64_t;
using i64 = std::int64_t;
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

// A double as m·2^k, m an odd integer of at most 53 bits with the sign of x
// (0 for a zero), so that small integers stay small.
struct Binary {
  i64 m;
  int k;
};

Binary binary_of(double x) {
  const u64 bits = std::bit_cast<u64>(x);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  u64 m = bits & ((u64{1} << 52) - 1);
  int k = -1074;
  if (field != 0) {
    m |= u64{1} << 52;
    k = field - 1075;
  }
  if (m == 0) return {0, 0};
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  k += zeros;
  return {(bits >> 63) != 0 ? -static_cast<i64>(m) : static_cast<i64>(m), k};
}

// The matrix or its transpose, element (i, j) 0-based.
struct View {
  const double* a;
  int n;
  bool transposed;
  double operator()(int i, int j) const {
    return transposed ? a[static_cast<std::size_t>(j) * n + i] : a[static_cast<std::size_t>(i) * n + j];
  }
};

// The inverse of a modulo the prime p < 2^63, 0 < a < p, by Euclid's
// algorithm.
u64 euclid_inverse(u64 a, u64 p) {
  i64 r0 = static_cast<i64>(p);
  i64 r1 = static_cast<i64>(a);
  i64 t0 = 0;
  i64 t1 = 1;
  while (r1 != 0) {
    const i64 q = r0 / r1;
    r0 = std::exchange(r1, r0 - q * r1);
    t0 = std::exchange(t1, t0 - q * t1);
  }
  return static_cast<u64>(t0 < 0 ? t0 + static_cast<i64>(p) : t0);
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

  residue one() const { return 1; }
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

 private:
  // x mod 2^31 - 1: 2^31 is 1 there.
  static residue reduce(u64 x) {
    x = (x & kPrime) + (x >> 31);
    x = (x & kPrime) + (x >> 31);
    return static_cast<residue>(x >= kPrime ? x - kPrime : x);
  }
};

// Miller-Rabin with the first twelve primes as bases, which decides every
// number below 3.18·10^23.
bool is_prime(u64 n) {
  if (n % 2 == 0) return n == 2;
  const Modular field(n);
  u64 d = n - 1;
  int s = 0;
  for (; d % 2 == 0; d /= 2) ++s;
  const u64 minus_one = field.to_form(n - 1);
  for (const u64 base : {2, 3, 5, 7, 11, 13, 17, 19, 23, 29, 31, 37}) {
    u64 x = field.power(field.to_form(base), d);
    if (x == field.one() || x == minus_one) continue;
    bool composite = true;
    for (int r = 1; r < s && composite; ++r) {
      x = field.mul(x, x);
      composite = x != minus_one;
    }
    if (composite) return false;
  }
  return true;
}

// The next prime below the odd prime `bound`: the primes taken go down from
// the largest below 2^62, and every one exceeds 2^61.
u64 prime_below(u64 bound) {
  u64 candidate = bound - 2;
  while (!is_prime(candidate)) candidate -= 2;
  return candidate;
}

constexpr u64 kFirstPrime = 4611686018427387847u;  // 2^62 - 57, the largest prime below 2^62

// The matrix as integer rows: row i of the view, times 2^-low[i], where
// low[i] is the least exponent k of its elements (so every m·2^(k - low) is
// an integer).
struct Workspace {
  std::uint32_t* small;  // n x n, modulo 2^31 - 1
  int* low;              // n for the rows, then n for the columns
  int* pivot_of;         // n
  int* candidates;       // 2 x kMostParts + 17n
  team* shared;          // the team to eliminate on, if any
};

// What the 62-bit primes need besides, where the small prime does not
// decide.
struct WideWorkspace {
  u64* residues;  // n x n, modulo the current prime, in Montgomery's form
  u64* kernel;    // n
  i64* vector;    // n
};

// The residues of the integer rows i = first, first + step, ... of the view
// modulo the field's prime.
template <class Field>
void reduce_rows(const View& a, const int* low, const Field& field, typename Field::residue* residues,
                 int first, int step) {
  for (int i = first; i < a.n; i += step)
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      residues[static_cast<std::size_t>(i) * a.n + j] = x.m == 0 ? 0 : field.residue_of(x.m, x.k - low[i]);
    }
}

// The residues of the integer rows and their elimination modulo p up to the
// first column without a pivot, on a team of threads: each part owns the
// rows r with r % parts == part, reduces them, and clears each column from
// those not yet taken as pivots, with that column's pivot row. The pivot
// rows are left in place; modulo p every choice of pivots gives the same
// verdict and the same kernel.
template <class Field>
class ModularElimination {
 public:
  using residue = typename Field::residue;
  // No kernel is asked for when `kernel` is null.
  ModularElimination(const View& a, const int* low, const Field& field, residue* w, residue* kernel,
                     int* pivot_of, int* candidates, int* column_pivot)
      : a_(a),
        low_(low),
        w_(w),
        n_(a.n),
        field_(field),
        kernel_(kernel),
        pivot_of_(pivot_of),
        candidates_(candidates),
        column_pivot_(column_pivot) {}

  // True when every column has a pivot (the determinant is non-zero mod p);
  // otherwise the kernel vector with 1 in the first column f without one,
  // 0 beyond it, in the field's form.
  bool run(int parts, team* shared) {
    for (int c = 0; c < n_; ++c) column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread] = kUnknown;
    auto work = [this](const team_member& member) { eliminate(member); };
    run_team(shared, parts, work);
    return full_rank_;
  }

 private:
  residue* row(int i) const { return w_ + static_cast<std::size_t>(i) * n_; }

  // The pivot of column c is row c where that row is free and, eliminated
  // up to that column, not zero there, as it almost always is: its owner
  // says so as soon as it knows, and the other parts go on without
  // meeting. Otherwise every part joins in the search for the first free
  // row of all that is not zero in column c.
  void eliminate(const team_member& member) {
    // A copy of its own, which the stores into the rows cannot alias.
    const Field field = field_;
    const int parts = member.parts;
    const int part = member.part;
    for (int i = part; i < n_; i += parts) pivot_of_[i] = -1;
    reduce_rows(a_, low_, field, w_, part, parts);
    int pivot = -1;
    residue inverse = 0;
    int searches = 0;
    const auto unpivoted = [this](int i, int c) { return pivot_of_[i] < 0 || pivot_of_[i] >= c; };
    const auto clear = [&](int i, int c) {
      residue* target = row(i);
      if (pivot < 0 || target[c - 1] == 0) return;
      field.subtract_multiple(target + (c - 1), row(pivot) + (c - 1), static_cast<std::size_t>(n_ - (c - 1)),
                              field.mul(target[c - 1], inverse));
    };
    for (int c = 0; c < n_; ++c) {
      std::atomic_ref<int> said(column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread]);
      if (c % parts == part) {
        const bool diagonal = unpivoted(c, c);
        if (diagonal) clear(c, c);
        if (diagonal && row(c)[c] != 0) pivot_of_[c] = c;
        said.store(diagonal && row(c)[c] != 0 ? c : kSearch, std::memory_order_release);
        if (parts > 1) said.notify_all();
      }
      for (int i = part; i < n_; i += parts)
        if (i != c && unpivoted(i, c)) clear(i, c);
      int chosen = wait_for_change(said, kUnknown);
      if (chosen == kSearch) {
        int first = n_;
        for (int i = part; i < n_ && first == n_; i += parts)
          if (unpivoted(i, c) && row(i)[c] != 0) first = i;
        // Two sets of candidates, so that a part may write the next
        // search's while another still reads this one's.
        int* candidates = candidates_ + static_cast<std::ptrdiff_t>(searches % 2) * kMostParts;
        ++searches;
        candidates[part] = first;
        member.sync();
        chosen = n_;
        for (int other = 0; other < parts; ++other) chosen = std::min(chosen, candidates[other]);
        if (chosen == n_) {
          if (part == 0 && kernel_ != nullptr) find_kernel(c);
          return;
        }
        if (chosen % parts == part) pivot_of_[chosen] = c;
      }
      pivot = chosen;
      inverse = field.inverse(row(pivot)[c]);
    }
    if (part == 0) full_rank_ = true;
  }

  // Columns 0..c-1 have pivots, column c none.
  void find_kernel(int c) {
    const Field& field = field_;
    int* row_of_pivot = column_pivot_ + static_cast<std::ptrdiff_t>(n_) * kSpread;
    for (int i = 0; i < n_; ++i)
      if (pivot_of_[i] >= 0 && pivot_of_[i] < c) row_of_pivot[pivot_of_[i]] = i;
    for (int j = 0; j < n_; ++j) kernel_[j] = 0;
    kernel_[c] = field.one();
    for (int i = c - 1; i >= 0; --i) {
      const residue* pivot_row = row(row_of_pivot[i]);
      residue sum = 0;
      for (int j = i + 1; j <= c; ++j) sum = field.sub(sum, field.mul(pivot_row[j], kernel_[j]));
      kernel_[i] = field.mul(sum, field.inverse(pivot_row[i]));
    }
    full_rank_ = false;
  }

  const View& a_;
  const int* low_;
  residue* w_;
  int n_;
  const Field& field_;
  residue* kernel_;
  static constexpr int kSpread = 16;
  static constexpr int kUnknown = -1;
  static constexpr int kSearch = -2;

  int* pivot_of_;    // per row, the column it is the pivot of, or -1
  int* candidates_;  // 2 x kMostParts
  // Per column, its pivot row, kUnknown or kSearch, each a cache line from
  // the next, for the parts that wait on it; then n for the kernel.
  int* column_pivot_;
  bool full_rank_ = false;
};

// The fraction a/b = x mod p with |a|, b below 2^30, as Wang's rational
// reconstruction finds it; false when there is none.
bool reconstruct(u64 x, u64 p, i64* numerator, i64* denominator) {
  constexpr i64 kBound = i64{1} << 30;
  i64 r0 = static_cast<i64>(p);
  i64 r1 = static_cast<i64>(x);
  i64 t0 = 0;
  i64 t1 = 1;
  while (r1 >= kBound) {
    const i64 q = r0 / r1;
    const i64 r = r0 - q * r1;
    const i64 t = t0 - q * t1;
    r0 = r1;
    r1 = r;
    t0 = t1;
    t1 = t;
  }
  if (t1 == 0 || t1 >= kBound || t1 <= -kBound) return false;
  *numerator = t1 < 0 ? -r1 : r1;
  *denominator = t1 < 0 ? -t1 : t1;
  return true;
}

// An integer vector from the kernel mod p: each entry a rational of small
// height, all times their common denominator. False when that fails or
// leaves 63 bits.
bool integer_vector(const u64* kernel, int n, const Modular& field, i64* y) {
  i64 common = 1;
  for (int j = 0; j < n; ++j) {
    i64 a = 0;
    i64 b = 1;
    if (!reconstruct(field.from_form(kernel[j]), field.p(), &a, &b)) return false;
    const i128 lcm = static_cast<i128>(common) / std::gcd(common, b) * b;
    if (lcm > (i128{1} << 62)) return false;
    common = static_cast<i64>(lcm);
  }
  for (int j = 0; j < n; ++j) {
    i64 a = 0;
    i64 b = 1;
    (void)reconstruct(field.from_form(kernel[j]), field.p(), &a, &b);
    const i128 entry = static_cast<i128>(a) * (common / b);
    if (entry >= (i128{1} << 62) || entry <= -(i128{1} << 62)) return false;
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

// log2 of Hadamard's bound on |det| of the integer rows, rounded up: each
// row's Euclidean length is at most sqrt(n) times its largest magnitude.
double hadamard_bits(const View& a, const int* low) {
  double bits = 1;
  for (int i = 0; i < a.n; ++i) {
    int largest = 0;
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      if (x.m != 0)
        largest = std::max(
            largest, static_cast<int>(std::bit_width(static_cast<u64>(x.m < 0 ? -x.m : x.m))) + x.k - low[i]);
    }
    bits += largest + 0.5 * std::log2(static_cast<double>(a.n)) + 1e-9;
  }
  return bits;
}

// The least exponent of each row of the view; false for a row of zeros.
bool row_lows(const View& a, int* low) {
  for (int i = 0; i < a.n; ++i) {
    bool zero_row = true;
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      if (x.m == 0) continue;
      low[i] = zero_row ? x.k : std::min(low[i], x.k);
      zero_row = false;
    }
    if (zero_row) return false;
  }
  return true;
}

// Whether the determinant of the view's integer rows is zero modulo the
// field's prime; if so, and a kernel is asked for, that holds a vector of
// the kernel mod p.
template <class Field>
bool residue_zero(const View& a, const int* low, const Field& field, typename Field::residue* residues,
                  typename Field::residue* kernel, const Workspace& work) {
  ModularElimination<Field> elimination(a, low, field, residues, kernel, work.pivot_of, work.candidates,
                                        work.candidates + 2 * static_cast<std::ptrdiff_t>(kMostParts));
  return !elimination.run(rows_team(a.n), work.shared);
}

// Whether that kernel vector is one of small rationals that annihilates the
// view exactly.
bool kernel_annihilates(const View& a, const Modular& field, const WideWorkspace& wide) {
  return integer_vector(wide.kernel, a.n, field, wide.vector) && annihilates(a, wide.vector);
}

// The verdict the small prime gives: zero for a row of zeros, not zero for a
// residue that is not; none otherwise. The rows' least exponents are in
// work.low after it.
std::optional<exact_verdict> small_prime_verdict(const View& rows, const Workspace& work) {
  if (!row_lows(rows, work.low)) return exact_verdict::kZero;
  if (!residue_zero(rows, work.low, SmallField(), work.small, nullptr, work)) return exact_verdict::kNonZero;
  return std::nullopt;
}

// The verdict of the 62-bit primes, after the small prime's.
exact_verdict wide_verdict(const View& rows, const Workspace& work, const WideWorkspace& wide) {
  const int n = rows.n;
  const int* row_low = work.low;
  const Modular first(kFirstPrime);
  if (!residue_zero(rows, row_low, first, wide.residues, wide.kernel, work)) return exact_verdict::kNonZero;
  // A dependency of the columns (A·y = 0) or of the rows (y·A = 0) with
  // small coefficients proves a zero at once. The first prime's kernel shows
  // it; each further try would cost an elimination, so only the first prime
  // is asked.
  if (kernel_annihilates(rows, first, wide)) return exact_verdict::kZero;
  const View columns{rows.a, n, true};
  int* column_low = work.low + n;
  if (!row_lows(columns, column_low) ||
      (residue_zero(columns, column_low, first, wide.residues, wide.kernel, work) &&
       kernel_annihilates(columns, first, wide)))
    return exact_verdict::kZero;
  // Otherwise more primes, until their product exceeds Hadamard's bound:
  // every prime taken exceeds 2^61.
  const double needed = hadamard_bits(rows, row_low);
  u64 p = kFirstPrime;
  for (int taken = 1; 61.0 * taken < needed; ++taken) {
    p = prime_below(p);
    if (!residue_zero(rows, row_low, Modular(p), wide.residues, wide.kernel, work))
      return exact_verdict::kNonZero;
  }
  return exact_verdict::kZero;
}

}  // namespace

exact_verdict exact_det_verdict(const double* a, int n, team* shared) {
  const View rows{a, n, false};
  if (n <= kMaxRows) {
    std::uint32_t small[kMaxRows * kMaxRows];
    int low[2 * kMaxRows] = {};
    int pivot_of[kMaxRows] = {};
    int candidates[2 * kMostParts + 17 * kMaxRows] = {};
    const Workspace work{small, low, pivot_of, candidates, nullptr};
    if (const std::optional<exact_verdict> verdict = small_prime_verdict(rows, work)) return *verdict;
    u64 residues[kMaxRows * kMaxRows];
    u64 kernel[kMaxRows];
    i64 vector[kMaxRows];
    return wide_verdict(rows, work, {residues, kernel, vector});
  }
  // Two blocks of the heap: the second, for the 62-bit primes, only where
  // the small prime does not decide.
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t count = size * size;
  auto* block = static_cast<unsigned char*>(heap_alloc(
      1,
      count * sizeof(std::uint32_t) + (20 * size + 2 * static_cast<std::size_t>(kMostParts)) * sizeof(int)));
  if (block == nullptr) return exact_verdict::kNoMemory;
  auto* small = reinterpret_cast<std::uint32_t*>(block);
  auto* low = reinterpret_cast<int*>(small + count);
  int* pivot_of = low + 2 * size;
  int* candidates = pivot_of + size;
  const Workspace work{small, low, pivot_of, candidates, shared};
  std::optional<exact_verdict> verdict = small_prime_verdict(rows, work);
  if (!verdict) {
    auto* residues = static_cast<u64*>(heap_alloc(1, (count + 2 * size) * sizeof(u64)));
    if (residues == nullptr) {
      verdict = exact_verdict::kNoMemory;
    } else {
      verdict = wide_verdict(rows, work,
                             {residues, residues + count, reinterpret_cast<i64*>(residues + count + n)});
      heap_release(residues);
    }
  }
  heap_release(block);
  return *verdict;
}

bool det_sum_in_range(const double* a, int n) {
  ZEVA_ASSERT(n >= 1 && n <= kMaxRows);
  int high = 0;
  int low = 0;
  for (int i = 0; i < n; ++i) {
    int row_high = INT32_MIN;
    int row_low = INT32_MAX;
    for (int j = 0; j < n; ++j) {
      const double x = std::fabs(a[static_cast<std::size_t>(i) * n + j]);
      if (x == 0) continue;
      int e = 0;
      (void)std::frexp(x, &e);
      row_high = std::max(row_high, e);
      row_low = std::min(row_low, e);
    }
    if (row_high == INT32_MIN) continue;  // a zero row: every product is 0
    high += std::max(row_high, 0);
    low += std::min(row_low - 1, 0);
  }
  // ceil(log2 n!) for n = 0..12.
  constexpr int kTermBits[kMaxRows + 1] = {0, 0, 1, 3, 5, 7, 10, 13, 16, 19, 22, 26, 29};
  return high + kTermBits[n] <= 1023 && low >= -1022;
}

}  // namespace zeva::detail
