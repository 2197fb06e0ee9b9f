// Whether the determinant's sum is zero, proven without computing the sum.
//
// The inverse refuses a matrix whose determinant S compares equal to 0 or is
// NaN, S being the sum over all n! permutations in the walk's order, rounded
// as matrix_det rounds it. At 12 rows that is 479 million dependent additions;
// the inverse needs one bit of S, and for most matrices that bit has a proof
// costing well under a millisecond.
//
// The verdict is a statement about S itself, the program's own rounded sum,
// not about the exact determinant D of the elements: a matrix whose products
// all underflow has S = 0 although D is not 0, and a singular matrix typed in
// decimals may have S = -2.8e-17. What the proof uses:
//  - A NaN element makes S NaN; a pattern of exact zeros that every
//    permutation meets makes every term +-0; an infinite element sharing a
//    permutation with an exact zero makes S NaN.
//  - When the elements, scaled by powers of two to integers, have products
//    and partial sums (in the walk's order, which runs through whole bottom
//    minors) below 2^53 and exponents inside the doubles' range, every
//    operation of the sum is exact and S = D, which 128-bit integers give.
//  - When every computed product underflows to 0, S is +-0; when one
//    overflows, nothing is claimed.
//  - Otherwise a bound E on |S - D| from the rounding of every product and
//    every addition, all its operations rounded outwards, and a lower bound L
//    on |D|: L > E proves S finite and not 0.
// Every bound that turns infinite or NaN gives kUndecided, which is never
// wrong, only slower: the caller then computes S.
//
// Each decision works in a block of its own (see det_sum_proof.cpp), so
// decisions on different matrices may run at once on different threads.
#pragma once

#include "elimination/detail/determinant.h"
#include "platform/detail/integers.h"

#include <vector>

namespace zeva::detail {

enum class sum_verdict {
  kZero,       // S is +0, -0 or NaN
  kNonzero,    // S is a finite double other than 0
  kUndecided,  // no proof either way
};

// What the proof established, for checking each of its bounds. Quantities of
// the rounding side are in units of 2^tau.
struct sum_proof {
  int step;  // the step that gave the verdict: 1 NaN, 2 zero pattern,
             // 3 infinities, 4 exact side, 5 computed products, 6 rounding side

  // The exact side, when the elements scale to integers below 2^54 that pass
  // the product test: a(i, j) = m(i, j) * 2^(row_shift(i) + column_shift(j)),
  // D = det_m * 2^shift, and every exact partial sum of S is at most
  // phi_m * 2^shift.
  bool integral;
  long long m[kMaxRows * kMaxRows];
  int row_shift[kMaxRows];
  int column_shift[kMaxRows];
  i128 det_m;
  i128 phi_m;
  int shift;
  bool exact;  // S = D, proven

  // The rounding side: the elements scaled by 2^-tau in all, the bound of the
  // partial sums, of the products' error, their sum, and of |S - D|; lower
  // bounds |D|. NaN where the proof stopped before.
  bool rounded;
  double scaled[kMaxRows * kMaxRows];
  int tau;
  double permanent;
  double phi;
  double product_error;
  double partial_bound;
  double error;
  double lower;
  bool no_overflow;  // no addition of S overflows

  // By column set (bit j - 1 for column j), for the bottom minors of the
  // scaled elements: the permanent of their magnitudes rounded up, once the
  // rounding side has run; when lower came from the rounded minors, also
  // their determinant rounded to nearest and the bound of its error. Filled
  // in only for a caller that asks for the record.
  bool float_minors;
  std::vector<double> minor_permanent;
  std::vector<double> minor;
  std::vector<double> minor_error;
};

// The verdict for the n x n matrix (2 <= n <= 12, elements row by row),
// matching what the zero test on matrix_det's sum gives whenever it is not
// kUndecided. Prints nothing and takes nothing from the library's heap (kUndecided
// when its own working block cannot be had). When proof is not null it
// receives the record of the proof.
sum_verdict prove_det_sum(const double* matr, int n, sum_proof* proof = nullptr);

}  // namespace zeva::detail
