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

void pair_baseline(double* upper, double* lower, double f, std::size_t count) {
  pair_loop(upper, lower, f, count);
}
void upward_baseline(double* target, const double* source, double f, std::size_t count) {
  upward_loop(target, source, f, count);
}
void pivoted_baseline(double* target, const double* source, double f, std::size_t count) {
  pivoted_loop(target, source, f, count);
}

#if defined(__x86_64__)
#define ZEVA_WIDE_KERNELS 1
// GCC keeps to 256-bit vectors for AVX-512 unless told otherwise; clang
// knows no such option in the attribute.
#if defined(__clang__)
#define ZEVA_AVX512 "avx512f"
#else
#define ZEVA_AVX512 "avx512f,prefer-vector-width=512"
#endif
[[gnu::target("avx2")]] void pair_avx2(double* upper, double* lower, double f, std::size_t count) {
  pair_loop(upper, lower, f, count);
}
[[gnu::target("avx2")]] void upward_avx2(double* target, const double* source, double f, std::size_t count) {
  upward_loop(target, source, f, count);
}
[[gnu::target("avx2")]] void pivoted_avx2(double* target, const double* source, double f, std::size_t count) {
  pivoted_loop(target, source, f, count);
}
[[gnu::target(ZEVA_AVX512)]] void pair_avx512(double* upper, double* lower, double f, std::size_t count) {
  pair_loop(upper, lower, f, count);
}
[[gnu::target(ZEVA_AVX512)]] void upward_avx512(double* target, const double* source, double f,
                                                std::size_t count) {
  upward_loop(target, source, f, count);
}
[[gnu::target(ZEVA_AVX512)]] void pivoted_avx512(double* target, const double* source, double f,
                                                 std::size_t count) {
  pivoted_loop(target, source, f, count);
}
#endif

enum class vectors { kBaseline, kAvx2, kAvx512 };

// Read each time: a flag of the C runtime, set before main.
vectors widest() {
#ifdef ZEVA_WIDE_KERNELS
  if (__builtin_cpu_supports("avx512f")) return vectors::kAvx512;
  if (__builtin_cpu_supports("avx2")) return vectors::kAvx2;
#endif
  return vectors::kBaseline;
}

}  // namespace

void scale_into(double* upper, double* lower, double f, std::size_t count) {
  switch (widest()) {
#ifdef ZEVA_WIDE_KERNELS
    case vectors::kAvx512:
      return pair_avx512(upper, lower, f, count);
    case vectors::kAvx2:
      return pair_avx2(upper, lower, f, count);
#endif
    default:
      return pair_baseline(upper, lower, f, count);
  }
}

void scale_and_add(double* target, const double* source, double f, std::size_t count) {
  switch (widest()) {
#ifdef ZEVA_WIDE_KERNELS
    case vectors::kAvx512:
      return upward_avx512(target, source, f, count);
    case vectors::kAvx2:
      return upward_avx2(target, source, f, count);
#endif
    default:
      return upward_baseline(target, source, f, count);
  }
}

void subtract_multiple(double* target, const double* source, double f, std::size_t count) {
  switch (widest()) {
#ifdef ZEVA_WIDE_KERNELS
    case vectors::kAvx512:
      return pivoted_avx512(target, source, f, count);
    case vectors::kAvx2:
      return pivoted_avx2(target, source, f, count);
#endif
    default:
      return pivoted_baseline(target, source, f, count);
  }
}

}  // namespace zeva::detail
