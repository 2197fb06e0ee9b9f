// Checks of the determinant's proof against exact values: the verdict
// against the sum itself, and every bound the proof rests on against the
// exact determinant, minors, permanents and partial sums.
#pragma once

#include <string>
#include <vector>

#include "elimination/detail/det_sum_proof.h"
#include "support/exact.h"

namespace test {

// The terms of the sum in the walk's order, each product formed afresh from
// 1.0: the sum, and the largest magnitude of its computed partial sums.
struct SumTrace {
  double sum;
  double largest;
};
SumTrace computed_sum(const double* a, int n);

// The exact determinant of the finite n x n matrix.
Exact exact_det(const double* a, int n);

// The largest magnitude of the exact partial sums of the exact terms, in the
// walk's order.
Exact exact_largest_partial(const double* a, int n);

// A verdict contradicted by the sum s.
bool verdict_wrong(zeva::detail::sum_verdict verdict, double s);

// Every bound of the proof p for the matrix a that does not hold, with its
// value: empty when all hold. s is the sum; trace, when given, its partial
// sums; partials (n <= 6) the exact partial sums are checked too, minors
// (n <= 5) every minor and permanent of the rounding side.
std::vector<std::string> bound_violations(const double* a, int n, const zeva::detail::sum_proof& p, double s,
                                          const SumTrace* trace, bool partials, bool minors);

}  // namespace test
