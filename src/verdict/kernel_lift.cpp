#include "verdict/detail/kernel_lift.h"

#include <gmpxx.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstdint>
#include <cstring>

#include "platform/detail/assert.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/fields.h"

namespace zeva::detail {
namespace {

using limb = mp_limb_t;
static_assert(sizeof(limb) == sizeof(u64), "limbs of 64 bits");

constexpr u64 kPrime = SmallField::kPrime;

// p^-1 modulo 2^128, by Newton's iteration: a multiple of p divided by p is
// its product with it.
constexpr u128 prime_inverse() {
  u128 inverse = kPrime;
  for (int step = 0; step < 7; ++step) inverse *= 2 - kPrime * inverse;
  return inverse;
}
constexpr u128 kPrimeInverse = prime_inverse();

// Every integer element has at most this many bits, so that a residual's
// products and sums stay below 2^127 (n < 2^30, digits below 2^31).
constexpr int kMostElementBits = 62;

// v mod p, for any v of 128 bits: 2^64 is 4 modulo p.
u32 residue_of(i128 v) {
  const u128 magnitude = v < 0 ? -static_cast<u128>(v) : static_cast<u128>(v);
  const u64 low = SmallField::reduce(static_cast<u64>(magnitude));
  const u64 high = SmallField::reduce(static_cast<u64>(magnitude >> 64));
  const u32 r = SmallField::reduce(4 * high + low);
  return v < 0 && r != 0 ? static_cast<u32>(kPrime - r) : r;
}

// Limbs of this workspace read as an integer of GMP's, without a copy.
struct Limbs {
  explicit Limbs(const limb* limbs, long size) { view = mpz_roinit_n(storage, limbs, size); }
  mpz_t storage;
  mpz_srcptr view;
};

// The denominator b of the fraction a/b = u modulo M with |a|, b <= sqrt(M / 2),
// by Euclid's algorithm stopped halfway (Wang's rational reconstruction);
// false when there is none.
bool reconstruct_denominator(mpz_srcptr u, mpz_srcptr modulus, mpz_ptr denominator) {
  const mpz_class m(modulus);
  mpz_class bound = m / 2;
  bound = sqrt(bound);
  mpz_class x;
  mpz_fdiv_r(x.get_mpz_t(), u, modulus);
  const Remainders<mpz_class> s = euclid<mpz_class>(m, x, bound + 1);
  if (s.t1 == 0 || abs(s.t1) > bound) return false;
  mpz_abs(denominator, s.t1.get_mpz_t());
  return true;
}

// The rows' elimination modulo p by position: position k holds row
// row_of[k], whose pivot is in column pivot_column[k], columns increasing
// with k; the rows without a pivot follow. Its residues are those of the
// integers with the columns' powers of two taken out as well: U's columns
// times 2^-column[j] modulo p, L as it was.
struct Elimination {
  const std::uint32_t* lu;  // n x n, by row
  int* row_of;              // n
  int* pivot_column;        // n
  u32* pivot_inverse;       // n
  int rank = 0;
  int free_column = -1;  // the first column without a pivot
};

void adopt(const small_elimination& rows, int n, const Scaling& scale, Elimination* e) {
  const SmallField field;
  int* row_of_column = e->pivot_column;  // by column first, then by position
  std::fill(row_of_column, row_of_column + n, -1);
  for (int i = 0; i < n; ++i)
    if (rows.pivot_of[i] >= 0) row_of_column[rows.pivot_of[i]] = i;
  int k = 0;
  for (int c = 0; c < n; ++c) {
    if (row_of_column[c] < 0) {
      if (e->free_column < 0) e->free_column = c;
      continue;
    }
    e->row_of[k++] = row_of_column[c];
  }
  e->rank = k;
  for (int i = 0; i < n; ++i)
    if (rows.pivot_of[i] < 0) e->row_of[k++] = i;
  for (k = 0; k < e->rank; ++k) {
    const int i = e->row_of[k];
    const int c = rows.pivot_of[i];
    e->pivot_column[k] = c;
    u32* u = rows.residues + static_cast<std::size_t>(i) * n;
    for (int j = c; j < n; ++j) u[j] = field.mul(u[j], u32{1} << ((31 - scale.column[j] % 31) % 31));
    e->pivot_inverse[k] = field.inverse(u[c]);
  }
  e->lu = rows.residues;
}

// The lifting's state, by position k < r for the rows and by column for the
// digits: one more p-adic digit of y_P per step.
struct LiftingBuffers {
  u32* columns;    // r x r: row k is A[R, P]'s column k of U above the diagonal, then of L below it
  i128* residual;  // r
  u32* digit;      // n
  u32* forward;    // n
  long* sizes;     // r + 1: the numerators', then d's
  limb* lifted;    // r x limbs: y_P modulo p^k, by position
  limb* vector;    // r x limbs: the numerators d·y_P
  limb* denominator;
  limb* power;  // p^k
  int limbs;
};

class Lifting {
 public:
  Lifting(const i64* integers, int n, const Elimination& e, const LiftingBuffers& b, team* shared)
      : integers_(integers), n_(n), e_(e), b_(b), team_(shared), parts_(rows_team(e.rank)) {
    b_.power[0] = 1;
    const std::size_t r = static_cast<std::size_t>(e_.rank);
    for (std::size_t k = 0; k < r; ++k) {
      b_.residual[k] = -integer(e_.row_of[k], e_.free_column);
      const u32* row = lu_row(static_cast<int>(k));
      for (std::size_t s = 0; s < r; ++s) b_.columns[s * r + k] = row[e_.pivot_column[s]];
    }
  }

