#include "exact/detail/enclosure_stages.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "elimination/detail/pivoted_inverse.h"
#include "kernels/detail/row_scaling.h"

namespace zeva::detail {

bool Enclosure::run(enclosure_report* report) {
  const std::size_t square = size_ * size_;
  double** blocks[] = {&b_, &c_, &s1_, &s2_, &a2_, &value_, &bound_, &w_};
  constexpr std::size_t kBlocks = sizeof blocks / sizeof blocks[0];
  doubles_ = heap_array<double>(
      static_cast<long long>(kBlocks + kMostTerms - 1) * static_cast<long long>(square) + 7LL * n_);
  ints_ = heap_array<int>(3LL * n_);
  if (!doubles_ || !ints_) return false;
  double* next = doubles_.get();
  for (double** block : blocks) {
    *block = next;
    next += square;
  }
  for (int s = 1; s < kMostTerms; ++s) {
    terms_[s] = next;
    next += square;
  }
  double** vectors[] = {&spread_, &y_, &error_sums_, &through_errors_, &p_sums_, &largest_, &largest_error_};
  for (double** vector : vectors) {
    *vector = next;
    next += size_;
  }
  exponent_ = ints_.get();
  columns_ = exponent_ + size_;
  undecided_ = columns_ + size_;
  if (!scale()) return true;
  bool no_memory = false;
  if (!pivoted_inverse_into(b_, n_, c_, shared_, &no_memory)) return !no_memory;
  refine(report);
  return true;
}

// B = D·A, each row's largest magnitude in [1/2, 1); false (nothing to
// enclose) where a non-zero element of A would lie below 2^-900 in B.
// Every proof below is of B's inverse, so B must be D·A exactly: scaling
// by a power of two is exact but where the result falls below 2^-1022,
// which loses its low bits or the whole element, and the products of the
// residual could take an element below 2^-900 to the subnormals. Such a
// matrix goes to the exact fractions, which read A itself.
bool Enclosure::scale() {
  std::atomic<bool> tiny{false};
  over_rows([&](std::size_t i) {
    const double* row = a_ + i * size_;
    double* scaled = b_ + i * size_;
    (void)scale_row(row, size_, scaled, &exponent_[i]);
    bool here = false;
    for (std::size_t j = 0; j < size_; ++j) here = here || (row[j] != 0.0 && std::fabs(scaled[j]) < 0x1p-900);
    if (here) tiny.store(true, std::memory_order_relaxed);
  });
  return !tiny.load(std::memory_order_relaxed);
}

// out = left·right, or |left|·right, right and out n x c.
void Enclosure::product(const double* left, bool magnitudes, const double* right, double* out, int c) const {
  enclosure_product(left, magnitudes, right, out, n_, c, shared_, loops_);
}

// The residual of the terms so far, the new one `term` (n x count), for
// the columns left: R̂ into value_ and the bound of its error into bound_.
void Enclosure::carried(const double* term, int t, int count) {
  const Residual work{b_,  term,   n_,     count, static_cast<double>(n_) * t, s1_, s2_,
                      a2_, value_, bound_, t == 1};
  over_blocks(
      shared_, n_, [&](int i0) { carried_rows(work, i0, std::min(kEnclosureCarriedRows, n_ - i0), loops_); },
      kEnclosureCarriedRows);
}

// The residual of the t terms anew, precisely, for the columns left: C's
// columns are copied into s1_, which the carried residual no longer needs.
void Enclosure::precise(int t, int count) {
  for (std::size_t i = 0; i < size_; ++i)
    for (int q = 0; q < count; ++q)
      s1_[i * count + q] = c_[i * size_ + static_cast<std::size_t>(columns_[q])];
  const double* terms[kMostTerms] = {s1_};
  for (int s = 1; s < t; ++s) terms[s] = terms_[s];
  const PreciseResidual work{b_, terms, t, columns_, n_, count, value_, bound_};
  over_blocks(shared_, n_, [&](int i0) { precise_rows(work, i0, loops_); });
}

// The rounds: the first finds the residual of C in every column. Where
// C is close enough to B's inverse, X = C + C·R̂ + (C·R̂)·R̂, with both
// products in doubles, decides nearly everything at once; otherwise the
// residual of X = C + C·R̂ goes on from the first. Each round decides what
// it can in the columns with elements left; for those that still have
// some, the residual of X is then computed anew, precisely, with a term
// C·R̂ added to X first where R̂ was already X's own residual.
void Enclosure::refine(enclosure_report* report) {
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

// Keeps the columns that have undecided elements, in the t terms after C
// and in the residual's sums and results; the new count. Each block is
// copied, row by row on the team, into w_, which holds nothing until the
// next round, and takes its place.
int Enclosure::compact(int t, int count) {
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

bool enclosed_inverse(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided,
                      enclosure_report* report, bool* no_memory, bool plain) {
  *report = {};
  Enclosure enclosure(a, n, shared, inverse, decided, plain);
  *no_memory = !enclosure.run(report);
  return !*no_memory;
}

}  // namespace zeva::detail
