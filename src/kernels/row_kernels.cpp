#include "kernels/detail/row_kernels.h"

#include <cstdint>
#include <cstring>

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

// Each element passes through the rows one after another in registers, so
// that the target row is read and written once for all of them.
template <int kRows>
[[gnu::always_inline]] inline void pivoted_loop(double* __restrict target, const double* const* sources,
                                                const double* factors, std::size_t count) {
  const double* __restrict source[kRows];
  double f[kRows];
  for (int q = 0; q < kRows; ++q) {
    source[q] = sources[q];
    f[q] = factors[q];
  }
  for (std::size_t j = 0; j < count; ++j) {
    double element = target[j];
    for (int q = 0; q < kRows; ++q) {
      const double product = f[q] * source[q][j];
      element = element - product;
    }
    target[j] = element;
  }
}

// pivoted_loop for 1 to kRows rows, compiled for each count.
template <int kRows = kMostPivotedRows>
[[gnu::always_inline]] inline void pivoted_rows(double* target, const double* const* sources,
                                                const double* factors, int rows, std::size_t count) {
  if (rows == kRows) {
    pivoted_loop<kRows>(target, sources, factors, count);
  } else if constexpr (kRows > 1) {
    pivoted_rows<kRows - 1>(target, sources, factors, rows, count);
  }
}

// Eight doubles, a strip's row: one vector of AVX-512, two of AVX2, four of
// the baseline.
using eight = lanes_of<kPackedWidth>::real;
// Each strip of kRows rows stays in registers, a vector a row, while the
// strip's pivot rows pass over it; each factor is spread over a vector, so
// that every lane gets the one product and the one difference of the plain
// loop. The columns beyond the last whole strip go element by element.
template <int kRows>
[[gnu::always_inline]] inline void packed_loop(double* const* targets, const double* const* factors,
                                               const double* packed, int depth, std::size_t count) {
  const auto strip = static_cast<std::size_t>(depth) * kPackedWidth;
  const std::size_t whole = count / kPackedWidth;
  for (std::size_t s = 0; s < whole; ++s) {
    const double* p = packed + s * strip;
    eight row[kRows];
    for (int i = 0; i < kRows; ++i) std::memcpy(&row[i], targets[i] + s * kPackedWidth, sizeof(eight));
    for (int q = 0; q < depth; ++q) {
      eight pivot;
      std::memcpy(&pivot, p + q * kPackedWidth, sizeof(eight));
      for (int i = 0; i < kRows; ++i) {
        const eight product = factors[i][q] * pivot;
        row[i] = row[i] - product;
      }
    }
    for (int i = 0; i < kRows; ++i) std::memcpy(targets[i] + s * kPackedWidth, &row[i], sizeof(eight));
  }
  const double* p = packed + whole * strip;
  for (std::size_t j = whole * kPackedWidth; j < count; ++j) {
    for (int i = 0; i < kRows; ++i) {
      double element = targets[i][j];
      for (int q = 0; q < depth; ++q) {
        const double product = factors[i][q] * p[q * kPackedWidth + j % kPackedWidth];
        element = element - product;
      }
      targets[i][j] = element;
    }
  }
}

// packed_loop for 1 to kRows rows, compiled for each count.
template <int kRows = kMostPackedRows>
[[gnu::always_inline]] inline void packed_rows(double* const* targets, const double* const* factors, int rows,
                                               const double* packed, int depth, std::size_t count) {
  if (rows == kRows) {
    packed_loop<kRows>(targets, factors, packed, depth, count);
  } else if constexpr (kRows > 1) {
    packed_rows<kRows - 1>(targets, factors, rows, packed, depth, count);
  }
}

// Shoup's product: f·x - q·p lies in [0, 2p) for q = floor(quotient·x /
// 2^32), which the wrapping 32-bit arithmetic gives exactly for p < 2^31.
// Both corrections take the lesser of two candidates, so that the loop has
// no branch: a difference that wraps is the larger.
[[gnu::always_inline]] inline void modular_loop(std::uint32_t* __restrict target,
                                                const std::uint32_t* __restrict source, std::uint32_t f,
                                                std::uint32_t quotient, std::uint32_t p, std::size_t count) {
  for (std::size_t j = 0; j < count; ++j) {
    const std::uint32_t x = source[j];
    const auto q = static_cast<std::uint32_t>((static_cast<std::uint64_t>(quotient) * x) >> 32);
    std::uint32_t product = f * x - q * p;
    product = product < product - p ? product : product - p;
    const std::uint32_t difference = target[j] - product;
    target[j] = difference < difference + p ? difference : difference + p;
  }
}

