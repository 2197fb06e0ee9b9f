#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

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

#if defined(__x86_64__)
// The products with AVX2 (product_panels): the sums of kVectors vectors of
// columns from j, for the group of 4 rows from r0, of which `valid` are
// stored; the others repeat the last valid row.
constexpr int kGroup = 4;

template <bool kMagnitudes, int kVectors>
[[gnu::always_inline]] ZEVA_AVX2_FMA inline void product_group(const double* left, const double* right,
                                                               double* out, int n, int c, int r0, int valid,
                                                               int j) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const double* a[kGroup];
  for (int r = 0; r < kGroup; ++r) a[r] = left + static_cast<std::size_t>(r0 + std::min(r, valid - 1)) * n;
  __m256d sums[kGroup][kVectors];
  for (auto& row : sums)
    for (__m256d& sum : row) sum = _mm256_setzero_pd();
  for (int k = 0; k < n; ++k) {
    const double* b = right + static_cast<std::size_t>(k) * c + j;
    __m256d from[kVectors];
    for (int v = 0; v < kVectors; ++v) from[v] = _mm256_loadu_pd(b + std::ptrdiff_t{4} * v);
    for (int r = 0; r < kGroup; ++r) {
      __m256d x = _mm256_broadcast_sd(a[r] + k);
      if (kMagnitudes) x = _mm256_andnot_pd(sign, x);
      for (int v = 0; v < kVectors; ++v) sums[r][v] = _mm256_fmadd_pd(x, from[v], sums[r][v]);
    }
  }
  // Every index known at compile time, so that the sums never leave their
  // registers.
  for (int r = 0; r < kGroup; ++r) {
    if (r >= valid) continue;
    double* row = out + static_cast<std::size_t>(r0 + r) * c + j;
    for (int v = 0; v < kVectors; ++v) _mm256_storeu_pd(row + std::ptrdiff_t{4} * v, sums[r][v]);
  }
}

// Rows [i0, i0 + rows) of out (n x c) = left (n x n) · right (n x c), or
// |left|·right: for each panel of 12 columns, each group of 4 rows keeps
// its 48 sums in registers through all of k, and the panel, read from
// memory once, serves every group from the second cache level. Each
// product and sum is one fused rounding.
template <bool kMagnitudes>
ZEVA_AVX2_FMA void product_panels(const double* left, const double* right, double* out, int n, int c, int i0,
                                  int rows) {
  const int end = i0 + rows;
  int j = 0;
  for (; j + 12 <= c; j += 12)
    for (int r0 = i0; r0 < end; r0 += kGroup)
      product_group<kMagnitudes, 3>(left, right, out, n, c, r0, std::min(kGroup, end - r0), j);
  for (; j + 4 <= c; j += 4)
    for (int r0 = i0; r0 < end; r0 += kGroup)
      product_group<kMagnitudes, 1>(left, right, out, n, c, r0, std::min(kGroup, end - r0), j);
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
#endif

}  // namespace

bool fast_kernels() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

void enclosure_product(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                       team* shared, bool plain) {
#if defined(__x86_64__)
  if (!plain && fast_kernels()) {
    over_blocks(
        shared, n,
        [&](int i0) {
          const int rows = std::min(kEnclosureProductRows, n - i0);
          (magnitudes ? product_panels<true> : product_panels<false>)(left, right, out, n, c, i0, rows);
        },
        kEnclosureProductRows);
    return;
  }
#endif
  over_blocks(shared, n, [&](int i0) { product_plain(left, magnitudes, right, out, n, c, i0); });
}

}  // namespace zeva::detail
