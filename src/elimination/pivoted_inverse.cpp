#include "elimination/detail/pivoted_inverse.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include <zeva/elimination/inverse.h>
#include "elimination/detail/determinant.h"
#include "kernels/detail/row_kernels.h"
#include "kernels/detail/row_scaling.h"
#include "matrix/detail/arguments.h"
#include "platform/detail/floating.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"

namespace zeva {
namespace {

using detail::all_finite;
using detail::scale_row;
using detail::times_power_of_two;

// The pivoted inverse's panel of columns (tunables.h).
constexpr std::size_t kPanel = detail::kPivotedPanel;

// The arrays of the pivoted inverse of n rows.
struct PivotedArrays {
  double* w;        // n x 2n: [D·A | I], eliminated in place
  double* divided;  // kPanel x 2n: a panel's pivot rows, divided by their pivots
  int* order;       // n: per position, the row that holds it
  int* position;    // n: per row, its position
  int* exponent;    // n: per row, e_i
};

// The pivoted inverse Y of the n x n matrix a: Gauss-Jordan elimination with
// partial pivoting (the first row with the largest magnitude in the column;
// the pivot row divided by the pivot; every other row with a non-zero factor
// f loses f times it) on [D·A | I], D = diag(2^-e_i) with e_i the exponent
// of row i's largest magnitude. Each row of D·A then has its largest
// magnitude in [1/2, 1), whatever the scales of the rows, so that no factor
// and no element of W = (D·A)⁻¹ leaves the range needlessly; Y = W·D, column
// j of W times 2^-e_j.
//
// The elimination runs on a team of threads, each part owning the rows r
// with r % parts == part: the rows stay where they are and an order says
// which row holds each position, so that an exchange moves two numbers.
// Every element gets the arithmetic of the plain elimination, in the same
// order, so the bits are those of one thread. The columns are taken in
// panels of kPanel. Within a panel, a column's pivot is chosen and the
// panel's own columns of every row are cleared with it, the parts meeting
// once a column; each part divides the pivot row's panel columns into an
// array of its own, and the pivot row's owner stores them back two columns
// later, when no part reads the row any more. Then the panel's pivot rows
// are brought up to date and divided beyond the panel (the parts sharing
// the columns), and every row receives them there together, each element
// through them one after another.
class PivotedInverse {
 public:
  PivotedInverse(const double* a, int n, const PivotedArrays& arrays)
      : a_(a), size_(static_cast<std::size_t>(n)), arrays_(arrays) {}

  // Y into the n x n block y; false when there is none: a row of A that is
  // zero or not finite, a zero pivot, or a NaN in Y.
  bool run(double* y, int parts, detail::team* shared) {
    y_ = y;
    auto work = [this](const detail::team_member& member) { eliminate(member); };
    detail::run_team(shared, parts, work);
    return !failed_.load(std::memory_order_relaxed);
  }

 private:
  // A part's best pivot for a column: the largest magnitude, of two equal
  // the earlier position, as the scan from the top finds; never a NaN. And
  // the row in the column's own position, if it is the part's, and whether
  // it is NaN there, which the scan from the top then keeps as the pivot.
  struct Candidate {
    double magnitude = -1.0;
    std::size_t position = 0;
    std::size_t row = 0;
    bool in_place = false;
    bool nan_in_place = false;
    std::size_t row_in_place = 0;
    bool beats(const Candidate& other) const {
      return magnitude > other.magnitude || (magnitude == other.magnitude && position < other.position);
    }
    // The other's pivot, where it is the better.
    void keep_better(const Candidate& other) {
      if (!other.beats(*this)) return;
      magnitude = other.magnitude;
      position = other.position;
      row = other.row;
    }
  };

  double* row(std::size_t r) const { return arrays_.w + r * 2 * size_; }
  double* divided_row(std::size_t q) const { return arrays_.divided + q * 2 * size_; }