// On x86-64, each loop for AVX-512 and AVX2 besides the baseline; elsewhere
// the three are the same.
#if defined(__x86_64__)
#define ZEVA_ON(set) [[gnu::target(set)]]
#else
#define ZEVA_ON(set)
#endif

// The five loops for one instruction set. The attribute cannot stand in
// parentheses.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZEVA_KERNELS(set, attribute)                                                                \
  attribute void pair_##set(double* upper, double* lower, double f, std::size_t count) {            \
    pair_loop(upper, lower, f, count);                                                              \
  }                                                                                                 \
  attribute void upward_##set(double* target, const double* source, double f, std::size_t count) {  \
    upward_loop(target, source, f, count);                                                          \
  }                                                                                                 \
  attribute void pivoted_##set(double* target, const double* const* sources, const double* factors, \
                               int rows, std::size_t count) {                                       \
    pivoted_rows(target, sources, factors, rows, count);                                            \
  }                                                                                                 \
  attribute void packed_##set(double* const* targets, const double* const* factors, int rows,       \
                              const double* packed, int depth, std::size_t count) {                 \
    packed_rows(targets, factors, rows, packed, depth, count);                                      \
  }                                                                                                 \
  attribute void modular_##set(std::uint32_t* target, const std::uint32_t* source, std::uint32_t f, \
                               std::uint32_t quotient, std::uint32_t p, std::size_t count) {        \
    modular_loop(target, source, f, quotient, p, count);                                            \
  }
// NOLINTEND(bugprone-macro-parentheses)
ZEVA_KERNELS(baseline, )
ZEVA_KERNELS(avx2, ZEVA_ON("avx2"))
ZEVA_KERNELS(avx512, ZEVA_ON(ZEVA_AVX512_TARGET))
#undef ZEVA_KERNELS

constexpr row_kernels kBaseline{pair_baseline, upward_baseline, pivoted_baseline, packed_baseline,
                                modular_baseline};
constexpr row_kernels kAvx2{pair_avx2, upward_avx2, pivoted_avx2, packed_avx2, modular_avx2};
constexpr row_kernels kAvx512{pair_avx512, upward_avx512, pivoted_avx512, packed_avx512, modular_avx512};

// The widest the processor runs, from flags the C runtime sets before main.
const row_kernels& widest() {
  if (runs(instruction_set::kAvx512)) return kAvx512;
  if (runs(instruction_set::kAvx2)) return kAvx2;
  return kBaseline;
}

}  // namespace

bool runs(instruction_set set) {
#if defined(__x86_64__)
  switch (set) {
    case instruction_set::kAvx512:
      return __builtin_cpu_supports("avx512f");
    case instruction_set::kAvx2:
      return __builtin_cpu_supports("avx2");
    case instruction_set::kBaseline:
      return true;
  }
  return false;
#else
  return set == instruction_set::kBaseline;
#endif
}

const row_kernels& kernels_of(instruction_set set) {
  switch (set) {
    case instruction_set::kAvx512:
      return kAvx512;
    case instruction_set::kAvx2:
      return kAvx2;
    case instruction_set::kBaseline:
      break;
  }
  return kBaseline;
}

void scale_into(double* upper, double* lower, double f, std::size_t count) {
  widest().scale_into(upper, lower, f, count);
}

void scale_and_add(double* target, const double* source, double f, std::size_t count) {
  widest().scale_and_add(target, source, f, count);
}

void subtract_multiples(double* target, const double* const* sources, const double* factors, int rows,
                        std::size_t count) {
  widest().subtract_multiples(target, sources, factors, rows, count);
}

void subtract_packed(double* const* targets, const double* const* factors, int rows, const double* packed,
                     int depth, std::size_t count) {
  widest().subtract_packed(targets, factors, rows, packed, depth, count);
}

void subtract_multiple_mod(std::uint32_t* target, const std::uint32_t* source, std::uint32_t f,
                           std::uint32_t quotient, std::uint32_t p, std::size_t count) {
  widest().subtract_multiple_mod(target, source, f, quotient, p, count);
}

}  // namespace zeva::detail
