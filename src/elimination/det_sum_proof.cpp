#include "elimination/detail/det_sum_proof.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <utility>

#include "platform/detail/floating.h"
#include "platform/detail/heap.h"

namespace zeva::detail {
namespace {

// Column sets are bit masks over n <= 12 columns. Every dynamic programme
// runs over the sets in increasing numeric order, so that C without j is
// done before C. Over bottom minors, set C expands row n - |C| (0-based);
// the columns of C are taken in increasing order and t counts them, zero
// elements included, for the sign (-1)^t.
constexpr int kSets = 1 << kMaxRows;

// |C| for every column set: a portable build has no popcount instruction, and
// the library call costs more than the loops' own work.
constexpr auto kSetSize = [] {
  std::array<unsigned char, kSets> size{};
  for (int set = 1; set < kSets; ++set) size[set] = static_cast<unsigned char>(size[set >> 1] + (set & 1));
  return size;
}();

// gamma_k = k u / (1 - k u), u = 2^-53, rounded up: kGamma[k]. It bounds the
// relative error of k rounded operations (N. J. Higham, Accuracy and Stability
// of Numerical Algorithms, 2nd ed., SIAM 2002, Lemma 3.1).
constexpr double kGamma[kMaxRows + 1] = {
    0,
    0x1.0000000000001p-53,
    0x1.0000000000002p-52,
    0x1.8000000000003p-52,
    0x1.0000000000003p-51,
    0x1.4000000000004p-51,
    0x1.8000000000005p-51,
    0x1.c000000000007p-51,
    0x1.0000000000005p-50,
    0x1.2000000000006p-50,
    0x1.4000000000007p-50,
    0x1.6000000000008p-50,
    0x1.800000000000ap-50,
};

// gamma_(n! - 1), rounded up, for the n! - 1 additions of the sum: kGammaSum[n].
constexpr double kGammaSum[kMaxRows + 1] = {
    0,
    0,
    0x1.0000000000001p-53,
    0x1.4000000000004p-51,
    0x1.7000000000011p-49,
    0x1.dc0000000006fp-47,
    0x1.67800000001f9p-44,
    0x1.3af0000000c1cp-41,
    0x1.3afe0000060e6p-38,
    0x1.625fc0003d51ap-35,
    0x1.baf7f802fe7d4p-32,
    0x1.308a7f96a493ap-28,
    0x1.c8cfc1879263ap-25,
};

constexpr double kFactorial[kMaxRows + 1] = {1,    1,     2,      6,       24,       120,      720,
                                             5040, 40320, 362880, 3628800, 39916800, 479001600};

constexpr double kEta = 0x1p-1074;  // bounds the underflow error of one product

// Beyond the exponent of every bit of a double, for minima and maxima.
constexpr int kAboveExponents = 2000;
constexpr int kBelowExponents = -2000;

// Outward rounding: after a round-to-nearest operation on values >= +0, the
// next double up is above the exact result, also at 0 and among subnormals
// (+0 steps to 2^-1074, DBL_MAX to inf, inf to NaN, all caught by the
// finiteness tests). down clamps what is not positive to 0.
double up(double x) { return std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) + 1); }
double down(double x) { return x > 0 ? std::bit_cast<double>(std::bit_cast<std::uint64_t>(x) - 1) : 0.0; }
double up_sum(double x, double y) { return up(x + y); }
double up_product(double x, double y) { return up(x * y); }

i128 magnitude(i128 x) { return x < 0 ? -x : x; }

// Row i (0-based) of an n x n matrix.
template <typename T>
const T* row_of(const T* a, int n, int i) {
  return a + static_cast<std::ptrdiff_t>(i) * n;
}

// The dynamic programmes' arrays, one entry per column set. At 12 rows they
// take 356 KiB, more than a thread's stack can be asked to hold, so each
// decision takes a block of its own from the heap, sized for its n.
class Workspace {
 public:
  explicit Workspace(int n) {
    // Into locals, so that no member's address escapes to the carver and
    // the pointers stay in registers through the loops.
    const std::size_t sets = std::size_t{1} << n;
    i128* wide = nullptr;
    double* real = nullptr;
    bool* flags = nullptr;
    if (!carve_block(&block_, heap_part<i128>{&wide, 2 * sets}, heap_part<double>{&real, 7 * sets},
                     heap_part<bool>{&flags, sets}))
      return;
    det = wide;
    phi = wide + sets;
    ok = flags;
    double** const arrays[] = {&largest, &permanent, &minor, &error, &above, &below, &spare};
    for (double** array : arrays) {
      *array = real;
      real += sets;
    }
  }
  bool ready() const { return static_cast<bool>(block_); }