  // Row i of D·A and of the identity, for the part's rows.
  void fill(std::size_t first, std::size_t parts) {
    for (std::size_t i = first; i < size_; i += parts) {
      const double* source = a_ + i * size_;
      double* target = row(i);
      const double largest = scale_row(source, size_, target, &arrays_.exponent[i]);
      if (largest == 0.0 || !all_finite(source, size_)) failed_.store(true, std::memory_order_relaxed);
      for (std::size_t j = 0; j < size_; ++j) target[size_ + j] = i == j ? 1.0 : 0.0;
      arrays_.order[i] = static_cast<int>(i);
      arrays_.position[i] = static_cast<int>(i);
    }
  }

  // The pivot of column k, from the candidates the parts left before they
  // met: false when it is zero. Positions k and the pivot's change places.
  bool choose(const detail::team_member& member, std::size_t k, std::size_t* pivot) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    Candidate best;
    for (int part = 0; part < member.parts; ++part) {
      const Candidate& other = candidates_[k % 2][part];
      best.keep_better(other);
      if (other.in_place) {
        best.nan_in_place = other.nan_in_place;
        best.row_in_place = other.row_in_place;
      }
    }
    if (!best.nan_in_place && best.magnitude == 0.0) return false;
    const std::size_t there = best.nan_in_place ? k : best.position;
    *pivot = best.nan_in_place ? best.row_in_place : best.row;
    const std::size_t displaced = best.row_in_place;
    if (displaced % parts == first) arrays_.position[displaced] = static_cast<int>(there);
    if (*pivot % parts == first) arrays_.position[*pivot] = static_cast<int>(k);
    if (member.part == 0) {
      arrays_.order[there] = static_cast<int>(displaced);
      arrays_.order[k] = static_cast<int>(*pivot);
    }
    return true;
  }

  // What a part knows of the panel it works on: its columns [k0, k1), the
  // pivot rows chosen so far and their pivots, and its own copy of the last
  // two pivot rows' panel columns, divided (indexed from k0).
  struct Panel {
    std::size_t k0;
    std::size_t k1;
    std::size_t pivots[kPanel];
    double pivot_values[kPanel];
    double divided[2][kPanel];
  };

  // The part's rows receive the pivot row of column k - 1 in the panel's
  // columns from k on; that of column k - 2 first takes its divided columns
  // back, which no part reads any more.
  void clear_in_panel(std::size_t first, std::size_t parts, const Panel& panel, std::size_t k) const {
    const std::size_t k0 = panel.k0;
    const std::size_t last = panel.pivots[k - 1 - k0];
    const double* by = panel.divided[(k - 1) % 2];
    for (std::size_t r = first; r < size_; r += parts) {
      if (r == last) continue;
      double* target = row(r);
      if (k >= k0 + 2 && r == panel.pivots[k - 2 - k0]) {
        const double* own = panel.divided[k % 2];
        std::copy(own + (k - 2 - k0), own + (panel.k1 - k0), target + (k - 2));
      }
      const double f = target[k - 1];
      if (f == 0.0) continue;
      for (std::size_t j = k; j < panel.k1; ++j) target[j] = target[j] - f * by[j - k0];
    }
  }

  // The part's best pivot for column k, among its rows in positions k on.
  Candidate best_in_column(std::size_t first, std::size_t parts, std::size_t k) const {
    Candidate best;
    for (std::size_t r = first; r < size_; r += parts) {
      const auto position = static_cast<std::size_t>(arrays_.position[r]);
      if (position < k) continue;
      const double x = row(r)[k];
      best.keep_better({std::fabs(x), position, r});
      if (position == k) {
        best.in_place = true;
        best.nan_in_place = std::isnan(x);
        best.row_in_place = r;
      }
    }
    return best;
  }

  // The panel's pivots, column by column; false when there is no Y.
  bool choose_pivots(const detail::team_member& member, Panel* panel) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    for (std::size_t k = panel->k0;; ++k) {
      if (k > panel->k0) clear_in_panel(first, parts, *panel, k);
      if (k == panel->k1) return true;
      candidates_[k % 2][member.part] = best_in_column(first, parts, k);
      member.sync();
      if (k == 0 && failed_.load(std::memory_order_relaxed)) return false;
      std::size_t pivot = 0;
      if (!choose(member, k, &pivot)) {
        if (member.part == 0) failed_.store(true, std::memory_order_relaxed);
        return false;
      }
      const double* pivot_row = row(pivot);
      const double d = pivot_row[k];
      panel->pivots[k - panel->k0] = pivot;
      panel->pivot_values[k - panel->k0] = d;
      for (std::size_t j = k; j < panel->k1; ++j) panel->divided[k % 2][j - panel->k0] = pivot_row[j] / d;
    }
  }

