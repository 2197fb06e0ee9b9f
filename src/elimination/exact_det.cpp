#include "elimination/detail/exact_det.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <utility>

#include "elimination/detail/determinant.h"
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

// Arithmetic modulo an odd p < 2^62 in Montgomery's form (x·2^64 mod p), so
// that a product needs multiplications only.
class Modular {
 public:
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
  u64 inverse(u64 a) const {
    i64 r0 = static_cast<i64>(p_);
    i64 r1 = static_cast<i64>(a);
    i64 t0 = 0;
    i64 t1 = 1;
    while (r1 != 0) {
      const i64 q = r0 / r1;
      r0 = std::exchange(r1, r0 - q * r1);
      t0 = std::exchange(t1, t0 - q * t1);
    }
    return mul(static_cast<u64>(t0 < 0 ? t0 + static_cast<i64>(p_) : t0), cube_);
  }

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

 private:
  u64 wrap(u64 difference) const { return difference + (p_ & (u64{0} - (difference >> 63))); }
  u64 p_;
  u64 minus_inverse_;
  u64 one_;
  u64 square_;  // 2^128 mod p
  u64 cube_;    // 2^192 mod p
};

// Miller-Rabin with the first twelve primes as bases, which decides every
// number below 3.3·10^24.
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
  u64* residues;    // n x n, modulo the current prime, in Montgomery's form
  int* low;         // n for the rows, then n for the columns
  u64* kernel;      // n
  i64* vector;      // n
  int* pivot_of;    // n
  int* candidates;  // 2 x kMostParts + 17n
  team* shared;     // the team to eliminate on, if any
};

// The residues of the integer rows i = first, first + step, ... of the view
// modulo the field's prime.
void reduce_rows(const View& a, const int* low, const Modular& field, u64* residues, int first, int step) {
  const u64 two = field.to_form(2);
  for (int i = first; i < a.n; i += step)
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      if (x.m == 0) {
        residues[static_cast<std::size_t>(i) * a.n + j] = 0;
        continue;
      }
      const u64 magnitude = field.to_form(static_cast<u64>(x.m < 0 ? -x.m : x.m));
      const int t = x.k - low[i];
      const u64 scale = t < 62 ? field.to_form(u64{1} << t) : field.power(two, static_cast<u64>(t));
      const u64 r = field.mul(magnitude, scale);
      residues[static_cast<std::size_t>(i) * a.n + j] = x.m < 0 ? field.sub(0, r) : r;
    }
}

