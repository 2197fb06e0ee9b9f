/*
 * Turns a condition number and the kind of inverse into at most one line on standard error; a
 * caller scans an exact inverse for infinities first and passes kBeyondRange in place of the
 * number when it finds one.
 */
#include "session/warning.h"

#include <cmath>
#include <cstddef>
#include <cstdio>

#include "platform/detail/tunables.h"

namespace zeva {

void warn_if_inaccurate(double condition, const char* prefix, inverse_kind kind) {
  // Tested before the threshold, which the marker -1.0 would fail without a word; with another
  // kind it does just that.
  if (condition == kBeyondRange && kind == inverse_kind::kExact) {
    (void)std::fflush(stdout);
    (void)std::fprintf(stderr, "%swarning: the inverse's elements exceed the largest double\n", prefix);
    return;
  }
  // Negated so that a NaN, like the 0 of no inverse, returns here.
  if (!(condition > detail::kTrustedCondition)) return;
  const char* format = nullptr;
  switch (kind) {
    case inverse_kind::kRounded:
      format =
          "%swarning: condition number %.2g, the inverse may be inaccurate (zeva --exact gives every "
          "digit)\n";
      break;
    case inverse_kind::kExact:
      format =
          "%swarning: condition number %.2g: exact for the doubles read, but their rounding may change it "
          "completely\n";
      break;
    case inverse_kind::kExactInput:
      format = "%swarning: condition number %.2g: exact for the numbers read, each exactly a double\n";
      break;
    case inverse_kind::kAsWritten:
      format = "%swarning: condition number %.2g: exact for the numbers as written\n";
      break;
  }
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, format, prefix, condition);
}

bool beyond_range(const double* inverse, int n) {
  // Widened before multiplying: n = 50000 gives 2500000000, beyond a 32-bit int.
  const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  for (std::size_t k = 0; k < count; ++k)
    if (std::isinf(inverse[k])) return true;
  return false;
}

}  // namespace zeva
