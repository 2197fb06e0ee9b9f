// The stages of the enclosure (enclosure.h), each in a file of its own:
// the bounds of its roundings (here), its products (enclosure_product.cpp)
// and residuals (residual.cpp), its rounds (enclosure.cpp), the bounds of
// each round (enclosure_bounds.cpp) and its decisions
// (enclosure_decisions.cpp).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "exact/detail/enclosure.h"
#include "kernels/detail/row_kernels.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"

namespace zeva::detail {

inline constexpr double kUnit = 0x1p-53;  // the unit roundoff of rounding to nearest
// Far above the most that the underflow of all the products behind one
// bound can take from it (each at most 2^-1075, and never 2^70 of them).
inline constexpr double kUnderflow = 0x1p-1000;

// x >= 0, computed with at most `roundings` roundings to nearest, raised
// above the exact value it stands for: each rounding takes at most a
// relative 2^-53 from it; four more cover this product and sum themselves.
inline double raised(double x, double roundings) {
  return x * (1.0 + (roundings + 4.0) * 0x1p-52) + kUnderflow;
}

// Above γ_m = m·u / (1 − m·u), the relative error of a sum of m + 1 terms,
// for m < 2^22.
inline double gamma(double m) { return m * kUnit * (1.0 + 0x1p-30); }

// a + b = sum + error exactly, in rounding to nearest (Knuth).
struct Sum {
  double sum;
  double error;
};
[[gnu::always_inline]] inline Sum two_sum(double a, double b) {
  const double s = a + b;
  const double bb = s - a;
  return {s, (a - (s - bb)) + (b - bb)};
}

// The enclosure's loops for AVX-512 and for AVX2 with FMA, where the
// processor has them, beside the baseline's, so that the tests can check
// each.
#if defined(__x86_64__)
#define ZEVA_AVX2_FMA [[gnu::target("avx2,fma")]]
#define ZEVA_AVX512_WIDE [[gnu::target(ZEVA_AVX512_TARGET)]]
#else
#define ZEVA_AVX2_FMA
#define ZEVA_AVX512_WIDE
#endif

// The widest loops of the enclosure that the processor runs: AVX-512, AVX2
// with FMA, or the plain loops, which `plain` asks for.
instruction_set enclosure_loops(bool plain);

// The residual's rows, one term at a time: each element's sums go on from
// where the last term left them. For element (i, j), δ_ij − Σ_k b_ik·x_kj
// over every term x so far, each product split exactly into p + q (q by
// FMA); the −p summed into s1 by error-free additions, whose errors e and
// the −q go into s2 as they come, with a2 the sum of their magnitudes. The
// exact residual is s1 + Σ(e − q), and s2 misses that sum of 2m numbers
// (m the products so far) by at most γ_2m·Σ(|e| + |q|).
struct Residual {
  const double* b;  // n x n
  const double* x;  // the new term, n x c
  int n;
  int c;
  double products;  // m, with this term's
  double* s1;       // n x c each: the sums, carried from term to term
  double* s2;
  double* a2;
  double* value;  // n x c: R̂ = s1 + s2
  double* bound;  // n x c: |R − R̂| at most
  bool first;     // the sums start here, from the identity (c = n)
};

// The residual's rows [i0, i0 + rows) with `loops`: the same operations in
// the same order with each.
void carried_rows(const Residual& w, int i0, int rows, instruction_set loops);

// The residual of every term at once, for the columns that the residual
// above leaves undecided: its s2 rounds each of its sums, which bounds it at
// about n·u² of the products' magnitudes. Here the errors of s2's sums go on
// into s3, with a3 the sum of their magnitudes: the exact residual is s1 +
// s2 + (the exact sum of those errors), and s3 misses that by at most
// γ·a3, about n·u³.
struct PreciseResidual {
  const double* b;         // n x n
  const double* const* x;  // the terms, each n x c
  int terms;
  const int* columns;  // c, the columns of the identity
  int n;
  int c;
  double* value;  // n x c: R̂
  double* bound;  // n x c: |R − R̂| at most
};

// The precise residual's rows of the block from row i0, with `loops`: the
// same operations in the same order with each.
void precise_rows(const PreciseResidual& w, int i0, instruction_set loops);

// Runs block(i0) for every block of rows, the blocks handed out one by one
// to the members of the team.
template <class Block>
void over_blocks(team* shared, int n, const Block& block, int rows = kEnclosureBlockRows) {
  hand_out(shared, rows_team(n), 0, (n + rows - 1) / rows, [&](int at, no_scratch&) { block(at * rows); });
}

// The enclosure of one matrix's inverse (enclosed_inverse): its blocks,
// and the rounds that fill them.
class Enclosure {
 public:
  Enclosure(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided, bool plain)
      : a_(a),
        n_(n),
        size_(static_cast<std::size_t>(n)),
        shared_(shared),
        inverse_(inverse),
        decided_(decided),
        loops_(enclosure_loops(plain)) {}