  // One digit: x = A[R, P]^-1·residual modulo p, then residual =
  // (residual - A[R, P]·x) / p exactly, and y_P += x·p^k, each row on a
  // part of the team.
  void step() {
    solve();
    auto rows = [this](const team_member& member) {
      for (int k = member.part; k < e_.rank; k += member.parts) {
        const i64* a = integers_ + static_cast<std::size_t>(e_.row_of[k]) * n_;
        i128 sum = 0;
        for (int j = 0; j < n_; ++j) sum += static_cast<i128>(a[j]) * b_.digit[j];
        b_.residual[k] = static_cast<i128>(static_cast<u128>(b_.residual[k] - sum) * kPrimeInverse);
        limb* y = lifted(k);
        y[power_size_] += mpn_addmul_1(y, b_.power, power_size_, b_.digit[e_.pivot_column[k]]);
      }
    };
    run_team(team_, parts_, rows);
    const limb carry = mpn_mul_1(b_.power, b_.power, power_size_, kPrime);
    if (carry != 0) b_.power[power_size_++] = carry;
  }

  enum class outcome { kKernel, kNotYet, kNoKernel };

  // Whether y_P modulo p^k, made rational, gives the kernel vector: d with
  // every d·y_k an integer, that vector checked against every row exactly,
  // the pivot rows first. Once the pivot rows hold, y_P is the system's one
  // solution, and a row beyond them that fails shows that no such vector
  // exists.
  outcome check() {
    const Limbs modulus(b_.power, power_size_);
    if (!numerators(modulus.view)) return outcome::kNotYet;
    // Each part its rows in turn, the pivot rows first: a part stops at its
    // first row that fails, and all stop once a pivot row has.
    std::atomic<int> failed{0};
    constexpr int kPivotRow = 1;
    constexpr int kOtherRow = 2;
    auto rows = [&](const team_member& member) {
      for (int k = member.part; k < n_ && (failed.load(std::memory_order_relaxed) & kPivotRow) == 0;
           k += member.parts)
        if (!annihilated(e_.row_of[k])) {
          failed.fetch_or(k < e_.rank ? kPivotRow : kOtherRow, std::memory_order_relaxed);
          break;
        }
    };
    run_team(team_, rows_team(n_), rows);
    const int which = failed.load(std::memory_order_relaxed);
    if ((which & kPivotRow) != 0) return outcome::kNotYet;
    return which != 0 ? outcome::kNoKernel : outcome::kKernel;
  }

