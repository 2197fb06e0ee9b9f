// matrix_zeva for the program itself, which says in its own words why there
// is no inverse and warns of an inaccurate one.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zeva::detail {

// Why matrix_zeva returned null.
enum class inverse_failure {
  kNone,
  kArgument,  // a null matrix, a count below 1, a matrix that is not square
  kSingular,  // its determinant is zero (a 1x1 zero too)
  kDivision,  // the elimination met a zero leading element, and no pivoted inverse stood in
  kMemory,
};

struct inverse_outcome {
  inverse_failure failure = inverse_failure::kNone;
  // matrix_cond's condition number, from the pivoted inverse the inverse
  // made itself (+inf without one); 0 where the matrix was refused first.
  double condition = 0.0;
};

// matrix_zeva, its messages and result the same; *told (unless null) says
// why it failed, and the condition number.
double* inverse_with_outcome(double* matr, int n, int m, inverse_outcome* told);

}  // namespace zeva::detail

namespace zeva::detail {

class team;

// The pivoted inverse Y of matrix_zeva (Gauss-Jordan elimination with
// partial pivoting, each row scaled by a power of two) of the n x n matrix
// a into the n x n block y, on the shared team where there is one. False
// when there is no Y, and also, with *no_memory set, when its work's memory
// cannot be had.
// Whether every one of the count doubles is finite.
inline bool all_finite(const double* block, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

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

bool pivoted_inverse_into(const double* a, int n, double* y, team* shared, bool* no_memory);

// ‖A‖₁·‖Y‖₁ for the n x n matrix a and an inverse y of it, as matrix_cond
// finds it: each norm on its matrix scaled by a power of two, so that
// neither overflows needlessly.
double condition_from(const double* a, const double* y, int n);

}  // namespace zeva::detail
