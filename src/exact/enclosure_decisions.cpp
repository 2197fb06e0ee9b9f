#include "exact/detail/enclosure_stages.h"

#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstdint>

namespace zeva::detail {

// Each undecided element of the columns left whose enclosure lies inside
// the rounding interval of one double, as that double, row by row on the
// team; then undecided_ counts what each column has left. The count of
// the undecided elements.
//
// With B·C = I − H and ‖H‖∞ ≤ η < 1, B⁻¹ = C·(I − H)⁻¹, so B⁻¹ − X =
// B⁻¹·R = C·Y with Y = R + H·Y: ‖Y_j‖∞ ≤ ‖R_j‖∞ / (1 − η) = y_j, and
// |B⁻¹ − X|_ij ≤ (|C|·|R|)_ij + (|C|·h)_i·y_j.
int Enclosure::decide(int t, int count, long long* newly) {
  std::atomic<long long> found{0};
  over_blocks(shared_, n_, [&](int i0) {
    long long here = 0;
    const auto end = static_cast<std::size_t>(std::min(i0 + kEnclosureBlockRows, n_));
    for (auto i = static_cast<std::size_t>(i0); i < end; ++i)
      for (int q = 0; q < count; ++q) {
        const auto j = static_cast<std::size_t>(columns_[q]);
        std::uint8_t& done = decided_[i * size_ + j];
        if (done != 0) continue;
        const std::size_t at = i * count + q;
        double x = 0.0;
        const bool proven = nearest(t, i, q, at, raised(w_[at] + spread_[i] * y_[q], 2.0), -exponent_[j], &x);
        inverse_[i * size_ + j] = x;
        if (!proven) continue;
        done = 1;
        ++here;
      }
    found.fetch_add(here, std::memory_order_relaxed);
  });
  *newly = found.load(std::memory_order_relaxed);
  return count_marks(count);
}

// Whether the exact element (i, column q), within `radius` of the sum of
// its t terms in B's inverse, and 2^shift times that in A's, has a
// double proven nearest; if so *x.
bool Enclosure::nearest(int t, std::size_t i, int q, std::size_t at, double radius, int shift,
                        double* x) const {
  // The terms as h + (the exact sum of the errors), l within γ·la of it.
  double h = c_[i * size_ + static_cast<std::size_t>(columns_[q])];
  double l = 0.0;
  double la = 0.0;
  for (int s = 1; s < t; ++s) {
    const Sum next = two_sum(h, terms_[s][at]);
    h = next.sum;
    l += next.error;
    la += std::fabs(next.error);
  }
  const Sum top = two_sum(h, l);
  const double rho = raised(radius + raised(gamma(t) * la, t), 2.0);
  // What the element is near, proven or not.
  *x = std::ldexp(top.sum, shift);
  int e = 0;
  (void)std::frexp(top.sum, &e);
  if (top.sum == 0.0 || !std::isfinite(top.sum) || e < -950 || e > 1000) return false;
  // Below 2^-1021 the doubles are spaced 2^-1074 alike; from 2^1023 on,
  // 2^971, and past halfway to 2^1024 they are inf.
  if (e + shift < -1020) return e + shift >= -1100 && on_grid(top, rho, shift, -1074, x);
  if (e + shift > 1100) {
    if (!(rho < 0.25 * std::fabs(top.sum))) return false;
    *x = top.sum < 0 ? -HUGE_VAL : HUGE_VAL;
    return true;
  }
  if (e + shift > 1023) return on_grid(top, rho, shift, 971, x);
  // Both it and its double normal, with their neighbours: then the
  // rounding intervals are the same in both, scaled.
  const double above = std::nextafter(top.sum, HUGE_VAL) - top.sum;
  const double below = top.sum - std::nextafter(top.sum, -HUGE_VAL);
  // The exact element lies in [v − ρ, v + ρ], v = top.sum + top.error;
  // inside (top.sum − below/2, top.sum + above/2) it rounds to top.sum.
  // Each margin is computed with one rounding, and lowered past it.
  const double margin_above = (0.5 * above - top.error) * (1.0 - 0x1p-51);
  const double margin_below = (0.5 * below + top.error) * (1.0 - 0x1p-51);
  if (!(rho < margin_above && rho < margin_below)) return false;
  *x = std::ldexp(top.sum, shift);
  return true;
}

// Where the doubles are spaced 2^quantum alike (the subnormals, or the
// last binade and beyond): the value in units of the spacing, T + E
// within R of the exact one, rounds to the unit k nearest T wherever it
// lies within half a unit of k; to ±0 (k = 0) only with its sign known.
// In the last binade, a value within a unit of its lower end is left, and
// k = 2^53 is inf. Each scaling by a power of two is exact but for what
// underflows, which the bound's 2^-1000 covers.
bool Enclosure::on_grid(const Sum& v, double rho, int shift, int quantum, double* x) {
  const int up = shift - quantum;
  const double sign = v.sum < 0 ? -1.0 : 1.0;
  const double t = std::fabs(std::ldexp(v.sum, up));
  const double e = sign * std::ldexp(v.error, up);
  const double r = raised(std::ldexp(rho, up), 1.0);
  if (!std::isfinite(t) || !std::isfinite(r)) return false;
  const double wide = raised(std::fabs(e) + r, 1.0);
  const bool last = quantum > 0;
  if (last && !(t - 1.0 - wide >= 0x1p52)) return false;
  if (last && t - 1.0 - wide >= 0x1p53) {
    *x = sign * HUGE_VAL;
    return true;
  }
  // The unit nearest T + E (T alone may lie halfway, the grid being
  // coarser than T's own).
  const double whole = std::floor(t);
  const double k = whole + ((t - whole) + e >= 0.5 ? 1.0 : 0.0);
  if (!(raised(std::fabs((t - k) + e) + r, 2.0) < 0.5)) return false;
  if (k == 0.0 && !((t + e) * (1.0 - 0x1p-50) > r)) return false;
  *x = sign * std::ldexp(k, quantum);
  return true;
}

// The undecided elements of each column left, by their marks, into
// undecided_; their count.
int Enclosure::count_marks(int count) {
  int left = 0;
  for (int q = 0; q < count; ++q) {
    undecided_[q] = 0;
    for (std::size_t i = 0; i < size_; ++i)
      if (decided_[i * size_ + static_cast<std::size_t>(columns_[q])] == 0) ++undecided_[q];
    left += undecided_[q];
  }
  return left;
}

}  // namespace zeva::detail