  // Brings the panel's pivot rows up to date beyond the panel, in the
  // columns [begin, end), and divides them: pivot row q has received the
  // pivot rows before it where its factor is not zero.
  void divide_beyond(const Panel& panel, std::size_t begin, std::size_t end) const {
    const double* sources[kPanel];
    double factors[kPanel];
    for (std::size_t q = 0; q < panel.k1 - panel.k0; ++q) {
      const double* pivot_row = row(panel.pivots[q]);
      double* target = divided_row(q);
      std::copy(pivot_row + begin, pivot_row + end, target + begin);
      int rows = 0;
      for (std::size_t earlier = 0; earlier < q; ++earlier) {
        const double f = pivot_row[panel.k0 + earlier];
        if (f == 0.0) continue;
        sources[rows] = divided_row(earlier) + begin;
        factors[rows] = f;
        ++rows;
      }
      if (rows > 0) detail::subtract_multiples(target + begin, sources, factors, rows, end - begin);
      for (std::size_t j = begin; j < end; ++j) target[j] = target[j] / panel.pivot_values[q];
    }
  }

  // Row r beyond the panel, from column k1 on: it receives the panel's
  // pivot rows where its factor is not zero; the panel's own pivot row q
  // becomes divided row q, and receives the pivot rows after it.
  void clear_beyond(std::size_t r, const Panel& panel) const {
    const std::size_t width = 2 * size_;
    const std::size_t k0 = panel.k0;
    const std::size_t k1 = panel.k1;
    double* target = row(r);
    auto from = k0;
    const auto position = static_cast<std::size_t>(arrays_.position[r]);
    if (position >= k0 && position < k1) {
      const double* own = divided_row(position - k0);
      std::copy(own + k1, own + width, target + k1);
      from = position + 1;
    }
    const double* sources[kPanel];
    double factors[kPanel];
    int rows = 0;
    for (std::size_t k = from; k < k1; ++k) {
      const double f = target[k];
      if (f == 0.0) continue;
      sources[rows] = divided_row(k - k0) + k1;
      factors[rows] = f;
      ++rows;
    }
    if (rows > 0) detail::subtract_multiples(target + k1, sources, factors, rows, width - k1);
  }

  // Row i of Y, for the part's rows, from the right half of the row in
  // position i, each column times its power of two.
  void gather(std::size_t first, std::size_t parts) {
    bool nan = false;
    for (std::size_t i = first; i < size_; i += parts) {
      const double* source = row(static_cast<std::size_t>(arrays_.order[i])) + size_;
      double* target = y_ + i * size_;
      for (std::size_t j = 0; j < size_; ++j) {
        target[j] = times_power_of_two(source[j], -arrays_.exponent[j]);
        nan = nan || std::isnan(target[j]);
      }
    }
    if (nan) failed_.store(true, std::memory_order_relaxed);
  }

  void eliminate(const detail::team_member& member) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    const auto width = static_cast<int>(2 * size_);
    fill(first, parts);
    Panel panel{};
    for (panel.k0 = 0; panel.k0 < size_; panel.k0 += kPanel) {
      panel.k1 = std::min(panel.k0 + kPanel, size_);
      if (!choose_pivots(member, &panel)) return;
      // The columns beyond the panel, in runs of whole cache lines.
      const auto k1 = static_cast<int>(panel.k1);
      const auto run = [&](int part) {
        return panel.k1 + static_cast<std::size_t>(
                              detail::share_start(width - k1, member.parts, part, detail::kLineDoubles));
      };
      divide_beyond(panel, run(member.part), run(member.part + 1));
      member.sync();
      for (std::size_t r = first; r < size_; r += parts) clear_beyond(r, panel);
    }
    member.sync();
    gather(first, parts);
  }

  const double* a_;
  std::size_t size_;
  PivotedArrays arrays_;
  double* y_ = nullptr;
  // Two sets, so that a part may write the next column's while another
  // still reads this one's.
  Candidate candidates_[2][detail::kMostParts];
  std::atomic<bool> failed_{false};
};

