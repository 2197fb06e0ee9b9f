#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zeva::detail {
namespace {

// The value and the bound of the carried residual at `at`, from its sums.
[[gnu::always_inline]] inline void carried_result(const Residual& w, std::size_t at) {
  const double sums = 2.0 * w.products;
  const double value = w.s1[at] + w.s2[at];
  w.value[at] = value;
  w.bound[at] = raised(gamma(sums) * raised(w.a2[at], sums) + kUnit * std::fabs(value), 3.0);
}

// The carried residual's rows [i0, i0 + rows), rows <= kEnclosureBlockRows,
// in the columns from j_begin: a tile of each row's sums stays in the first
// cache level through all of k.
[[gnu::always_inline]] inline void residual_block(const Residual& w, int i0, int rows, int j_begin) {
  double s1[kEnclosureBlockRows][kEnclosureResidualTile];
  double s2[kEnclosureBlockRows][kEnclosureResidualTile];
  double a2[kEnclosureBlockRows][kEnclosureResidualTile];
  for (int j0 = j_begin; j0 < w.c; j0 += kEnclosureResidualTile) {
    const int width = std::min(kEnclosureResidualTile, w.c - j0);
    for (int r = 0; r < rows; ++r) {
      const std::size_t at = static_cast<std::size_t>(i0 + r) * w.c + j0;
      if (w.first) {
        for (int j = 0; j < width; ++j) s1[r][j] = j0 + j == i0 + r ? 1.0 : 0.0;
        std::fill_n(s2[r], width, 0.0);
        std::fill_n(a2[r], width, 0.0);
      } else {
        std::copy_n(w.s1 + at, width, s1[r]);
        std::copy_n(w.s2 + at, width, s2[r]);
        std::copy_n(w.a2 + at, width, a2[r]);
      }
    }
    for (int k = 0; k < w.n; ++k) {
      const double* from = w.x + static_cast<std::size_t>(k) * w.c + j0;
      for (int r = 0; r < rows; ++r) {
        const double f = w.b[static_cast<std::size_t>(i0 + r) * w.n + k];
        if (f == 0.0) continue;
        for (int j = 0; j < width; ++j) {
          const double p = f * from[j];
          const double q = std::fma(f, from[j], -p);
          const Sum first = two_sum(s1[r][j], -p);
          s1[r][j] = first.sum;
          s2[r][j] += first.error - q;
          a2[r][j] += std::fabs(first.error) + std::fabs(q);
        }
      }
    }
    for (int r = 0; r < rows; ++r) {
      const std::size_t at = static_cast<std::size_t>(i0 + r) * w.c + j0;
      std::copy_n(s1[r], width, w.s1 + at);
      std::copy_n(s2[r], width, w.s2 + at);
      std::copy_n(a2[r], width, w.a2 + at);
      for (int j = 0; j < width; ++j) carried_result(w, at + j);
    }
  }
}

void residual_plain(const Residual& w, int i0, int rows) {
  for (int i = i0; i < i0 + rows; i += kEnclosureBlockRows)
    residual_block(w, i, std::min(kEnclosureBlockRows, i0 + rows - i), 0);
}

// The rows of a group of the carried residual: their nine vectors of sums
// and what a step needs besides stay within AVX2's sixteen registers.
constexpr int kCarriedGroup = 3;

// The carried residual for kRows rows from i and the kLanes columns from j:
// their sums stay in registers through all of k. The operations on each
// element, and their order, are residual_block's; the products' errors are
// fused multiplications, lane by lane, which the compiler makes one
// instruction.
template <int kLanes, int kRows>
[[gnu::always_inline]] inline void residual_group(const Residual& w, int i, int j) {
  using real = typename lanes_of<kLanes>::real;
  using bits = typename lanes_of<kLanes>::bits;
  real s1[kRows];
  real s2[kRows];
  real a2[kRows];
  const double* b[kRows] = {};
  const bits no_sign = std::numeric_limits<std::int64_t>::max() + bits{};
  for (int r = 0; r < kRows; ++r) {
    const std::size_t at = static_cast<std::size_t>(i + r) * w.c + j;
    b[r] = w.b + static_cast<std::size_t>(i + r) * w.n;
    if (w.first) {
      for (int l = 0; l < kLanes; ++l) s1[r][l] = j + l == i + r ? 1.0 : 0.0;
      s2[r] = real{};
      a2[r] = real{};
    } else {
      std::memcpy(&s1[r], w.s1 + at, sizeof(real));
      std::memcpy(&s2[r], w.s2 + at, sizeof(real));
      std::memcpy(&a2[r], w.a2 + at, sizeof(real));
    }
  }
  for (int k = 0; k < w.n; ++k) {
    real from;
    std::memcpy(&from, w.x + static_cast<std::size_t>(k) * w.c + j, sizeof(real));
    for (int r = 0; r < kRows; ++r) {
      const double f = b[r][k];
      if (f == 0.0) continue;
      const real p = f * from;
      real q;
      for (int l = 0; l < kLanes; ++l) q[l] = std::fma(f, from[l], -p[l]);
      // two_sum(s1, −p)
      const real minus_p = -p;
      const real sum = s1[r] + minus_p;
      const real bb = sum - s1[r];
      const real error = (s1[r] - (sum - bb)) + (minus_p - bb);
      s1[r] = sum;
      s2[r] += error - q;
      a2[r] += reinterpret_cast<real>(reinterpret_cast<bits>(error) & no_sign) +
               reinterpret_cast<real>(reinterpret_cast<bits>(q) & no_sign);
    }
  }
  for (int r = 0; r < kRows; ++r) {
    const std::size_t at = static_cast<std::size_t>(i + r) * w.c + j;
    std::memcpy(w.s1 + at, &s1[r], sizeof(real));
    std::memcpy(w.s2 + at, &s2[r], sizeof(real));
    std::memcpy(w.a2 + at, &a2[r], sizeof(real));
    for (int l = 0; l < kLanes; ++l) carried_result(w, at + static_cast<std::size_t>(l));
  }
}

// Rows [i0, i0 + rows) of the carried residual, the columns in tiles of
// kEnclosureCarriedTile, which stay in the second cache level while every
// kRows of the rows go through them, kLanes columns at a time; the columns
// past the last kLanes go by residual_block.
template <int kLanes, int kRows>
[[gnu::always_inline]] inline void residual_vectors(const Residual& w, int i0, int rows) {
  const int end = i0 + rows;
  const int vectors_end = w.c - w.c % kLanes;
  for (int j0 = 0; j0 < vectors_end; j0 += kEnclosureCarriedTile) {
    const int j_end = std::min(vectors_end, j0 + kEnclosureCarriedTile);
    int i = i0;
    for (; i + kRows <= end; i += kRows)
      for (int j = j0; j < j_end; j += kLanes) residual_group<kLanes, kRows>(w, i, j);
    for (; i < end; ++i)
      for (int j = j0; j < j_end; j += kLanes) residual_group<kLanes, 1>(w, i, j);
  }
  if (vectors_end == w.c) return;
  for (int i = i0; i < end; i += kEnclosureBlockRows)
    residual_block(w, i, std::min(kEnclosureBlockRows, end - i), vectors_end);
}

ZEVA_AVX2_FMA void residual_fast(const Residual& w, int i0, int rows) {
  residual_vectors<4, kCarriedGroup>(w, i0, rows);
}
ZEVA_AVX512_WIDE void residual_wide(const Residual& w, int i0, int rows) {
  residual_vectors<8, kCarriedGroup>(w, i0, rows);
}

[[gnu::always_inline]] inline void precise_block(const PreciseResidual& w, int i0) {
  const int rows = std::min(kEnclosureBlockRows, w.n - i0);
  double s1[kEnclosureBlockRows][kEnclosureResidualTile];
  double s2[kEnclosureBlockRows][kEnclosureResidualTile];
  double s3[kEnclosureBlockRows][kEnclosureResidualTile];
  double a3[kEnclosureBlockRows][kEnclosureResidualTile];
  const double sums = 2.0 * w.n * w.terms;
  for (int j0 = 0; j0 < w.c; j0 += kEnclosureResidualTile) {
    const int width = std::min(kEnclosureResidualTile, w.c - j0);
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < width; ++j) {
        s1[r][j] = w.columns[j0 + j] == i0 + r ? 1.0 : 0.0;
        s2[r][j] = 0.0;
        s3[r][j] = 0.0;
        a3[r][j] = 0.0;
      }
    for (int k = 0; k < w.n; ++k)
      for (int s = 0; s < w.terms; ++s) {
        const double* from = w.x[s] + static_cast<std::size_t>(k) * w.c + j0;
        for (int r = 0; r < rows; ++r) {
          const double f = w.b[static_cast<std::size_t>(i0 + r) * w.n + k];
          if (f == 0.0) continue;
          for (int j = 0; j < width; ++j) {
            const double p = f * from[j];
            const double q = std::fma(f, from[j], -p);
            const Sum first = two_sum(s1[r][j], -p);
            const Sum second = two_sum(s2[r][j], first.error);
            const Sum third = two_sum(second.sum, -q);
            s1[r][j] = first.sum;
            s2[r][j] = third.sum;
            s3[r][j] += second.error + third.error;
            a3[r][j] += std::fabs(second.error) + std::fabs(third.error);
          }
        }
      }
    for (int r = 0; r < rows; ++r)
      for (int j = 0; j < width; ++j) {
        // s1 and s2 cancel to the residual: their sum exactly, then what is
        // left, so that no rounding of a part of the size of s2 remains.
        const Sum high = two_sum(s1[r][j], s2[r][j]);
        const double low = high.error + s3[r][j];
        const double value = high.sum + low;
        const std::size_t at = static_cast<std::size_t>(i0 + r) * w.c + j0 + j;
        w.value[at] = value;
        w.bound[at] = raised(
            gamma(sums) * raised(a3[r][j], sums) + kUnit * std::fabs(low) + kUnit * std::fabs(value), 4.0);
      }
  }
}

ZEVA_AVX2_FMA void precise_fast(const PreciseResidual& w, int i0) { precise_block(w, i0); }
ZEVA_AVX512_WIDE void precise_wide(const PreciseResidual& w, int i0) { precise_block(w, i0); }
void precise_plain(const PreciseResidual& w, int i0) { precise_block(w, i0); }

}  // namespace

void carried_rows(const Residual& w, int i0, int rows, instruction_set loops) {
  switch (loops) {
    case instruction_set::kAvx512:
      return residual_wide(w, i0, rows);
    case instruction_set::kAvx2:
      return residual_fast(w, i0, rows);
    case instruction_set::kBaseline:
      return residual_plain(w, i0, rows);
  }
}

void precise_rows(const PreciseResidual& w, int i0, instruction_set loops) {
  switch (loops) {
    case instruction_set::kAvx512:
      return precise_wide(w, i0);
    case instruction_set::kAvx2:
      return precise_fast(w, i0);
    case instruction_set::kBaseline:
      return precise_plain(w, i0);
  }
}

}  // namespace zeva::detail