  i128* det = nullptr;
  i128* phi = nullptr;
  double* largest = nullptr;
  double* permanent = nullptr;
  double* minor = nullptr;
  double* error = nullptr;
  double* above = nullptr;  // the minor's magnitude rounded up
  double* below = nullptr;  // rounded down, never below 0
  double* spare = nullptr;  // the partial-sum bound less the minor's magnitude
  bool* ok = nullptr;

 private:
  heap_array<unsigned char> block_;
};

// Calls visit(j, t, sub) for the columns j of set C in increasing order, t
// counting from 0, sub being C without j.
template <typename Visit>
void for_each_column(unsigned set, Visit visit) {
  int t = 0;
  for (unsigned rest = set; rest != 0; rest &= rest - 1, ++t) {
    const int j = std::countr_zero(rest);
    visit(j, t, set & ~(1U << j));
  }
}

// Insertion sort of a dozen values: std::sort's larger thresholds only
// confuse the compiler's bounds warnings here.
void sort_small(int* values, int n) {
  for (int k = 1; k < n; ++k)
    for (int i = k; i > 0 && values[i - 1] > values[i]; --i) std::swap(values[i - 1], values[i]);
}

// The exponent of the lowest set bit of each non-zero element, and its frexp
// exponent; the odd integer o with a = o * 2^low.
struct Split {
  long long odd[kMaxRows * kMaxRows];
  int low[kMaxRows * kMaxRows];
  int top[kMaxRows * kMaxRows];
};

void split(const double* a, int n, Split* s) {
  for (int k = 0; k < n * n; ++k) {
    if (a[k] == 0) continue;
    int exponent = 0;
    const double fraction = std::frexp(a[k], &exponent);
    const auto significand = static_cast<long long>(std::ldexp(fraction, 53));
    const int zeros =
        std::countr_zero(static_cast<unsigned long long>(significand < 0 ? -significand : significand));
    s->odd[k] = significand / (1LL << zeros);
    s->low[k] = exponent - 53 + zeros;
    s->top[k] = exponent;
  }
}

// Step 2: some permutation avoids every exact zero.
bool some_term_avoids_zeros(Workspace& work, const double* a, int n) {
  const unsigned full = (1U << n) - 1;
  work.ok[0] = true;
  for (unsigned set = 1; set <= full; ++set) {
    const double* row = row_of(a, n, n - kSetSize[set]);
    bool ok = false;
    for_each_column(set, [&](int j, int, unsigned sub) { ok = ok || (row[j] != 0 && work.ok[sub]); });
    work.ok[set] = ok;
  }
  return work.ok[full];
}

// Step 3: an infinite element and an exact zero in another row and column.
bool infinity_meets_zero(const double* a, int n) {
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      if (!std::isinf(a[i * n + j])) continue;
      for (int k = 0; k < n; ++k)
        for (int l = 0; l < n; ++l)
          if (k != i && l != j && a[k * n + l] == 0) return true;
    }
  return false;
}

// The product of the maxima of the rows (or columns) of m is at most 2^53;
// the product stops growing once above.
bool maxima_product_fits(const long long* m, int n, bool by_rows) {
  constexpr u128 kLimit = static_cast<u128>(1) << 53;
  u128 product = 1;
  for (int i = 0; i < n; ++i) {
    unsigned long long largest = 0;
    for (int j = 0; j < n; ++j) {
      const long long x = by_rows ? m[i * n + j] : m[j * n + i];
      largest = std::max(largest, static_cast<unsigned long long>(x < 0 ? -x : x));
    }
    product *= largest;
    if (product > kLimit) return false;
  }
  return true;
}

