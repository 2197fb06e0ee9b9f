/*
 * Bounds from above the bits of a determinant whose rows are scaled to integers, each by its own
 * lowest exponent. row_lows must succeed first, since hadamard_bits reads its result.
 */
#include "elimination/detail/integer_rows.h"

#include <algorithm>
#include <cmath>

namespace zeva::detail {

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
    // With n = 2 and largest = 3, elements stay below 8 and the row's length below 8 * sqrt(2):
    // 3.5 bits.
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
    if (zero_row) return false;
  }
  return true;
}

}  // namespace zeva::detail