 private:
  i64 integer(int i, int j) const { return integers_[static_cast<std::size_t>(i) * n_ + j]; }
  const u32* lu_row(int k) const { return e_.lu + static_cast<std::size_t>(e_.row_of[k]) * n_; }
  limb* lifted(int k) const { return b_.lifted + static_cast<std::size_t>(k) * b_.limbs; }
  limb* numerator(int k) const { return b_.vector + static_cast<std::size_t>(k) * b_.limbs; }

  // digit = x by column (zero where there is no pivot), from L·U·x = the
  // residuals modulo p, by columns of L, then of U.
  void solve() const {
    const SmallField field;
    const std::size_t r = static_cast<std::size_t>(e_.rank);
    u32* z = b_.forward;
    for (std::size_t k = 0; k < r; ++k) z[k] = residue_of(b_.residual[k]);
    for (std::size_t k = 0; k + 1 < r; ++k)
      if (z[k] != 0) field.subtract_multiple(z + k + 1, b_.columns + k * r + k + 1, r - k - 1, z[k]);
    for (std::size_t k = r; k-- > 0;) {
      const u32 x = field.mul(z[k], e_.pivot_inverse[k]);
      b_.digit[e_.pivot_column[k]] = x;
      if (x != 0 && k > 0) field.subtract_multiple(z, b_.columns + k * r, k, x);
    }
  }

  // u = d·y_k modulo p^k, between -p^k/2 and p^k/2; whether it is small
  // enough to be a numerator with denominator d: 2·|u|·d < p^k.
  bool symmetric_multiple(int k, const mpz_class& d, mpz_srcptr modulus, mpz_class* u) const {
    mpz_mul(u->get_mpz_t(), d.get_mpz_t(), Limbs(lifted(k), power_size_).view);
    mpz_fdiv_r(u->get_mpz_t(), u->get_mpz_t(), modulus);
    if (mpz_cmp(u->get_mpz_t(), half_.get_mpz_t()) > 0) mpz_sub(u->get_mpz_t(), u->get_mpz_t(), modulus);
    return *u == 0 || mpz_sizeinbase(u->get_mpz_t(), 2) + mpz_sizeinbase(d.get_mpz_t(), 2) + 1 <
                          mpz_sizeinbase(modulus, 2);
  }

  // The numerators d·y_P and d, stored, where every one is small: d the
  // product of the denominators that reconstruction finds for the first
  // d·y_k that is not small, each time from y_0 again, while d stays below
  // sqrt(p^k).
  bool numerators(mpz_srcptr modulus) {
    mpz_class d = 1;
    mpz_class u;
    mpz_class b;
    mpz_fdiv_q_2exp(half_.get_mpz_t(), modulus, 1);
    const std::size_t half_bits = mpz_sizeinbase(modulus, 2) / 2 + 1;
    for (int k = 0; k < e_.rank;) {
      if (symmetric_multiple(k, d, modulus, &u)) {
        store(u.get_mpz_t(), numerator(k), &b_.sizes[k]);
        ++k;
        continue;
      }
      if (!reconstruct_denominator(u.get_mpz_t(), modulus, b.get_mpz_t()) || b == 1) return false;
      d *= b;
      if (mpz_sizeinbase(d.get_mpz_t(), 2) > half_bits) return false;
      k = 0;
    }
    store(d.get_mpz_t(), b_.denominator, &b_.sizes[e_.rank]);
    return true;
  }

  static void store(mpz_srcptr u, limb* to, long* size) {
    const std::size_t count = mpz_size(u);
    std::copy_n(mpz_limbs_read(u), count, to);
    *size = mpz_sgn(u) < 0 ? -static_cast<long>(count) : static_cast<long>(count);
  }

  // Whether row i of the integers times v is zero: v_P the stored
  // numerators, v_f = d.
  bool annihilated(int i) const {
    mpz_class sum;
    const auto add = [&](mpz_srcptr v, i64 a) {
      if (a > 0) mpz_addmul_ui(sum.get_mpz_t(), v, static_cast<unsigned long>(a));
      if (a < 0) mpz_submul_ui(sum.get_mpz_t(), v, static_cast<unsigned long>(-a));
    };
    for (int k = 0; k < e_.rank; ++k)
      add(Limbs(numerator(k), b_.sizes[k]).view, integer(i, e_.pivot_column[k]));
    add(Limbs(b_.denominator, b_.sizes[e_.rank]).view, integer(i, e_.free_column));
    return sum == 0;
  }