// Step 4: the elements as integers times powers of two, and the determinant
// and the partial-sum bound of the integers. False when the integers or
// their products are too large for 128 bits to be safe.
bool integer_side(Workspace& work, const double* a, int n, const Split& s, sum_proof* p) {
  for (int i = 0; i < n; ++i) {
    p->row_shift[i] = kAboveExponents;
    for (int j = 0; j < n; ++j)
      if (a[i * n + j] != 0) p->row_shift[i] = std::min(p->row_shift[i], s.low[i * n + j]);
  }
  for (int j = 0; j < n; ++j) {
    p->column_shift[j] = kAboveExponents;
    for (int i = 0; i < n; ++i)
      if (a[i * n + j] != 0)
        p->column_shift[j] = std::min(p->column_shift[j], s.low[i * n + j] - p->row_shift[i]);
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const int k = i * n + j;
      p->m[k] = 0;
      if (a[k] == 0) continue;
      const int shift = s.low[k] - p->row_shift[i] - p->column_shift[j];
      const auto bits = static_cast<int>(
          std::bit_width(static_cast<unsigned long long>(s.odd[k] < 0 ? -s.odd[k] : s.odd[k])));
      if (bits + shift > 54) return false;
      p->m[k] = s.odd[k] * (1LL << shift);
    }
  if (!maxima_product_fits(p->m, n, true) && !maxima_product_fits(p->m, n, false)) return false;

  // Under the product test every determinant, bound and intermediate sum is
  // at most a permanent of |m|, below 12! * 2^53 < 2^82.
  const unsigned full = (1U << n) - 1;
  work.det[0] = 1;
  work.phi[0] = 1;
  for (unsigned set = 1; set <= full; ++set) {
    const long long* row = row_of(p->m, n, n - kSetSize[set]);
    i128 det = 0;
    i128 sum = 0;
    i128 widest = 0;
    for_each_column(set, [&](int j, int t, unsigned sub) {
      if (row[j] == 0) return;
      const i128 term = static_cast<i128>(row[j]) * work.det[sub];
      det += t % 2 == 0 ? term : -term;
      const i128 element = magnitude(row[j]);
      const i128 minor = magnitude(work.det[sub]);
      sum += element * minor;
      widest = std::max(widest, element * (work.phi[sub] - minor));
    });
    work.det[set] = det;
    work.phi[set] = sum + widest;
  }
  p->det_m = work.det[full];
  p->phi_m = work.phi[full];
  p->shift = 0;
  for (int k = 0; k < n; ++k) p->shift += p->row_shift[k] + p->column_shift[k];
  return true;
}

// Every prefix of every term, an integer below 2^53 times 2^E, has E within
// [-1074, 970]: row_shift(1..k) summed, plus at most the k largest column
// shifts.
bool exponents_fit(const sum_proof& p, int n) {
  int columns[kMaxRows];
  for (int k = 0; k < n; ++k) columns[k] = p.column_shift[k];
  sort_small(columns, n);
  int rows = 0;
  int widest = 0;
  for (int k = 0; k < n; ++k) {
    rows += p.row_shift[k];
    widest += columns[n - 1 - k];
    if (rows < -1074 || rows + widest > 970) return false;
  }
  return true;
}

// Step 5: the largest computed |prefix| over the top rows placed in each
// column set, rounded as the sum rounds its products. -1 when one overflows,
// 0 when every computed product is +-0, 1 otherwise.
int computed_products(Workspace& work, const double* a, int n) {
  const unsigned full = (1U << n) - 1;
  work.largest[0] = 1;
  for (unsigned set = 1; set <= full; ++set) {
    const double* row = row_of(a, n, kSetSize[set] - 1);
    double largest = 0;
    for_each_column(set, [&](int j, int, unsigned sub) {
      largest = std::max(largest, work.largest[sub] * std::fabs(row[j]));
    });
    if (std::isinf(largest)) return -1;
    work.largest[set] = largest;
  }
  return work.largest[full] == 0 ? 0 : 1;
}

// The 128-bit value times 2^exponent as a double rounded down (upward false)
// or up.
double scaled_bound(i128 value, int exponent, bool upward) {
  double x = static_cast<double>(value);
  if (upward && static_cast<i128>(x) < value) x = up(x);
  if (!upward && static_cast<i128>(x) > value) x = down(x);
  x = std::ldexp(x, exponent);
  if (x < DBL_MIN) x = upward ? up(x) : down(x);
  return x;
}

