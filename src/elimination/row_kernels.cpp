#include "elimination/detail/row_kernels.h"

namespace zeva::detail {
namespace {

// The loops, compiled once for each instruction set below. The project
// compiles with -ffp-contract=off, so that no product and sum are fused.
[[gnu::always_inline]] inline void pair_loop(double* __restrict upper, double* __restrict lower, double f,
                                             std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    upper[j] = upper[j] * f;
    lower[j] = lower[j] + upper[j];
  }
}

[[gnu::always_inline]] inline void upward_loop(double* __restrict target, const double* __restrict source,
                                               double f, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const double scaled = target[j] * f;
    target[j] = scaled + source[j];
  }
}

[[gnu::always_inline]] inline void pivoted_loop(double* __restrict target, const double* __restrict source,
                                                double f, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) target[j] = target[j] - f * source[j];
}

// On x86-64, each loop for AVX-512 and AVX2 besides the baseline; elsewhere
// the three are the same. GCC keeps to 256-bit vectors for AVX-512 unless
// told otherwise; clang knows no such option in the attribute.
#if defined(__x86_64__)
#define ZEVA_ON(set) [[gnu::target(set)]]
#if defined(__clang__)
#define ZEVA_AVX512 "avx512f"
#else
#define ZEVA_AVX512 "avx512f,prefer-vector-width=512"
#endif
#else
#define ZEVA_ON(set)
#endif

// The three loops for one instruction set. The attribute cannot stand in
// parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZEVA_KERNELS(set, attribute)                                                                \
  attribute void pair_##set(double* upper, double* lower, double f, std::size_t count) {            \
    pair_loop(upper, lower, f, count);                                                              \
  }                                                                                                 \
  attribute void upward_##set(double* target, const double* source, double f, std::size_t count) {  \
    upward_loop(target, source, f, count);                                                          \
  }                                                                                                 \
  attribute void pivoted_##set(double* target, const double* source, double f, std::size_t count) { \
    pivoted_loop(target, source, f, count);                                                         \
  }
// NOLINTEND(bugprone-macro-parentheses)
ZEVA_KERNELS(baseline, )
ZEVA_KERNELS(avx2, ZEVA_ON("avx2"))
ZEVA_KERNELS(avx512, ZEVA_ON(ZEVA_AVX512))
#undef ZEVA_KERNELS

// The widest the processor runs, from flags the C runtime sets before main.
template <class Kernel>
Kernel widest(Kernel avx512, Kernel avx2, Kernel baseline) {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("avx512f")) return avx512;
  if (__builtin_cpu_supports("avx2")) return avx2;
#endif
  return baseline;
}

}  // namespace

void scale_into(double* upper, double* lower, double f, std::size_t count) {
  widest(pair_avx512, pair_avx2, pair_baseline)(upper, lower, f, count);
}

void scale_and_add(double* target, const double* source, double f, std::size_t count) {
  widest(upward_avx512, upward_avx2, upward_baseline)(target, source, f, count);
}

void subtract_multiple(double* target, const double* source, double f, std::size_t count) {
  widest(pivoted_avx512, pivoted_avx2, pivoted_baseline)(target, source, f, count);
}

}  // namespace zeva::detail
