/*
 * Sizes up the integer rows from each double's exponent alone, without forming the integers;
 * row_lows must succeed before column_lows, which subtracts its results.
 */
#include "verdict/detail/integer_rows.h"

#include <algorithm>
#include <cmath>

namespace zeva::detail {

double hadamard_bits(const View& a, const Scaling& scale) {
  double bits = 1;
  for (int i = 0; i < a.n; ++i) {
    int largest = 0;
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      // An m of w bits is below 2^w: 6 = 3·2^1 in a row of low 1 gives 2 + 1 - 1 = 2, and 3 < 2^2.
      if (x.m != 0)
        largest = std::max(largest, static_cast<int>(std::bit_width(static_cast<u64>(x.m < 0 ? -x.m : x.m))) +
                                        x.k - scale.of(i, j));
    }
    bits += largest + 0.5 * std::log2(static_cast<double>(a.n)) + 1e-9;
  }
  return bits;
}

bool row_lows(const View& a, int* low) {
  for (int i = 0; i < a.n; ++i) {
    bool zero_row = true;
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      if (x.m == 0) continue;
      low[i] = zero_row ? x.k : std::min(low[i], x.k);
      zero_row = false;
    }
    // The entries of low from this row on stay unset.
    if (zero_row) return false;
  }
  return true;
}

void column_lows(const View& a, const int* row_low, int* column_low) {
  for (int j = 0; j < a.n; ++j) {
    bool zero_column = true;
    for (int i = 0; i < a.n; ++i) {
      const Binary x = binary_of(a(i, j));
      if (x.m == 0) continue;
      // Not negative, as row_low[i] is the row's least exponent: 6 = 3·2^1 beside 0.5 = 2^-1 gives
      // 1 - (-1) = 2.
      column_low[j] = zero_column ? x.k - row_low[i] : std::min(column_low[j], x.k - row_low[i]);
      zero_column = false;
    }
    if (zero_column) column_low[j] = 0;
  }
}

}  // namespace zeva::detail