// Step 6a: rows and then columns scaled by powers of two, exactly, so that
// sub-permanents of badly scaled rows do not overflow needlessly.
void scale(const double* a, int n, const Split& s, sum_proof* p, int* row_exponent, int* column_exponent) {
  p->tau = 0;
  for (int i = 0; i < n; ++i) {
    int top = kBelowExponents;
    int low = kAboveExponents;
    for (int j = 0; j < n; ++j)
      if (a[i * n + j] != 0) {
        top = std::max(top, s.top[i * n + j]);
        low = std::min(low, s.low[i * n + j]);
      }
    row_exponent[i] = std::min(top, low + 1074);  // no bit falls below 2^-1074
    p->tau += row_exponent[i];
  }
  for (int j = 0; j < n; ++j) {
    int top = kBelowExponents;
    for (int i = 0; i < n; ++i)
      if (a[i * n + j] != 0) top = std::max(top, s.top[i * n + j] - row_exponent[i]);
    column_exponent[j] = std::min(0, top);  // scaling up only
    p->tau += column_exponent[j];
  }
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      p->scaled[i * n + j] = std::ldexp(a[i * n + j], -row_exponent[i] - column_exponent[j]);
}

// Step 6b and 6c: the permanent of |scaled| rounded up, and the bound of the
// products' rounding errors: gamma_(n-1) times the permanent, plus the
// underflow errors, each carried by the suffix of rows after it.
double product_error(Workspace& work, int n, const int* row_exponent, const int* column_exponent,
                     sum_proof* p) {
  const unsigned full = (1U << n) - 1;
  double sums[kMaxRows + 1] = {1};  // lambda_k: the permanents of the bottom k x k minors, summed
  work.permanent[0] = 1;
  for (unsigned set = 1; set <= full; ++set) {
    const int size = kSetSize[set];
    const double* row = row_of(p->scaled, n, n - size);
    double permanent = 0;
    for_each_column(set, [&](int j, int, unsigned sub) {
      if (row[j] != 0) permanent = up_sum(permanent, up_product(std::fabs(row[j]), work.permanent[sub]));
    });
    if (!std::isfinite(permanent)) return NAN;
    work.permanent[set] = permanent;
    sums[size] = up_sum(sums[size], permanent);
  }
  p->permanent = work.permanent[full];

  int columns[kMaxRows];
  for (int k = 0; k < n; ++k) columns[k] = column_exponent[k];
  sort_small(columns, n);
  int prefix = 0;  // pi_k: the least exponent the scaling takes out of rows 1..k
  double underflow = 0;
  for (int k = 1; k <= n; ++k) {
    prefix += row_exponent[k - 1] + columns[k - 1];
    if (k < 2) continue;
    const double carried = std::max(std::ldexp(1.0, -1074 - prefix), kEta);
    underflow = up_sum(underflow, up_product(up_product(2 * kFactorial[k], sums[n - k]), carried));
  }
  if (!std::isfinite(sums[n]) || !std::isfinite(underflow)) return NAN;
  return up_sum(up_product(kGamma[n - 1], p->permanent), underflow);
}

// Step 6d without the exact side: the bottom minors of the scaled matrix in
// round to nearest, each with a bound of its error, and from them a lower
// bound of |D| and the partial-sum bound. False when one is not finite.
bool float_minors(Workspace& work, int n, sum_proof* p) {
  const unsigned full = (1U << n) - 1;
  work.minor[0] = work.above[0] = work.below[0] = 1;
  work.error[0] = work.spare[0] = 0;
  for (unsigned set = 1; set <= full; ++set) {
    const int size = kSetSize[set];
    const double* row = row_of(p->scaled, n, n - size);
    double minor = 0;
    bool started = false;
    double carried = 0;  // sum of |a| * error(sub)
    double spread = 0;   // sum of |a| * |minor(sub)|
    double sum = 0;      // sum of |a| * above(sub)
    double widest = 0;   // max of |a| * spare(sub)
    for_each_column(set, [&](int j, int t, unsigned sub) {
      if (row[j] == 0) return;
      const double term = row[j] * work.minor[sub];
      const double signed_term = t % 2 == 0 ? term : -term;
      minor = started ? minor + signed_term : signed_term;
      started = true;
      const double element = std::fabs(row[j]);
      carried = up_sum(carried, up_product(element, work.error[sub]));
      spread = up_sum(spread, up_product(element, std::fabs(work.minor[sub])));
      sum = up_sum(sum, up_product(element, work.above[sub]));
      widest = std::max(widest, up_product(element, work.spare[sub]));
    });
    const double error =
        size == 1 ? 0 : up_sum(up_sum(carried, up_product(kGamma[size], spread)), 2 * size * kEta);
    const double above = up_sum(std::fabs(minor), error);
    const double bound = up_sum(sum, widest);
    if (!std::isfinite(minor) || !std::isfinite(error) || !std::isfinite(above) || !std::isfinite(bound))
      return false;
    const double below = down(std::fabs(minor) - error);
    const double spare = bound - below;
    work.minor[set] = minor;
    work.error[set] = error;
    work.above[set] = above;
    work.below[set] = below;
    work.spare[set] = size == 1 || !(spare > 0) ? 0 : up(spare);
    if (set == full) p->phi = bound;
  }
  p->lower = work.below[full];
  return true;
}

