#include "exact/detail/enclosure.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "elimination/detail/pivoted_inverse.h"
#include "kernels/detail/row_scaling.h"
#include "platform/detail/floating.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"

namespace zeva::detail {
namespace {

constexpr double kUnit = 0x1p-53;  // the unit roundoff of rounding to nearest
// Far above the most that the underflow of all the products behind one
// bound can take from it (each at most 2^-1075, and never 2^70 of them).
constexpr double kUnderflow = 0x1p-1000;

// x >= 0, computed with at most `roundings` roundings to nearest, raised
// above the exact value it stands for: each rounding takes at most a
// relative 2^-53 from it; four more cover this product and sum themselves.
double raised(double x, double roundings) { return x * (1.0 + (roundings + 4.0) * 0x1p-52) + kUnderflow; }

// Above γ_m = m·u / (1 − m·u), the relative error of a sum of m + 1 terms,
// for m < 2^22.
double gamma(double m) { return m * kUnit * (1.0 + 0x1p-30); }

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

// Rows of out (n x c) = left (n x n) · right (n x c), the plain loops: the
// rows taken in blocks of kBlockRows and the columns in tiles of
// kProductTile, so that a tile of each block's sums stays in the first
// cache level.
constexpr int kBlockRows = 4;
constexpr int kProductTile = 256;
// The rows of one task of the products with AVX2 (product_panels).
constexpr int kProductRows = 16;

void product_plain(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                   int i0) {
  const int rows = std::min(kBlockRows, n - i0);
  double sums[kBlockRows][kProductTile];
  for (int j0 = 0; j0 < c; j0 += kProductTile) {
    const int width = std::min(kProductTile, c - j0);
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

// The residual's rows, one term at a time: each element's sums go on from
// where the last term left them. For element (i, j), δ_ij − Σ_k b_ik·x_kj
// over every term x so far, each product split exactly into p + q (q by
// FMA); the −p summed into s1 by error-free additions, whose errors e and
// the −q go into s2 as they come, with a2 the sum of their magnitudes. The
// exact residual is s1 + Σ(e − q), and s2 misses that sum of 2m numbers
// (m the products so far) by at most γ_2m·Σ(|e| + |q|).
constexpr int kResidualTile = 64;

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

[[gnu::always_inline]] inline void residual_block(const Residual& w, int i0) {
  const int rows = std::min(kBlockRows, w.n - i0);
  double s1[kBlockRows][kResidualTile];
  double s2[kBlockRows][kResidualTile];
  double a2[kBlockRows][kResidualTile];
  const double sums = 2.0 * w.products;
  for (int j0 = 0; j0 < w.c; j0 += kResidualTile) {
    const int width = std::min(kResidualTile, w.c - j0);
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

[[gnu::always_inline]] inline void precise_block(const PreciseResidual& w, int i0) {
  const int rows = std::min(kBlockRows, w.n - i0);
  double s1[kBlockRows][kResidualTile];
  double s2[kBlockRows][kResidualTile];
  double s3[kBlockRows][kResidualTile];
  double a3[kBlockRows][kResidualTile];
  const double sums = 2.0 * w.n * w.terms;
  for (int j0 = 0; j0 < w.c; j0 += kResidualTile) {
    const int width = std::min(kResidualTile, w.c - j0);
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

// The kernels for AVX2 with FMA, where the processor has them, and for the
// baseline.
#if defined(__x86_64__)
#define ZEVA_FAST [[gnu::target("avx2,fma")]]
#else
#define ZEVA_FAST
#endif
ZEVA_FAST void residual_fast(const Residual& w, int i0) { residual_block(w, i0); }
void residual_plain(const Residual& w, int i0) { residual_block(w, i0); }
ZEVA_FAST void precise_fast(const PreciseResidual& w, int i0) { precise_block(w, i0); }
void precise_plain(const PreciseResidual& w, int i0) { precise_block(w, i0); }

#if defined(__x86_64__)
// The products with AVX2 (product_panels): the sums of kVectors vectors of
// columns from j, for the group of 4 rows from r0, of which `valid` are
// stored; the others repeat the last valid row.
constexpr int kGroup = 4;

template <bool kMagnitudes, int kVectors>
[[gnu::always_inline]] ZEVA_FAST inline void product_group(const double* left, const double* right,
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
ZEVA_FAST void product_panels(const double* left, const double* right, double* out, int n, int c, int i0,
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
#undef ZEVA_FAST

bool fast_kernels() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

// Runs block(i0) for every block of rows, the blocks handed out one by one
// to the members of the team, so that a member the system holds back
// leaves its blocks to the others.
template <class Block>
void over_blocks(team* shared, int n, const Block& block, int rows = kBlockRows) {
  std::atomic<int> next{0};
  const int blocks = (n + rows - 1) / rows;
  auto work = [&](const team_member&) {
    for (int at = next.fetch_add(1, std::memory_order_relaxed); at < blocks;
         at = next.fetch_add(1, std::memory_order_relaxed))
      block(at * rows);
  };
  run_team(shared, rows_team(n), work);
}

class Enclosure {
 public:
  Enclosure(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided, bool plain)
      : a_(a),
        n_(n),
        size_(static_cast<std::size_t>(n)),
        shared_(shared),
        inverse_(inverse),
        decided_(decided),
        fast_(!plain && fast_kernels()) {}
  ~Enclosure() {
    heap_release(doubles_);
    heap_release(ints_);
  }
  Enclosure(const Enclosure&) = delete;
  Enclosure& operator=(const Enclosure&) = delete;

  // X₁ = C and the terms after it.
  static constexpr int kMostTerms = 6;
  // Below this η the first residual's series decides nearly every element
  // at once: what it leaves out is of the order of n·η³ of C.
  static constexpr double kSeriesContraction = 0x1p-30;

  bool run(enclosure_report* report) {
    const std::size_t square = size_ * size_;
    double** blocks[] = {&b_, &c_, &s1_, &s2_, &a2_, &value_, &bound_, &w_};
    constexpr std::size_t kBlocks = sizeof blocks / sizeof blocks[0];
    doubles_ = static_cast<double*>(heap_alloc(
        static_cast<long long>(kBlocks + kMostTerms - 1) * static_cast<long long>(square) + 7LL * n_,
        sizeof(double)));
    ints_ = static_cast<int*>(heap_alloc(3LL * n_, sizeof(int)));
    if (doubles_ == nullptr || ints_ == nullptr) return false;
    double* next = doubles_;
    for (double** block : blocks) {
      *block = next;
      next += square;
    }
    for (int s = 1; s < kMostTerms; ++s) {
      terms_[s] = next;
      next += square;
    }
    double** vectors[] = {&spread_, &y_,       &error_sums_,   &through_errors_,
                          &p_sums_, &largest_, &largest_error_};
    for (double** vector : vectors) {
      *vector = next;
      next += size_;
    }
    exponent_ = ints_;
    columns_ = exponent_ + size_;
    undecided_ = columns_ + size_;
    if (!scale()) return true;
    bool no_memory = false;
    if (!pivoted_inverse_into(b_, n_, c_, shared_, &no_memory)) return !no_memory;
    refine(report);
    return true;
  }

 private:
  // B = D·A, each row's largest magnitude in [1/2, 1); false (nothing to
  // enclose) where a non-zero element of A would lie below 2^-900 in B.
  // Every proof below is of B's inverse, so B must be D·A exactly: scaling
  // by a power of two is exact but where the result falls below 2^-1022,
  // which loses its low bits or the whole element, and the products of the
  // residual could take an element below 2^-900 to the subnormals. Such a
  // matrix goes to the exact fractions, which read A itself.
  bool scale() {
    std::atomic<bool> tiny{false};
    over_rows([&](std::size_t i) {
      const double* row = a_ + i * size_;
      double* scaled = b_ + i * size_;
      (void)scale_row(row, size_, scaled, &exponent_[i]);
      bool here = false;
      for (std::size_t j = 0; j < size_; ++j)
        here = here || (row[j] != 0.0 && std::fabs(scaled[j]) < 0x1p-900);
      if (here) tiny.store(true, std::memory_order_relaxed);
    });
    return !tiny.load(std::memory_order_relaxed);
  }

  // out = left·right, or |left|·right, right and out n x c.
  void product(const double* left, bool magnitudes, const double* right, double* out, int c) const {
    enclosure_product(left, magnitudes, right, out, n_, c, shared_, !fast_);
  }

  // The residual of the terms so far, the new one `term` (n x count), for
  // the columns left: R̂ into value_ and the bound of its error into bound_.
  void carried(const double* term, int t, int count) {
    const Residual work{b_,  term,   n_,     count, static_cast<double>(n_) * t, s1_, s2_,
                        a2_, value_, bound_, t == 1};
    over_blocks(shared_, n_, [&](int i0) { (fast_ ? residual_fast : residual_plain)(work, i0); });
  }

  // The residual of the t terms anew, precisely, for the columns left: C's
  // columns are copied into s1_, which the carried residual no longer needs.
  void precise(int t, int count) {
    for (std::size_t i = 0; i < size_; ++i)
      for (int q = 0; q < count; ++q)
        s1_[i * count + q] = c_[i * size_ + static_cast<std::size_t>(columns_[q])];
    const double* terms[kMostTerms] = {s1_};
    for (int s = 1; s < t; ++s) terms[s] = terms_[s];
    const PreciseResidual work{b_, terms, t, columns_, n_, count, value_, bound_};
    over_blocks(shared_, n_, [&](int i0) { (fast_ ? precise_fast : precise_plain)(work, i0); });
  }

  // From the residual of X₁ = C, H = I − B·C, every column: h_k ≥ Σ_l |H_kl|,
  // η ≥ max h_k, and spread_i ≥ (|C|·h)_i. False where η is not below 1:
  // C is too far from B's inverse for the bounds below.
  bool contraction() {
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

  // row(i) for each row, on the team.
  template <class Row>
  void over_rows(const Row& row) const {
    over_blocks(shared_, n_, [&](int i0) {
      for (int i = i0; i < std::min(i0 + kBlockRows, n_); ++i) row(static_cast<std::size_t>(i));
    });
  }

  // largest[q] = max_k element(k·width + q) for the n rows of a block of
  // `width` columns, on the team by panels of columns.
  template <class Element>
  void column_largest(std::size_t width, double* largest, const Element& element) const {
    constexpr int kPanel = 64;
    over_blocks(
        shared_, static_cast<int>(width),
        [&](int q0) {
          const std::size_t end = std::min(width, static_cast<std::size_t>(q0) + kPanel);
          std::fill(largest + q0, largest + end, 0.0);
          for (std::size_t k = 0; k < size_; ++k)
            for (auto q = static_cast<std::size_t>(q0); q < end; ++q)
              largest[q] = std::fmax(largest[q], element(k * width + q));
        },
        kPanel);
  }

  // The rounds: the first finds the residual of C in every column. Where
  // C is close enough to B's inverse, X = C + C·R̂ + (C·R̂)·R̂, with both
  // products in doubles, decides nearly everything at once; otherwise the
  // residual of X = C + C·R̂ goes on from the first. Each round decides what
  // it can in the columns with elements left; for those that still have
  // some, the residual of X is then computed anew, precisely, with a term
  // C·R̂ added to X first where R̂ was already X's own residual.
  void refine(enclosure_report* report) {
    for (int j = 0; j < n_; ++j) columns_[j] = j;
    int count = n_;
    carried(c_, 1, count);
    if (!contraction()) return;
    report->regular = true;
    product(c_, false, value_, terms_[1], count);
    int t = 2;
    bool residual_of_x = true;  // whether R̂ is the residual of X's t terms
    if (eta_ < kSeriesContraction) {
      t = 3;
      residual_of_x = false;
      product(terms_[1], false, value_, terms_[2], count);
      enclose_series();
    } else {
      carried(terms_[1], 2, count);
      enclose(count);
    }
    for (int precise_rounds = 0;; ++precise_rounds) {
      report->terms = t;
      long long newly = 0;
      const int left = decide(t, count, &newly);
      report->decided += newly;
      // Past the first precise round, a round that decides nothing shows
      // that the elements left are beyond what more terms can decide (an
      // exact zero, a tie).
      if (left == 0 || t == kMostTerms || (precise_rounds > 1 && newly == 0)) return;
      count = compact(t, count);
      if (residual_of_x) product(c_, false, value_, terms_[t++], count);
      precise(t, count);
      residual_of_x = true;
      enclose(count);
    }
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
  void enclose_series() {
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
  void enclose(int count) {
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

  // Each undecided element of the columns left whose enclosure lies inside
  // the rounding interval of one double, as that double, row by row on the
  // team; then undecided_ counts what each column has left. The count of
  // the undecided elements.
  //
  // With B·C = I − H and ‖H‖∞ ≤ η < 1, B⁻¹ = C·(I − H)⁻¹, so B⁻¹ − X =
  // B⁻¹·R = C·Y with Y = R + H·Y: ‖Y_j‖∞ ≤ ‖R_j‖∞ / (1 − η) = y_j, and
  // |B⁻¹ − X|_ij ≤ (|C|·|R|)_ij + (|C|·h)_i·y_j.
  int decide(int t, int count, long long* newly) {
    std::atomic<long long> found{0};
    over_blocks(shared_, n_, [&](int i0) {
      long long here = 0;
      const auto end = static_cast<std::size_t>(std::min(i0 + kBlockRows, n_));
      for (auto i = static_cast<std::size_t>(i0); i < end; ++i)
        for (int q = 0; q < count; ++q) {
          const auto j = static_cast<std::size_t>(columns_[q]);
          std::uint8_t& done = decided_[i * size_ + j];
          if (done != 0) continue;
          const std::size_t at = i * count + q;
          double x = 0.0;
          const bool proven =
              nearest(t, i, q, at, raised(w_[at] + spread_[i] * y_[q], 2.0), -exponent_[j], &x);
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
  bool nearest(int t, std::size_t i, int q, std::size_t at, double radius, int shift, double* x) const {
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
  static bool on_grid(const Sum& v, double rho, int shift, int quantum, double* x) {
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
  int count_marks(int count) {
    int left = 0;
    for (int q = 0; q < count; ++q) {
      undecided_[q] = 0;
      for (std::size_t i = 0; i < size_; ++i)
        if (decided_[i * size_ + static_cast<std::size_t>(columns_[q])] == 0) ++undecided_[q];
      left += undecided_[q];
    }
    return left;
  }

  // Keeps the columns that have undecided elements, in the t terms after C
  // and in the residual's sums and results; the new count. Each block is
  // copied, row by row on the team, into w_, which holds nothing until the
  // next round, and takes its place.
  int compact(int t, int count) {
    int kept = 0;
    for (int q = 0; q < count; ++q)
      if (undecided_[q] > 0) columns_[kept++] = columns_[q];
    if (kept == count) return count;
    // Where each kept column was.
    int* from = undecided_;
    for (int q = 0, to = 0; q < count; ++q)
      if (undecided_[q] > 0) from[to++] = q;
    double** blocks[kMostTerms + 4] = {&s1_, &s2_, &a2_, &value_};
    int used = 4;
    for (int s = 1; s < t; ++s) blocks[used++] = &terms_[s];
    for (int b = 0; b < used; ++b) {
      const double* source = *blocks[b];
      double* target = w_;
      over_rows([&](std::size_t i) {
        for (int q = 0; q < kept; ++q) target[i * kept + q] = source[i * count + from[q]];
      });
      w_ = *blocks[b];
      *blocks[b] = target;
    }
    return kept;
  }

  const double* a_;
  int n_;
  std::size_t size_;
  team* shared_;
  double* inverse_;
  std::uint8_t* decided_;
  bool fast_;
  double* doubles_ = nullptr;
  int* ints_ = nullptr;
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

}  // namespace

void enclosure_product(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                       team* shared, bool plain) {
#if defined(__x86_64__)
  if (!plain && fast_kernels()) {
    over_blocks(
        shared, n,
        [&](int i0) {
          const int rows = std::min(kProductRows, n - i0);
          (magnitudes ? product_panels<true> : product_panels<false>)(left, right, out, n, c, i0, rows);
        },
        kProductRows);
    return;
  }
#endif
  over_blocks(shared, n, [&](int i0) { product_plain(left, magnitudes, right, out, n, c, i0); });
}

bool enclosed_inverse(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided,
                      enclosure_report* report, bool* no_memory, bool plain) {
  *report = {};
  Enclosure enclosure(a, n, shared, inverse, decided, plain);
  *no_memory = !enclosure.run(report);
  return !*no_memory;
}

}  // namespace zeva::detail
