// The floating point that the library's proofs rest on: IEEE 754 doubles,
// each operation rounded once, to nearest, with gradual underflow. The
// proofs (the determinant's verdict and the exact inverse) bound every
// rounding of that arithmetic, so a build that reorders, fuses or widens
// it, or a caller that changes how it rounds, would make a proven answer
// wrong.
#pragma once

#include <cfenv>
#include <cfloat>
#include <cmath>
#include <cstddef>

#if defined(__FAST_MATH__) || defined(__FINITE_MATH_ONLY__) && __FINITE_MATH_ONLY__
#error "zeva's proofs need IEEE 754 arithmetic: build it without -ffast-math or -ffinite-math-only"
#endif
#if FLT_EVAL_METHOD != 0
#error "zeva's proofs need each double operation rounded to double: build it with SSE2 arithmetic"
#endif

namespace zeva::detail {

// For one call of a proven operation: the calling thread's floating
// environment as the proofs take it (rounding to nearest; on x86 no
// flushing of subnormals to zero, which a program linked with -ffast-math
// starts with), and the caller's own back when it ends. A team started
// within the call inherits it.
class ieee_environment {
 public:
  ieee_environment() {
    (void)std::fegetenv(&saved_);
    (void)std::fesetenv(FE_DFL_ENV);
  }
  ~ieee_environment() { (void)std::fesetenv(&saved_); }
  ieee_environment(const ieee_environment&) = delete;
  ieee_environment& operator=(const ieee_environment&) = delete;

 private:
  std::fenv_t saved_;
};

// Whether every one of the count doubles is finite.
inline bool all_finite(const double* block, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

}  // namespace zeva::detail