// The residues of the integer rows and their elimination modulo p up to the
// first column without a pivot, on a team of threads: each part owns the
// rows r with r % parts == part, reduces them, and clears each column from
// those not yet taken as pivots, with that column's pivot row. The pivot
// rows are left in place; modulo p every choice of pivots gives the same
// verdict and the same kernel.
class ModularElimination {
 public:
  ModularElimination(const View& a, const int* low, const Modular& field, u64* w, u64* kernel, int* pivot_of,
                     int* candidates, int* column_pivot)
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
  // 0 beyond it, in Montgomery's form.
  bool run(int parts, team* shared) {
    for (int c = 0; c < n_; ++c) column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread] = kUnknown;
    auto work = [this](const team_member& member) { eliminate(member); };
    run_team(shared, parts, work);
    return full_rank_;
  }

 private:
  u64* row(int i) const { return w_ + static_cast<std::size_t>(i) * n_; }

  // The pivot of column c is row c where that row is free and, eliminated
  // up to that column, not zero there, as it almost always is: its owner
  // says so as soon as it knows, and the other parts go on without
  // meeting. Otherwise every part joins in the search for the first free
  // row of all that is not zero in column c.
  void eliminate(const team_member& member) {
    // A copy of its own, which the stores into the rows cannot alias.
    const Modular field = field_;
    const int parts = member.parts;
    const int part = member.part;
    for (int i = part; i < n_; i += parts) pivot_of_[i] = -1;
    reduce_rows(a_, low_, field, w_, part, parts);
    int pivot = -1;
    u64 inverse = 0;
    int searches = 0;
    const auto free = [this](int i, int c) { return pivot_of_[i] < 0 || pivot_of_[i] >= c; };
    const auto clear = [&](int i, int c) {
      u64* target = row(i);
      if (pivot < 0 || target[c - 1] == 0) return;
      const Modular::Multiplier f = field.multiplier(field.mul(target[c - 1], inverse));
      const u64* source = row(pivot);
      for (int j = c - 1; j < n_; ++j) target[j] = field.sub(target[j], field.times(f, source[j]));
    };
    for (int c = 0; c < n_; ++c) {
      std::atomic_ref<int> said(column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread]);
      if (c % parts == part) {
        const bool diagonal = free(c, c);
        if (diagonal) clear(c, c);
        if (diagonal && row(c)[c] != 0) pivot_of_[c] = c;
        said.store(diagonal && row(c)[c] != 0 ? c : kSearch, std::memory_order_release);
        if (parts > 1) said.notify_all();
      }
      for (int i = part; i < n_; i += parts)
        if (i != c && free(i, c)) clear(i, c);
      int chosen = wait_for_change(said, kUnknown);
      if (chosen == kSearch) {
        int first = n_;
        for (int i = part; i < n_ && first == n_; i += parts)
          if (free(i, c) && row(i)[c] != 0) first = i;
        // Two sets of candidates, so that a part may write the next
        // search's while another still reads this one's.
        int* candidates = candidates_ + static_cast<std::ptrdiff_t>(searches % 2) * kMostParts;
        ++searches;
        candidates[part] = first;
        member.sync();
        chosen = n_;
        for (int other = 0; other < parts; ++other) chosen = std::min(chosen, candidates[other]);
        if (chosen == n_) {
          if (part == 0) find_kernel(c);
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
    const Modular& field = field_;
    int* row_of_pivot = column_pivot_ + static_cast<std::ptrdiff_t>(n_) * kSpread;
    for (int i = 0; i < n_; ++i)
      if (pivot_of_[i] >= 0 && pivot_of_[i] < c) row_of_pivot[pivot_of_[i]] = i;
    for (int j = 0; j < n_; ++j) kernel_[j] = 0;
    kernel_[c] = field.one();
    for (int i = c - 1; i >= 0; --i) {
      const u64* pivot_row = row(row_of_pivot[i]);
      u64 sum = 0;
      for (int j = i + 1; j <= c; ++j) sum = field.sub(sum, field.mul(pivot_row[j], kernel_[j]));
      kernel_[i] = field.mul(sum, field.inverse(pivot_row[i]));
    }
    full_rank_ = false;
  }

  const View& a_;
  const int* low_;
  u64* w_;
  int n_;
  const Modular& field_;
  u64* kernel_;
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

i64 gcd(i64 a, i64 b) {
  while (b != 0) a = std::exchange(b, a % b);
  return a;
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
    const i128 lcm = static_cast<i128>(common) / gcd(common, b) * b;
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
// 971, up to 2^31 terms), the positive and the negative ones apart, in 36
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
// field's prime; if so, work.kernel holds a vector of the kernel mod p.
bool residue_zero(const View& a, const int* low, const Modular& field, const Workspace& work) {
  ModularElimination elimination(a, low, field, work.residues, work.kernel, work.pivot_of, work.candidates,
                                 work.candidates + 2 * static_cast<std::ptrdiff_t>(kMostParts));
  return !elimination.run(rows_team(a.n), work.shared);
}

// Whether that kernel vector is one of small rationals that annihilates the
// view exactly.
bool kernel_annihilates(const View& a, const Modular& field, const Workspace& work) {
  return integer_vector(work.kernel, a.n, field, work.vector) && annihilates(a, work.vector);
}

exact_verdict decide(const double* a, int n, const Workspace& work) {
  const View rows{a, n, false};
  int* row_low = work.low;
  if (!row_lows(rows, row_low)) return exact_verdict::kZero;
  const Modular first(kFirstPrime);
  if (!residue_zero(rows, row_low, first, work)) return exact_verdict::kNonZero;
  // A dependency of the columns (A·y = 0) or of the rows (y·A = 0) with
  // small coefficients proves a zero at once. The first prime's kernel shows
  // it; each further try would cost an elimination, so only the first prime
  // is asked.
  if (kernel_annihilates(rows, first, work)) return exact_verdict::kZero;
  const View columns{a, n, true};
  int* column_low = work.low + n;
  if (!row_lows(columns, column_low) ||
      (residue_zero(columns, column_low, first, work) && kernel_annihilates(columns, first, work)))
    return exact_verdict::kZero;
  // Otherwise more primes, until their product exceeds Hadamard's bound:
  // every prime taken exceeds 2^61.
  const double needed = hadamard_bits(rows, row_low);
  u64 p = kFirstPrime;
  for (int taken = 1; 61.0 * taken < needed; ++taken) {
    p = prime_below(p);
    if (!residue_zero(rows, row_low, Modular(p), work)) return exact_verdict::kNonZero;
  }
  return exact_verdict::kZero;
}

}  // namespace

exact_verdict exact_det_verdict(const double* a, int n, team* shared) {
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (n <= kMaxRows) {
    u64 residues[kMaxRows * kMaxRows];
    int low[2 * kMaxRows] = {};
    u64 kernel[kMaxRows];
    i64 vector[kMaxRows];
    int pivot_of[kMaxRows] = {};
    int candidates[2 * kMostParts + 17 * kMaxRows] = {};
    return decide(a, n, {residues, low, kernel, vector, pivot_of, candidates, nullptr});
  }
  const std::size_t size = static_cast<std::size_t>(n);
  const std::size_t bytes =
      (count + 2 * size) * sizeof(u64) + (20 * size + 2 * static_cast<std::size_t>(kMostParts)) * sizeof(int);
  auto* block = static_cast<unsigned char*>(heap_alloc(1, bytes));
  if (block == nullptr) return exact_verdict::kNoMemory;
  auto* residues = reinterpret_cast<u64*>(block);
  auto* kernel = residues + count;
  auto* vector = reinterpret_cast<i64*>(kernel + n);
  auto* low = reinterpret_cast<int*>(vector + n);
  int* pivot_of = low + 2 * size;
  int* candidates = pivot_of + size;
  const exact_verdict verdict = decide(a, n, {residues, low, kernel, vector, pivot_of, candidates, shared});
  heap_release(block);
  return verdict;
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
