// Matrices of the kinds a determinant test must cover, from the typed
// integers and decimals of everyday use to the rounding noise of singular
// doubles, the ends of the exponent range and non-finite elements. Each is a
// function of (kind, n, index) alone.
#pragma once

#include <random>
#include <string>
#include <vector>

namespace test {

enum class matrix_kind {
  kIntSmall,          // integers in -9..9
  kIntDigits,         // 0..9
  kIntLarge,          // +-10^6
  kIntSingular,       // -9..9, one row (sometimes two) an integer combination of others
  kIntLargeSingular,  // the same at +-10^6
  kIntEdge,           // integers of about 2^(53/n), so that row-maximum products straddle 2^53
  kIntEdgeSingular,
  kDyadic,           // k / 2^m, |k| <= 64, m <= 12
  kDyadicSingular,   // one row an exact dyadic combination of two
  kDecimal,          // x / 10^d, d = 1..3
  kDecimalSingular,  // singular integers, then divided by 10^d
  kDoubleUniform,    // U(-1, 1)
  kDoubleDupRows,    // one row a rounded multiple of another
  kDoubleSingular,   // one row a rounded combination of two
  kWide,             // U(-1, 1) * 10^U(-30, 30) per element
  kWideScaled,       // rows and columns then scaled by 10^U(-100, 100)
  kNearSingular,     // singular small integers, one element moved by +-2^-p, p = 5..50
  kIllConditioned,   // Hilbert, rows shuffled and scaled by 2^(-3..3), sometimes moved by ulps
  kIntPow2Scaled,    // small integers (half singular), rows and columns scaled up to both ends
  kUnderflowMid,     // first rows tiny, last ones large: prefixes dip below 1e-290 and come back
  kTiny,             // rows near or in the subnormal range, some large
  kHuge,             // row scales whose product is near overflow
  kSparse,           // small integers, 40 to 85 % zeros of both signs
  kSpecial,          // small integers or sparse, with infinities and NaN
};

inline constexpr int kMatrixKinds = 24;

std::string kind_name(matrix_kind kind);

// The n x n matrix, row by row.
std::vector<double> kind_matrix(matrix_kind kind, int n, int index);

// L·D·U, n = d.size(), with L and U unit triangular, their elements off the
// diagonal drawn from -1..1 (L's (i, j), then U's (j, i), for i > j in
// turn), and D = diag(d): its determinant is the product of d, and where d
// holds integers every product and sum is an exact integer below 2^53 for
// moderate sizes.
std::vector<double> ldu_matrix(const std::vector<double>& d, std::mt19937& random);

// Q1·diag(σ)·Q2ᵀ with σ from 1 down to 1/κ geometrically and Q1, Q2 the
// orthogonal factors of random Gaussian matrices, in doubles: a matrix whose
// condition is about κ (Higham's randsvd).
std::vector<double> randsvd(int n, double condition, std::mt19937& random);

}  // namespace test
