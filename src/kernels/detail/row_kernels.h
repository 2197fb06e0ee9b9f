// The row operations of the large eliminations, element by element and each
// with its own roundings, so that every result bit is the plain loop's
// whatever the width of the vectors: the widest the processor has is taken.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/detail/tunables.h"

namespace zeva::detail {

// upper[j] = upper[j]·f, then lower[j] = lower[j] + upper[j]: the stepped
// form's pair elimination.
void scale_into(double* upper, double* lower, double f, std::size_t count);

// target[j] = target[j]·f + source[j]: the upward elimination.
void scale_and_add(double* target, const double* source, double f, std::size_t count);

// The most rows subtract_multiples takes at once: a panel of the pivoted
// inverse.
constexpr int kMostPivotedRows = kPivotedPanel;

// target[j] = target[j] - f_q·source_q[j] for q = 0, 1, ... rows - 1 in
// turn: the pivoted inverse, by up to kMostPivotedRows pivot rows.
void subtract_multiples(double* target, const double* const* sources, const double* factors, int rows,
                        std::size_t count);

// target[j] = target[j] - factors[q]·source_of(q)[j] for q = from, from + 1,
// ... to - 1 in turn, passing over each q whose factor is zero, by
// subtract_multiples on up to kMostPivotedRows rows at a time.
template <class SourceOf>
void subtract_nonzero_multiples(double* target, const double* factors, std::size_t from, std::size_t to,
                                const SourceOf& source_of, std::size_t count) {
  const double* sources[kMostPivotedRows];
  double multiples[kMostPivotedRows];
  int rows = 0;
  for (std::size_t q = from; q < to; ++q) {
    if (factors[q] == 0.0) continue;
    sources[rows] = source_of(q);
    multiples[rows] = factors[q];
    if (++rows == kMostPivotedRows) {
      subtract_multiples(target, sources, multiples, rows, count);
      rows = 0;
    }
  }
  if (rows > 0) subtract_multiples(target, sources, multiples, rows, count);
}

// A block of pivot rows packed for subtract_packed: strips of kPackedWidth
// columns, each holding those columns of every pivot row, one row after
// another; the last strip may be narrower, its lanes beyond the columns
// never read.
constexpr std::size_t kPackedWidth = 8;
// The most target rows subtract_packed takes at once: as many as keep their
// strip's elements in the sixteen vector registers of AVX2 beside a strip
// row and a factor.
constexpr int kMostPackedRows = 6;

// targets_i[j] = targets_i[j] - factors_i[q]·p_q[j] for q = 0, 1, ... depth - 1
// in turn, for each row i < rows and column j < count, where p_q[j] is
// packed[(j / kPackedWidth)·depth·kPackedWidth + q·kPackedWidth + j %
// kPackedWidth]: the arithmetic of subtract_multiples, for a block of pivot
// rows whose factors are none of them zero, each strip of elements kept in
// registers through all of them.
void subtract_packed(double* const* targets, const double* const* factors, int rows, const double* packed,
                     int depth, std::size_t count);

// target[j] = target[j] - f·source[j] modulo the prime p < 2^31, for residues
// below p, with quotient = floor(f·2^32 / p): the exact verdict's first
// elimination.
void subtract_multiple_mod(std::uint32_t* target, const std::uint32_t* source, std::uint32_t f,
                           std::uint32_t quotient, std::uint32_t p, std::size_t count);

// The same operations for each instruction set they are built for, so that
// the tests can check every one, not only the one this processor picks.
enum class instruction_set { kBaseline, kAvx2, kAvx512 };

// Whether this processor runs the set.
bool runs(instruction_set set);

// Vectors of four and of eight doubles, and of as many integers, for the
// loops of each width: they pass through memory only, never as an argument
// or a result, whose passing would depend on the instruction set.
template <int kLanes>
struct lanes_of;
template <>
struct lanes_of<4> {
  using real = double __attribute__((vector_size(4 * sizeof(double))));
  using bits = std::int64_t __attribute__((vector_size(4 * sizeof(double))));
};
template <>
struct lanes_of<8> {
  using real = double __attribute__((vector_size(8 * sizeof(double))));
  using bits = std::int64_t __attribute__((vector_size(8 * sizeof(double))));
};

// The target attribute's text for loops of AVX-512 in 512-bit vectors. GCC
// keeps to 256-bit vectors for AVX-512 unless told otherwise; clang knows
// no such option in the attribute, and takes the vectors' own width.
#if defined(__clang__)
#define ZEVA_AVX512_TARGET "avx512f"
#else
#define ZEVA_AVX512_TARGET "avx512f,prefer-vector-width=512"
#endif

struct row_kernels {
  void (*scale_into)(double* upper, double* lower, double f, std::size_t count);
  void (*scale_and_add)(double* target, const double* source, double f, std::size_t count);
  void (*subtract_multiples)(double* target, const double* const* sources, const double* factors, int rows,
                             std::size_t count);
  void (*subtract_packed)(double* const* targets, const double* const* factors, int rows,
                          const double* packed, int depth, std::size_t count);
  void (*subtract_multiple_mod)(std::uint32_t* target, const std::uint32_t* source, std::uint32_t f,
                                std::uint32_t quotient, std::uint32_t p, std::size_t count);
};

// The kernels of one set; only those of a set the processor runs may be
// called.
const row_kernels& kernels_of(instruction_set set);

}  // namespace zeva::detail