sum_verdict decide(Workspace& work, const double* a, int n, sum_proof* p) {
  p->step = 1;
  for (int k = 0; k < n * n; ++k)
    if (std::isnan(a[k])) return sum_verdict::kZero;
  p->step = 2;
  if (!some_term_avoids_zeros(work, a, n)) return sum_verdict::kZero;
  p->step = 3;
  if (infinity_meets_zero(a, n)) return sum_verdict::kZero;
  for (int k = 0; k < n * n; ++k)
    if (std::isinf(a[k])) return sum_verdict::kUndecided;

  p->step = 4;
  Split s;
  split(a, n, &s);
  p->integral = integer_side(work, a, n, s, p);
  if (p->integral && exponents_fit(*p, n) && p->phi_m <= static_cast<i128>(1) << 53) {
    p->exact = true;
    return p->det_m == 0 ? sum_verdict::kZero : sum_verdict::kNonzero;
  }

  p->step = 5;
  const int products = computed_products(work, a, n);
  if (products < 0) return sum_verdict::kUndecided;
  if (products == 0) return sum_verdict::kZero;

  p->step = 6;
  p->rounded = true;
  int row_exponent[kMaxRows];
  int column_exponent[kMaxRows];
  scale(a, n, s, p, row_exponent, column_exponent);
  p->product_error = product_error(work, n, row_exponent, column_exponent, p);
  if (!std::isfinite(p->product_error)) return sum_verdict::kUndecided;
  if (p->integral) {
    p->lower = scaled_bound(magnitude(p->det_m), p->shift - p->tau, false);
    p->phi = scaled_bound(p->phi_m, p->shift - p->tau, true);
  } else {
    p->float_minors = true;
    if (!float_minors(work, n, p)) return sum_verdict::kUndecided;
  }
  if (!std::isfinite(p->phi)) return sum_verdict::kUndecided;
  p->partial_bound = up_sum(p->phi, p->product_error);
  p->error = up_sum(p->product_error, up_product(kGammaSum[n], p->partial_bound));
  if (!std::isfinite(p->partial_bound) || !std::isfinite(p->error)) return sum_verdict::kUndecided;
  const double largest_sum = up_product(p->partial_bound, up(1 + kGammaSum[n]));
  p->no_overflow = std::ldexp(largest_sum, p->tau) <= DBL_MAX;
  return p->no_overflow && p->lower > p->error ? sum_verdict::kNonzero : sum_verdict::kUndecided;
}

}  // namespace

sum_verdict prove_det_sum(const double* matr, int n, sum_proof* proof) {
  sum_proof record{};
  record.permanent = record.phi = record.product_error = record.partial_bound = record.error = record.lower =
      NAN;
  sum_verdict verdict = sum_verdict::kUndecided;
  if (n >= 2 && n <= kMaxRows) {
    Workspace work(n);
    if (work.ready()) verdict = decide(work, matr, n, &record);
    const std::size_t sets = std::size_t{1} << n;
    if (proof != nullptr && record.rounded)
      record.minor_permanent.assign(work.permanent, work.permanent + sets);
    if (proof != nullptr && record.float_minors) {
      record.minor.assign(work.minor, work.minor + sets);
      record.minor_error.assign(work.error, work.error + sets);
    }
  }
  if (proof != nullptr) *proof = std::move(record);
  return verdict;
}

}  // namespace zeva::detail