// The pivoted inverse's arrays: on the stack up to 12 rows, from the heap
// beyond. Y is made with them by y().
class PivotedWork {
 public:
  explicit PivotedWork(int n) : n_(n), parts_(detail::rows_team(n)) {
    const std::size_t size = static_cast<std::size_t>(n);
    if (n > detail::kMaxRows) {
      // One block: the doubles, then the integers.
      if (!detail::carve_block(&heap_,
                               detail::heap_part<double>{&arrays_.w, 2 * size * size + 2 * size * kPanel},
                               detail::heap_part<int>{&arrays_.order, 3 * size}))
        return;
      arrays_.divided = arrays_.w + 2 * size * size;
      arrays_.position = arrays_.order + size;
      arrays_.exponent = arrays_.order + 2 * size;
    } else {
      arrays_ = {stack_w_, stack_divided_, stack_integers_, stack_integers_ + size,
                 stack_integers_ + 2 * size};
    }
  }
  PivotedWork(const PivotedWork&) = delete;
  PivotedWork& operator=(const PivotedWork&) = delete;
  bool ready() const { return arrays_.w != nullptr; }
  // Y of a into the n x n block y; false when there is none.
  bool y(const double* a, double* y, detail::team* shared = nullptr) const {
    return PivotedInverse(a, n_, arrays_).run(y, parts_, shared);
  }

 private:
  int n_;
  int parts_;
  double stack_w_[2 * detail::kMaxRows * detail::kMaxRows] = {};
  double stack_divided_[kPanel * 2 * detail::kMaxRows] = {};
  int stack_integers_[3 * detail::kMaxRows] = {};
  detail::heap_array<unsigned char> heap_;
  PivotedArrays arrays_{};
};

// The largest column sum of magnitudes of the n x n block, as m·2^e for the
// returned m and *e: the block is scaled by the power of two of its largest
// magnitude first, so that no sum overflows.
double column_norm(const double* block, int n, int* e) {
  const std::size_t size = static_cast<std::size_t>(n);
  double largest = 0.0;
  for (std::size_t k = 0; k < size * size; ++k) largest = std::fmax(largest, std::fabs(block[k]));
  (void)std::frexp(largest, e);
  double norm = 0.0;
  for (std::size_t j = 0; j < size; ++j) {
    double sum = 0.0;
    for (std::size_t i = 0; i < size; ++i) sum += std::fabs(times_power_of_two(block[i * size + j], -*e));
    norm = std::fmax(norm, sum);
  }
  return norm;
}

}  // namespace

double matrix_cond(const double* matr, int n, int m) {
  if (!detail::is_square("matrix_cond", matr, n, m)) return 0.0;
  const PivotedWork work(n);
  double small[detail::kMaxRows * detail::kMaxRows];
  detail::heap_array<double> large;
  if (n > detail::kMaxRows && work.ready()) large = detail::heap_array<double>(static_cast<long long>(n) * n);
  double* y = n > detail::kMaxRows ? large.get() : small;
  if (y == nullptr) return detail::fail("\nError in matrix_cond: not enough memory.", 0.0);
  return work.y(matr, y) ? detail::condition_from(matr, y, n) : HUGE_VAL;
}

namespace detail {

double condition_from(const double* a, const double* y, int n) {
  int e_a = 0;
  int e_y = 0;
  const double norm_a = column_norm(a, n, &e_a);
  const double norm_y = column_norm(y, n, &e_y);
  return std::ldexp(norm_a * norm_y, e_a + e_y);
}

bool pivoted_inverse_into(const double* a, int n, double* y, team* shared, bool* no_memory) {
  const PivotedWork work(n);
  *no_memory = !work.ready();
  return work.ready() && work.y(a, y, shared);
}

}  // namespace detail
}  // namespace zeva
