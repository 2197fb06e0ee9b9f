#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zeva::detail {
namespace {

[[gnu::always_inline]] inline void residual_block(const Residual& w, int i0) {
  const int rows = std::min(kEnclosureBlockRows, w.n - i0);
  double s1[kEnclosureBlockRows][kEnclosureResidualTile];
  double s2[kEnclosureBlockRows][kEnclosureResidualTile];
  double a2[kEnclosureBlockRows][kEnclosureResidualTile];
  const double sums = 2.0 * w.products;
  for (int j0 = 0; j0 < w.c; j0 += kEnclosureResidualTile) {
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
      for (int j = 0; j < width; ++j) {
        const double value = s1[r][j] + s2[r][j];
        w.value[at + j] = value;
        w.bound[at + j] = raised(gamma(sums) * raised(a2[r][j], sums) + kUnit * std::fabs(value), 3.0);
      }
    }
  }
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

ZEVA_AVX2_FMA void residual_fast(const Residual& w, int i0) { residual_block(w, i0); }
void residual_plain(const Residual& w, int i0) { residual_block(w, i0); }
ZEVA_AVX2_FMA void precise_fast(const PreciseResidual& w, int i0) { precise_block(w, i0); }
void precise_plain(const PreciseResidual& w, int i0) { precise_block(w, i0); }

}  // namespace

void carried_rows(const Residual& w, int i0, bool fast) { (fast ? residual_fast : residual_plain)(w, i0); }

void precise_rows(const PreciseResidual& w, int i0, bool fast) {
  (fast ? precise_fast : precise_plain)(w, i0);
}

}  // namespace zeva::detail
