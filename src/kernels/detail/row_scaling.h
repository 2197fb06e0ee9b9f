// Rows scaled by powers of two, as the inverses take them: D·A with each
// row's largest magnitude in [1/2, 1), whatever the scales of the rows.
// Each scaling is exact but where its result falls below 2^-1022, which
// loses low bits, or the whole element, to the subnormals.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zeva::detail {

// x·2^s, rounded once, as std::ldexp gives it; a product by the power itself
// (its bits made directly) where that power is a normal double, which rounds
// the same.
inline double times_power_of_two(double x, int s) {
  constexpr int kLeastNormal = -1022;
  constexpr int kLargest = 1023;
  constexpr int kMantissaBits = 52;
  if (s < kLeastNormal || s > kLargest) return std::ldexp(x, s);
  return x * std::bit_cast<double>(static_cast<std::uint64_t>(s - kLeastNormal + 1) << kMantissaBits);
}

// The count elements of row into target, times 2^-e, e the exponent of
// their largest magnitude as std::frexp gives it (0 for a row of zeros):
// *exponent = e, and the largest magnitude returned. A NaN is passed over in
// the largest, as std::fmax passes it.
inline double scale_row(const double* row, std::size_t count, double* target, int* exponent) {
  double largest = 0.0;
  for (std::size_t j = 0; j < count; ++j) largest = std::fmax(largest, std::fabs(row[j]));
  (void)std::frexp(largest, exponent);
  for (std::size_t j = 0; j < count; ++j) target[j] = times_power_of_two(row[j], -*exponent);
  return largest;
}

}  // namespace zeva::detail
