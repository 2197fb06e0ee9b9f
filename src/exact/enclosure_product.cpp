#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace zeva::detail {
namespace {

// Rows of out (n x c) = left (n x n) · right (n x c), the plain loops: the
// rows taken in blocks of kEnclosureBlockRows and the columns in tiles of
// kEnclosureProductTile, so that a tile of each block's sums stays in the first
// cache level.
void product_plain(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                   int i0) {
  const int rows = std::min(kEnclosureBlockRows, n - i0);
  double sums[kEnclosureBlockRows][kEnclosureProductTile];
  for (int j0 = 0; j0 < c; j0 += kEnclosureProductTile) {
    const int width = std::min(kEnclosureProductTile, c - j0);
    for (int r = 0; r < rows; ++r) std::fill_n(sums[r], width, 0.0);
    for (int k = 0; k < n; ++k) {
      const double* from = right + static_cast<std::size_t>(k) * c + j0;
      for (int r = 0; r < rows; ++r) {
        const double e = left[static_cast<std::size_t>(i0 + r) * n + k];
        const double f = magnitudes ? std::fabs(e) : e;
        if (f == 0.0) continue;
        double* into = sums[r];
        for (int j = 0; j < width; ++j) into[j] += f * from[j];
      }
    }
    for (int r = 0; r < rows; ++r)
      std::copy_n(sums[r], width, out + static_cast<std::size_t>(i0 + r) * c + j0);
  }
}

constexpr int kGroup = 4;

// sums[r] += x_r · from for the group's rows, each product and sum one
// fused multiplication, lane by lane, which the compiler makes one
// instruction.
template <typename Real, int kLanes>
[[gnu::always_inline]] inline void fused_rows(Real (&sums)[kGroup], const double (&x)[kGroup],
                                              const Real& from) {
  for (int r = 0; r < kGroup; ++r) {
    Real sum;
    for (int l = 0; l < kLanes; ++l) sum[l] = std::fma(x[r], from[l], sums[r][l]);
    sums[r] = sum;
  }
}

// The products in vectors of kLanes (product_panels): the sums of kVectors
// vectors of columns from j, for the group of 4 rows from r0, of which
// `valid` are stored; the others repeat the last valid row.
template <int kLanes, bool kMagnitudes, int kVectors>
[[gnu::always_inline]] inline void product_group(const double* left, const double* right, double* out, int n,
                                                 int c, int r0, int valid, int j) {
  using real = typename lanes_of<kLanes>::real;
  static_assert(kVectors == 1 || kVectors == 3);
  const double* a[kGroup];
  for (int r = 0; r < kGroup; ++r) a[r] = left + static_cast<std::size_t>(r0 + std::min(r, valid - 1)) * n;
  // Apart, so that the compiler keeps each in registers.
  real first[kGroup] = {};
  real second[kGroup] = {};
  real third[kGroup] = {};
  for (int k = 0; k < n; ++k) {
    const double* b = right + static_cast<std::size_t>(k) * c + j;
    double x[kGroup];
    for (int r = 0; r < kGroup; ++r) x[r] = kMagnitudes ? std::fabs(a[r][k]) : a[r][k];
    real from;
    std::memcpy(&from, b, sizeof(real));
    fused_rows<real, kLanes>(first, x, from);
    if constexpr (kVectors == 3) {
      std::memcpy(&from, b + kLanes, sizeof(real));
      fused_rows<real, kLanes>(second, x, from);
      std::memcpy(&from, b + std::ptrdiff_t{2} * kLanes, sizeof(real));
      fused_rows<real, kLanes>(third, x, from);
    }
  }
  for (int r = 0; r < kGroup; ++r) {
    if (r >= valid) continue;
    double* row = out + static_cast<std::size_t>(r0 + r) * c + j;
    std::memcpy(row, &first[r], sizeof(real));
    if constexpr (kVectors == 3) {
      std::memcpy(row + kLanes, &second[r], sizeof(real));
      std::memcpy(row + std::ptrdiff_t{2} * kLanes, &third[r], sizeof(real));
    }
  }
}

// Rows [i0, i0 + rows) of out (n x c) = left (n x n) · right (n x c), or
// |left|·right: for each panel of three vectors of columns, each group of 4
// rows keeps its twelve vectors of sums in registers through all of k, and
// the panel, read from memory once, serves every group from the second
// cache level. Each product and sum is one fused rounding.
template <int kLanes, bool kMagnitudes>
[[gnu::always_inline]] inline void product_panels(const double* left, const double* right, double* out, int n,
                                                  int c, int i0, int rows) {
  const int end = i0 + rows;
  int j = 0;
  for (; j + 3 * kLanes <= c; j += 3 * kLanes)
    for (int r0 = i0; r0 < end; r0 += kGroup)
      product_group<kLanes, kMagnitudes, 3>(left, right, out, n, c, r0, std::min(kGroup, end - r0), j);
  for (; j + kLanes <= c; j += kLanes)
    for (int r0 = i0; r0 < end; r0 += kGroup)
      product_group<kLanes, kMagnitudes, 1>(left, right, out, n, c, r0, std::min(kGroup, end - r0), j);
  for (; j < c; ++j)
    for (int i = i0; i < end; ++i) {
      double sum = 0.0;
      for (int k = 0; k < n; ++k) {
        const double x = left[static_cast<std::size_t>(i) * n + k];
        sum = std::fma(kMagnitudes ? std::fabs(x) : x, right[static_cast<std::size_t>(k) * c + j], sum);
      }
      out[static_cast<std::size_t>(i) * c + j] = sum;
    }
}

ZEVA_AVX2_FMA void panels_avx2(const double* left, bool magnitudes, const double* right, double* out, int n,
                               int c, int i0, int rows) {
  if (magnitudes)
    product_panels<4, true>(left, right, out, n, c, i0, rows);
  else
    product_panels<4, false>(left, right, out, n, c, i0, rows);
}
ZEVA_AVX512_WIDE void panels_avx512(const double* left, bool magnitudes, const double* right, double* out,
                                    int n, int c, int i0, int rows) {
  if (magnitudes)
    product_panels<8, true>(left, right, out, n, c, i0, rows);
  else
    product_panels<8, false>(left, right, out, n, c, i0, rows);
}

}  // namespace

instruction_set enclosure_loops(bool plain) {
#if defined(__x86_64__)
  if (plain || !__builtin_cpu_supports("avx2") || !__builtin_cpu_supports("fma"))
    return instruction_set::kBaseline;
  return runs(instruction_set::kAvx512) ? instruction_set::kAvx512 : instruction_set::kAvx2;
#else
  return instruction_set::kBaseline;
#endif
}

void enclosure_product(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                       team* shared, instruction_set loops) {
  if (loops != instruction_set::kBaseline) {
    const auto panels = loops == instruction_set::kAvx512 ? panels_avx512 : panels_avx2;
    over_blocks(
        shared, n,
        [&](int i0) {
          panels(left, magnitudes, right, out, n, c, i0, std::min(kEnclosureProductRows, n - i0));
        },
        kEnclosureProductRows);
    return;
  }
  over_blocks(shared, n, [&](int i0) { product_plain(left, magnitudes, right, out, n, c, i0); });
}

}  // namespace zeva::detail
