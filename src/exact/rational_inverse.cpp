#include "exact/detail/rational_inverse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "platform/detail/assert.h"
#include "platform/detail/heap.h"
#include "platform/detail/memory_limits.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/integer_rows.h"

namespace zeva::detail {

double nearest_double(const mpz_class& numerator, const mpz_class& denominator, long shift) {
  const int sign = sgn(numerator) * sgn(denominator);
  if (sign == 0) return 0.0;
  const mpz_class top = abs(numerator);
  const mpz_class bottom = abs(denominator);
  // 2^e <= top / bottom · 2^shift < 2^(e + 1).
  const long length = static_cast<long>(mpz_sizeinbase(top.get_mpz_t(), 2)) -
                      static_cast<long>(mpz_sizeinbase(bottom.get_mpz_t(), 2));
  mpz_class scaled_top = top;
  mpz_class scaled_bottom = bottom;
  if (length >= 0) {
    mpz_mul_2exp(scaled_bottom.get_mpz_t(), scaled_bottom.get_mpz_t(), static_cast<mp_bitcnt_t>(length));
  } else {
    mpz_mul_2exp(scaled_top.get_mpz_t(), scaled_top.get_mpz_t(), static_cast<mp_bitcnt_t>(-length));
  }
  const long e = (scaled_top >= scaled_bottom ? length : length - 1) + shift;
  constexpr long kLargestExponent = 1023;
  constexpr long kLeastQuantum = -1074;
  constexpr long kPrecision = 53;
  if (e > kLargestExponent) return sign * HUGE_VAL;
  // The value in units of its quantum, the spacing of the doubles where it
  // lies; for the subnormals and below, the least there is.
  const long quantum = e - (kPrecision - 1) > kLeastQuantum ? e - (kPrecision - 1) : kLeastQuantum;
  // Far below the least subnormal the value rounds to zero whatever it is.
  if (e < kLeastQuantum - 2) return sign * 0.0;
  const long up = shift - quantum;
  mpz_class n = top;
  mpz_class d = bottom;
  if (up >= 0) {
    mpz_mul_2exp(n.get_mpz_t(), n.get_mpz_t(), static_cast<mp_bitcnt_t>(up));
  } else {
    mpz_mul_2exp(d.get_mpz_t(), d.get_mpz_t(), static_cast<mp_bitcnt_t>(-up));
  }
  mpz_class units;
  mpz_class remainder;
  mpz_fdiv_qr(units.get_mpz_t(), remainder.get_mpz_t(), n.get_mpz_t(), d.get_mpz_t());
  const int half = cmp(2 * remainder, d);
  if (half > 0 || (half == 0 && mpz_odd_p(units.get_mpz_t()) != 0)) ++units;
  // At most 2^53 units: exact as a double, and the product by the power of
  // two is exact or overflows, as the rounding asks.
  ZEVA_ASSERT(mpz_sizeinbase(units.get_mpz_t(), 2) <= kPrecision + 1);
  const double magnitude = std::ldexp(static_cast<double>(units.get_ui()), static_cast<int>(quantum));
  return sign < 0 ? -magnitude : magnitude;
}

bool fractions_fit(double bytes, int members) {
  return bytes <= kMostFractionBytes && bytes <= 0.5 * memory_headroom(kArenaBytes * (members - 1));
}

int fraction_members(int n) {
  return n < kFractionTeamRows ? 1 : std::min(n / kFractionRowsPerPart, kMostParts);
}

bool fraction_free_solve(const Integers& m, int n, long long width, team* own, mpz_class* determinant) {
  const auto at = [&](long long i, long long j) { return m[i * width + j]; };
  mpz_class previous(1);
  const auto share = [own](int first, int last, const auto& body) {
    hand_out<mpz_class>(own, own->size(), first, last,
                        [&](int at, mpz_class& product) { body(at, product.get_mpz_t()); });
  };
  // Forward: after step k every element of rows below k is the minor of the
  // leading k + 1 rows and columns bordered by its own row and column, so
  // each division is exact. A column with no pivot left makes the leading
  // columns dependent.
  for (int k = 0; k < n; ++k) {
    int pivot = -1;
    for (int i = k; i < n; ++i)
      if (mpz_sgn(at(i, k)) != 0 && (pivot < 0 || mpz_size(at(i, k)) < mpz_size(at(pivot, k)))) pivot = i;
    if (pivot < 0) return false;
    if (pivot != k)
      for (long long j = k; j < width; ++j) mpz_swap(at(pivot, j), at(k, j));
    share(k + 1, n, [&](int i, mpz_ptr product) {
      for (long long j = k + 1; j < width; ++j) {
        mpz_mul(product, at(k, k), at(i, j));
        mpz_submul(product, at(i, k), at(k, j));
        mpz_divexact(at(i, j), product, previous.get_mpz_t());
      }
      mpz_set_ui(at(i, k), 0);
    });
    mpz_set(previous.get_mpz_t(), at(k, k));
  }
  // Back: y = d·x for the last pivot d, the determinant of the rows as they
  // now stand, so that every y_i is an integer (a cofactor).
  *determinant = previous;
  share(0, static_cast<int>(width - n), [&](int c, mpz_ptr product) {
    const long long rhs = n + c;
    for (int i = n - 2; i >= 0; --i) {
      mpz_mul(product, determinant->get_mpz_t(), at(i, rhs));
      for (int k = i + 1; k < n; ++k) mpz_submul(product, at(i, k), at(k, rhs));
      mpz_divexact(at(i, rhs), product, at(i, i));
    }
  });
  return true;
}

bool rational_columns(const double* a, int n, const int* columns, int count, double* inverse) {
  const long long width = static_cast<long long>(n) + count;
  const heap_array<int> lows(2LL * n);
  if (!lows) return false;
  int* row_low = lows.get();
  int* column_low = lows.get() + n;
  const View view{a, n, false};
  const bool rows_have_elements = row_lows(view, row_low);
  ZEVA_ASSERT(rows_have_elements);
  (void)rows_have_elements;
  column_lows(view, row_low, column_low);
  // The rows of a step, and the columns at the end, are handed out one by
  // one to the members of a team of the fractions' own: each is a long run
  // of big-integer products. Its threads are there before the estimate,
  // which counts their stacks.
  team own(fraction_members(n));
  if (!fractions_fit(integers_bytes(static_cast<double>(n) * static_cast<double>(width),
                                    hadamard_bits(view, Scaling{row_low, column_low}) + n),
                     own.size()))
    return false;
  const Integers m(static_cast<long long>(n) * width);
  if (!m.ready()) return false;
  const auto at = [&](long long i, long long j) { return m[i * width + j]; };
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      const Binary x = binary_of(a[static_cast<std::size_t>(i) * n + j]);
      if (x.m == 0) continue;
      mpz_set_si(at(i, j), x.m);
      mpz_mul_2exp(at(i, j), at(i, j), static_cast<mp_bitcnt_t>(x.k - row_low[i] - column_low[j]));
    }
  for (int c = 0; c < count; ++c) mpz_set_ui(at(columns[c], n + c), 1);
  mpz_class determinant;
  const bool regular = fraction_free_solve(m, n, width, &own, &determinant);
  ZEVA_ASSERT(regular);
  (void)regular;
  hand_out(&own, own.size(), 0, count, [&](int c, no_scratch&) {
    const int j = columns[c];
    for (int i = 0; i < n; ++i)
      inverse[static_cast<std::size_t>(i) * n + j] = nearest_double(
          mpz_class(at(i, n + c)), determinant, -static_cast<long>(column_low[i]) - row_low[j]);
  });
  return true;
}

}  // namespace zeva::detail