  // X₁ = C and the terms after it.
  static constexpr int kMostTerms = 6;
  // Below this η the first residual's series decides nearly every element
  // at once: what it leaves out is of the order of n·η³ of C.
  static constexpr double kSeriesContraction = 0x1p-30;

  // X = X₁ + ... + X_t, every element it proves written and marked;
  // false when its memory cannot be had.
  bool run(enclosure_report* report);

 private:
  // The rounds (enclosure.cpp).
  bool scale();
  void product(const double* left, bool magnitudes, const double* right, double* out, int c) const;
  void carried(const double* term, int t, int count);
  void precise(int t, int count);
  void refine(enclosure_report* report);
  int compact(int t, int count);

  // The bounds of each round (enclosure_bounds.cpp).
  bool contraction();
  void enclose_series();
  void enclose(int count);

  // The decisions (enclosure_decisions.cpp).
  int decide(int t, int count, long long* newly);
  bool nearest(int t, std::size_t i, int q, std::size_t at, double radius, int shift, double* x) const;
  static bool on_grid(const Sum& v, double rho, int shift, int quantum, double* x);
  int count_marks(int count);

  // row(i) for each row, on the team.
  template <class Row>
  void over_rows(const Row& row) const {
    over_blocks(shared_, n_, [&](int i0) {
      for (int i = i0; i < std::min(i0 + kEnclosureBlockRows, n_); ++i) row(static_cast<std::size_t>(i));
    });
  }

  // largest[q] = max_k element(k·width + q) for the n rows of a block of
  // `width` columns, on the team by panels of columns.
  template <class Element>
  void column_largest(std::size_t width, double* largest, const Element& element) const {
    over_blocks(
        shared_, static_cast<int>(width),
        [&](int q0) {
          const std::size_t end = std::min(width, static_cast<std::size_t>(q0) + kEnclosureColumnPanel);
          std::fill(largest + q0, largest + end, 0.0);
          for (std::size_t k = 0; k < size_; ++k)
            for (auto q = static_cast<std::size_t>(q0); q < end; ++q)
              largest[q] = std::fmax(largest[q], element(k * width + q));
        },
        kEnclosureColumnPanel);
  }

  const double* a_;
  int n_;
  std::size_t size_;
  team* shared_;
  double* inverse_;
  std::uint8_t* decided_;
  instruction_set loops_;
  heap_array<double> doubles_;
  heap_array<int> ints_;
  double* b_ = nullptr;
  double* c_ = nullptr;
  double* s1_ = nullptr;
  double* s2_ = nullptr;
  double* a2_ = nullptr;
  double* value_ = nullptr;
  double* bound_ = nullptr;
  double* w_ = nullptr;
  double* terms_[kMostTerms] = {};  // terms_[0] is C, read in place
  double* spread_ = nullptr;
  double* y_ = nullptr;
  // The series' factors: ē and |C|·ē, p, H̄ and ê.
  double* error_sums_ = nullptr;
  double* through_errors_ = nullptr;
  double* p_sums_ = nullptr;
  double* largest_ = nullptr;
  double* largest_error_ = nullptr;
  int* exponent_ = nullptr;
  int* columns_ = nullptr;
  int* undecided_ = nullptr;
  double eta_ = 1.0;
};

}  // namespace zeva::detail