  const i64* integers_;
  int n_;
  const Elimination& e_;
  LiftingBuffers b_;
  team* team_;
  int parts_;
  int power_size_ = 1;
  mpz_class half_;  // p^k / 2, rounded down, in a check
};

// The integer rows, element (i, j) m·2^(k - scale); false when one has more
// than kMostElementBits bits.
bool integer_elements(const View& a, const Scaling& scale, i64* integers) {
  for (int i = 0; i < a.n; ++i)
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      const int shift = x.m == 0 ? 0 : x.k - scale.of(i, j);
      const int bits = static_cast<int>(std::bit_width(static_cast<u64>(x.m < 0 ? -x.m : x.m)));
      if (bits + shift > kMostElementBits) return false;
      integers[static_cast<std::size_t>(i) * a.n + j] = x.m * (i64{1} << shift);
    }
  return true;
}

// The lifting from its elimination on: digits until the check succeeds or
// gives up, or until p^k exceeds twice the product of Hadamard's bounds on
// the numerators and the denominator (with room for the reconstruction),
// where the solution is exact and a last check decides.
bool lift(const View& a, const Scaling& scale, const i64* integers, const Elimination& e, team* shared) {
  const int most_digits = static_cast<int>((2 * hadamard_bits(a, scale) + 64) / 30.99) + 1;
  const std::size_t limbs = static_cast<std::size_t>(most_digits) * 31 / 64 + 2;
  const std::size_t n = static_cast<std::size_t>(a.n);
  const std::size_t r = static_cast<std::size_t>(e.rank);
  LiftingBuffers buffers{};
  heap_array<unsigned char> block;
  if (!carve_block(&block, heap_part<i128>{&buffers.residual, r},
                   heap_part<limb>{&buffers.lifted, (2 * r + 2) * limbs},
                   heap_part<long>{&buffers.sizes, r + 1}, heap_part<u32>{&buffers.digit, 2 * n + r * r}))
    return false;
  buffers.vector = buffers.lifted + r * limbs;
  buffers.denominator = buffers.vector + r * limbs;
  buffers.power = buffers.denominator + limbs;
  buffers.forward = buffers.digit + n;
  buffers.columns = buffers.forward + n;
  buffers.limbs = static_cast<int>(limbs);
  // A team of its own where there is none to share, for all the steps.
  team own(shared != nullptr ? 1 : rows_team(a.n));
  Lifting lifting(integers, a.n, e, buffers, shared != nullptr ? shared : &own);
  bool shown = false;
  for (int k = 1, next = kLiftFirstDigits; k <= most_digits; ++k) {
    lifting.step();
    if (k != next && k != most_digits) continue;
    next = k + std::max(kLiftFirstDigits, k / kLiftCheckShare);
    const Lifting::outcome outcome = lifting.check();
    if (outcome == Lifting::outcome::kNotYet) continue;
    shown = outcome == Lifting::outcome::kKernel;
    break;
  }
  return shown;
}

}  // namespace

bool lifted_kernel_shown(const View& a, const Scaling& scale, const small_elimination& rows, team* shared) {
  const std::size_t n = static_cast<std::size_t>(a.n);
  heap_array<unsigned char> block;
  i64* integers = nullptr;
  u32* pivot_inverse = nullptr;
  int* row_of = nullptr;
  if (!carve_block(&block, heap_part<i64>{&integers, n * n}, heap_part<u32>{&pivot_inverse, n},
                   heap_part<int>{&row_of, 2 * n}))
    return false;
  bool shown = false;
  if (integer_elements(a, scale, integers)) {
    Elimination e{nullptr, row_of, row_of + n, pivot_inverse};
    adopt(rows, a.n, scale, &e);
    ZEVA_ASSERT(e.rank < a.n);
    shown = lift(a, scale, integers, e, shared);
  }
  return shown;
}

}  // namespace zeva::detail
