#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace zeva::detail {

// From the residual of X₁ = C, H = I − B·C, every column: h_k ≥ Σ_l |H_kl|,
// η ≥ max h_k, and spread_i ≥ (|C|·h)_i. False where η is not below 1:
// C is too far from B's inverse for the bounds below.
bool Enclosure::contraction() {
  double* h = y_;
  over_rows([&](std::size_t k) {
    double sum = 0.0;
    for (std::size_t l = 0; l < size_; ++l) sum += std::fabs(value_[k * size_ + l]) + bound_[k * size_ + l];
    h[k] = raised(sum, 2.0 * n_);
  });
  eta_ = *std::max_element(h, h + size_);
  if (!(eta_ < 1.0)) return false;
  over_rows([&](std::size_t i) {
    double sum = 0.0;
    for (std::size_t k = 0; k < size_; ++k) sum += std::fabs(c_[i * size_ + k]) * h[k];
    spread_[i] = raised(sum, 2.0 * n_);
  });
  return true;
}

// The bound of X = C + P₁ + P₂, P₁ = fl(C·R̂) and P₂ = fl(P₁·R̂), from
// the first residual R̂ = H + E, |E| ≤ Ē (bound_), into w_ and y_ so that
// W_ij + spread_i·y_j bounds |B⁻¹ − X|_ij, every column.
//
// B⁻¹ = C·(I − H)⁻¹ = C·(I + H + H²) + C·H³·(I − H)⁻¹, so that
//   B⁻¹ − X = −C·E − F₁ − C·(H·E + E·H + E²) − F₁·R̂ − F₂ + C·H³·(I − H)⁻¹
// with the products' errors F₁ = P₁ − C·R̂, |F₁| ≤ γ_n·|C|·|R̂|, and F₂ =
// P₂ − P₁·R̂, |F₂| ≤ γ_n·|P₁|·|R̂|. The first two are at most the product
// |C|·(Ē + γ_n·|R̂|); the others, of second order, are bounded by a row's
// sum times a column's largest element, (M·N)_ij ≤ (M·1)_i·max_k N_kj
// for M, N ≥ 0, with (|C|·|H|·1)_i ≤ spread_i, ē = Ē·1, H̄_j ≥ max_k
// |H_kj|, ê_j = max_k Ē_kj, p = |P₁|·1, and ‖C·H³·(I − H)⁻¹‖ taken
// through ‖H·(I − H)⁻¹·H_j‖∞ ≤ η/(1 − η)·H̄_j:
//   spread_i·(ê_j + (γ_n + η/(1 − η))·H̄_j) + (|C|·ē)_i·(H̄_j + ê_j) + γ_n·p_i·H̄_j.
void Enclosure::enclose_series() {
  const double gamma_n = gamma(n_);
  over_rows([&](std::size_t k) {
    double sum = 0.0;
    for (std::size_t j = 0; j < size_; ++j) sum += bound_[k * size_ + j];
    error_sums_[k] = raised(sum, n_);
  });
  column_largest(size_, largest_,
                 [&](std::size_t at) { return raised(std::fabs(value_[at]) + bound_[at], 1.0); });
  column_largest(size_, largest_error_, [&](std::size_t at) { return bound_[at]; });
  over_rows([&](std::size_t i) {
    double through = 0.0;
    double p = 0.0;
    for (std::size_t k = 0; k < size_; ++k) {
      through += std::fabs(c_[i * size_ + k]) * error_sums_[k];
      p += std::fabs(terms_[1][i * size_ + k]);
    }
    through_errors_[i] = raised(through, 2.0 * n_);
    p_sums_[i] = raised(p, n_);
    for (std::size_t j = 0; j < size_; ++j) {
      const std::size_t at = i * size_ + j;
      bound_[at] = raised(bound_[at] + gamma_n * std::fabs(value_[at]), 2.0);
    }
  });
  product(c_, true, bound_, w_, n_);
  const double tail = raised(gamma_n + raised(eta_ / (1.0 - eta_), 2.0), 1.0);
  for (std::size_t j = 0; j < size_; ++j) y_[j] = raised(largest_error_[j] + tail * largest_[j], 2.0);
  over_rows([&](std::size_t i) {
    for (std::size_t j = 0; j < size_; ++j) {
      const double through = through_errors_[i] * raised(largest_[j] + largest_error_[j], 1.0);
      const double rounded = p_sums_[i] * raised(gamma_n * largest_[j], 1.0);
      w_[i * size_ + j] = raised(raised(w_[i * size_ + j], n_) + through + rounded, 4.0);
    }
  });
}

// W = |C|·(|R̂| + bound) raised, and y_j ≥ max_k (|R̂| + bound)_kj / (1 − η),
// for the columns left.
void Enclosure::enclose(int count) {
  const auto width = static_cast<std::size_t>(count);
  over_rows([&](std::size_t i) {
    for (std::size_t k = i * width; k < (i + 1) * width; ++k)
      bound_[k] = raised(std::fabs(value_[k]) + bound_[k], 1.0);
  });
  product(c_, true, bound_, w_, count);
  column_largest(width, y_, [&](std::size_t at) { return bound_[at]; });
  const double room = 1.0 - eta_;
  for (std::size_t q = 0; q < width; ++q) y_[q] = raised(y_[q] / room, 3.0);
  over_rows([&](std::size_t i) {
    for (std::size_t k = i * width; k < (i + 1) * width; ++k) w_[k] = raised(w_[k], n_);
  });
}

}  // namespace zeva::detail
