// The row operations of the large eliminations, element by element and each
// with its own roundings, so that every result bit is the plain loop's
// whatever the width of the vectors: the widest the processor has is taken.
#pragma once

#include <cstddef>

namespace zeva::detail {

// upper[j] = upper[j]·f, then lower[j] = lower[j] + upper[j]: the stepped
// form's pair elimination.
void scale_into(double* upper, double* lower, double f, std::size_t count);

// target[j] = target[j]·f + source[j]: the upward elimination.
void scale_and_add(double* target, const double* source, double f, std::size_t count);

// target[j] = target[j] - f·source[j]: the pivoted inverse.
void subtract_multiple(double* target, const double* source, double f, std::size_t count);

}  // namespace zeva::detail
