// Matrices of the kinds a determinant test must cover, from the typed
// integers and decimals of everyday use to the rounding noise of singular
// doubles, the ends of the exponent range and non-finite elements. Each is a
// function of (kind, n, index) alone.
#pragma once

#include <string>
#include <vector>

namespace test {

enum class matrix_kind {
  int_small,           // integers in -9..9
  int_digits,          // 0..9
  int_large,           // +-10^6
  int_singular,        // -9..9, one row (sometimes two) an integer combination of others
  int_large_singular,  // the same at +-10^6
  int_edge,            // integers of about 2^(53/n), so that row-maximum products straddle 2^53
  int_edge_singular,
  dyadic,            // k / 2^m, |k| <= 64, m <= 12
  dyadic_singular,   // one row an exact dyadic combination of two
  decimal,           // x / 10^d, d = 1..3
  decimal_singular,  // singular integers, then divided by 10^d
  double_uniform,    // U(-1, 1)
  double_dup_rows,   // one row a rounded multiple of another
  double_singular,   // one row a rounded combination of two
  wide,              // U(-1, 1) * 10^U(-30, 30) per element
  wide_scaled,       // rows and columns then scaled by 10^U(-100, 100)
  near_singular,     // singular small integers, one element moved by +-2^-p, p = 5..50
  ill_conditioned,   // Hilbert, rows shuffled and scaled by 2^(-3..3), sometimes moved by ulps
  int_pow2_scaled,   // small integers (half singular), rows and columns scaled up to both ends
  underflow_mid,     // first rows tiny, last ones large: prefixes dip below 1e-290 and come back
  tiny,              // rows near or in the subnormal range, some large
  huge,              // row scales whose product is near overflow
  sparse,            // small integers, 40 to 85 % zeros of both signs
  special,           // small integers or sparse, with infinities and NaN
};

inline constexpr int kMatrixKinds = 24;

std::string kind_name(matrix_kind kind);

// The n x n matrix, row by row.
std::vector<double> kind_matrix(matrix_kind kind, int n, int index);

}  // namespace test
