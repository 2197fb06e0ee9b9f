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

// The pivoted inverse's blocks, panels and slices of columns (tunables.h).
constexpr std::size_t kBlock = detail::kPivotedBlock;
constexpr std::size_t kPanel = detail::kPivotedPanel;
constexpr std::size_t kSlice = detail::kPivotedSlice;
constexpr std::size_t kStrip = detail::kPackedWidth;
static_assert(kBlock % kPanel == 0 && kSlice % kStrip == 0, "panels and strips fill blocks and slices");

// The most pivot rows of a block a work of n rows holds.
std::size_t block_rows(std::size_t n) { return std::min(kBlock, n); }

// The arrays of the pivoted inverse of n rows.
struct PivotedArrays {
  double* w;        // n x 2n: D·A and the units placed so far, eliminated in place
  double* divided;  // block_rows(n) x 2n: a block's pivot rows, divided by their pivots
  double* packed;   // block_rows(n) x (n + kStrip): their n columns beyond the block, packed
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
// order, so the bits are those of one thread; only when an element receives
// which pivot rows changes.
//
// The columns are taken in blocks of kBlock, each in panels of kPanel.
// Within a panel, a column's pivot is chosen and the panel's own columns of
// every row are cleared with it, the parts meeting once a column; each part
// divides the pivot row's panel columns into an array of its own, and the
// pivot row's owner stores them back two columns later, when no part reads
// the row any more. Then the panel's pivot rows are brought up to date and
// divided in the rest of the block (the parts sharing the columns), and
// every row receives them there. Once the block's pivots are all chosen,
// its pivot rows are brought up to date and divided beyond it, and every
// row receives them there together, each element through all of them one
// after another.
//
// The right half is kept compact: the unit of the row that takes position k
// is placed in column n + k, and Y's column j is read from column n +
// (position of row j). Until a row is chosen, its unit's column is zero in
// every other row, and every pivot row is ±0 there (+0 less f·(±0), divided
// by its pivot): a row that receives them there subtracts f·(±0) = ±0 from
// +0, or from its unit 1, and keeps it, for every finite f. So a block's
// pivot rows are received only in the columns [k1, n + k1), n in all,
// where they are not all zero: n³ products in all instead of 3n³/2. Where
// a factor f of a column before the last is not finite, and it is the first
// such, the plain elimination subtracts f·(±0) = NaN from a row's element
// in the column of a row still to be chosen (one besides the pivot row is
// left), and the NaN stays in that element of Y to the end: there is no Y,
// as the elimination finds once a block's factors are in place.
class PivotedInverse {
 public:
  PivotedInverse(const double* a, int n, const PivotedArrays& arrays)
      : a_(a), size_(static_cast<std::size_t>(n)), arrays_(arrays) {}

  // Y into the n x n block y; false when there is none: a row of A that is
  // zero or not finite, a zero pivot, or a NaN in Y (then y holds nothing
  // of use).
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

  // What a part knows of the block it works on: its columns [k0, k1), the
  // pivot rows chosen so far and their pivots (indexed from k0), the columns
  // [p0, p1) of the panel, and its own copy of the last two pivot rows'
  // panel columns, divided (indexed from p0).
  struct Block {
    std::size_t k0;
    std::size_t k1;
    std::size_t pivots[kBlock];
    double pivot_values[kBlock];
    std::size_t p0;
    std::size_t p1;
    double divided[2][kPanel];
  };

  double* row(std::size_t r) const { return arrays_.w + r * 2 * size_; }
  double* divided_row(std::size_t q) const { return arrays_.divided + q * 2 * size_; }

  // Row i of D·A, and zeros, for the part's rows.
  void fill(std::size_t first, std::size_t parts) {
    for (std::size_t i = first; i < size_; i += parts) {
      const double* source = a_ + i * size_;
      double* target = row(i);
      const double largest = scale_row(source, size_, target, &arrays_.exponent[i]);
      if (largest == 0.0 || !all_finite(source, size_)) failed_.store(true, std::memory_order_relaxed);
      std::fill_n(target + size_, size_, 0.0);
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

  // The part's rows receive the pivot row of column k - 1 in the panel's
  // columns from k on; that of column k - 2 first takes its divided columns
  // back, which no part reads any more.
  void clear_in_panel(std::size_t first, std::size_t parts, const Block& block, std::size_t k) const {
    const std::size_t p0 = block.p0;
    const std::size_t last = block.pivots[k - 1 - block.k0];
    const double* by = block.divided[(k - 1) % 2];
    for (std::size_t r = first; r < size_; r += parts) {
      if (r == last) continue;
      double* target = row(r);
      if (k >= p0 + 2 && r == block.pivots[k - 2 - block.k0]) {
        const double* own = block.divided[k % 2];
        std::copy(own + (k - 2 - p0), own + (block.p1 - p0), target + (k - 2));
      }
      const double f = target[k - 1];
      if (f == 0.0) continue;
      for (std::size_t j = k; j < block.p1; ++j) target[j] = target[j] - f * by[j - p0];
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
  bool choose_pivots(const detail::team_member& member, Block* block) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    for (std::size_t k = block->p0;; ++k) {
      if (k > block->p0) clear_in_panel(first, parts, *block, k);
      if (k == block->p1) return true;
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
      block->pivots[k - block->k0] = pivot;
      block->pivot_values[k - block->k0] = d;
      for (std::size_t j = k; j < block->p1; ++j) block->divided[k % 2][j - block->p0] = pivot_row[j] / d;
    }
  }

  // Columns [begin, end) of target receive the block's pivot rows q in
  // [from, to) whose factors[q] is not zero, each element through them one
  // after another.
  void receive(double* target, const double* factors, std::size_t from, std::size_t to, std::size_t begin,
               std::size_t end) const {
    detail::subtract_nonzero_multiples(
        target + begin, factors, from, to, [this, begin](std::size_t q) { return divided_row(q) + begin; },
        end - begin);
  }

  // The block's pivot rows q in [from, to), brought up to date in the
  // columns [begin, end) and divided into divided_row(q): each receives the
  // pivot rows from `earliest` before it, its factors in its block columns.
  // A pivot row's unit is placed here, in its copy, so that no part writes
  // a row that another may be reading; the row itself becomes the copy
  // before it is read again.
  void divide(const Block& block, std::size_t earliest, std::size_t from, std::size_t to, std::size_t begin,
              std::size_t end) const {
    for (std::size_t q = from; q < to; ++q) {
      const double* pivot_row = row(block.pivots[q]);
      double* target = divided_row(q);
      std::copy(pivot_row + begin, pivot_row + end, target + begin);
      const std::size_t unit = size_ + block.k0 + q;
      if (unit >= begin && unit < end) target[unit] = 1.0;
      receive(target, pivot_row + block.k0, earliest, q, begin, end);
      for (std::size_t j = begin; j < end; ++j) target[j] = target[j] / block.pivot_values[q];
    }
  }

  // The block's divided pivot rows in the columns [begin, end) of those
  // from `start` on (begin - start a multiple of kStrip), into their strips.
  void pack(std::size_t depth, std::size_t start, std::size_t begin, std::size_t end) const {
    for (std::size_t j = begin; j < end; ++j) {
      double* strip = arrays_.packed + (j - start) / kStrip * depth * kStrip + (j - start) % kStrip;
      for (std::size_t q = 0; q < depth; ++q) strip[q * kStrip] = divided_row(q)[j];
    }
  }

  // Columns [begin, end) of row r receive the block's pivot rows q in
  // [from, to): the pivot row q of them becomes divided row q there, and
  // receives those after it.
  void clear_row(std::size_t r, const Block& block, std::size_t from, std::size_t to, std::size_t begin,
                 std::size_t end) const {
    double* target = row(r);
    const auto position = static_cast<std::size_t>(arrays_.position[r]);
    if (position >= block.k0 + from && position < block.k0 + to) {
      const std::size_t q = position - block.k0;
      const double* own = divided_row(q);
      std::copy(own + begin, own + end, target + begin);
      from = q + 1;
    }
    receive(target, target + block.k0, from, to, begin, end);
  }

  // Whether row r receives every pivot row of the block, none of its
  // factors zero: then it takes them by strips.
  bool takes_all(std::size_t r, const Block& block) const {
    const auto position = static_cast<std::size_t>(arrays_.position[r]);
    if (position >= block.k0 && position < block.k1) return false;
    const double* factors = row(r) + block.k0;
    return std::none_of(factors, factors + (block.k1 - block.k0), [](double f) { return f == 0.0; });
  }

  // The part's rows receive the block's pivot rows in the columns [begin,
  // end): those that take all of them by strips, kMostPackedRows rows at
  // once, slice after slice; the rest one by one.
  void clear_beyond(std::size_t first, std::size_t parts, const Block& block, std::size_t begin,
                    std::size_t end) const {
    const std::size_t depth = block.k1 - block.k0;
    for (std::size_t r = first; r < size_; r += parts)
      if (!takes_all(r, block)) clear_row(r, block, 0, depth, begin, end);
    double* targets[detail::kMostPackedRows];
    const double* factors[detail::kMostPackedRows];
    for (std::size_t slice = begin; slice < end; slice += kSlice) {
      const std::size_t count = std::min(kSlice, end - slice);
      const double* packed = arrays_.packed + (slice - begin) * depth;
      int rows = 0;
      for (std::size_t r = first; r < size_; r += parts) {
        if (!takes_all(r, block)) continue;
        targets[rows] = row(r) + slice;
        factors[rows] = row(r) + block.k0;
        if (++rows == detail::kMostPackedRows) {
          detail::subtract_packed(targets, factors, rows, packed, static_cast<int>(depth), count);
          rows = 0;
        }
      }
      if (rows > 0) detail::subtract_packed(targets, factors, rows, packed, static_cast<int>(depth), count);
    }
  }

  // Whether the part's rows have every factor of the block finite: all
  // their block columns but a pivot row's own, which holds its pivot.
  bool factors_finite(std::size_t first, std::size_t parts, const Block& block) const {
    for (std::size_t r = first; r < size_; r += parts) {
      const double* factors = row(r) + block.k0;
      const auto position = static_cast<std::size_t>(arrays_.position[r]);
      for (std::size_t k = block.k0; k < block.k1; ++k)
        if (k != position && !std::isfinite(factors[k - block.k0])) return false;
    }
    return true;
  }

  // Row i of Y, for the part's rows, from the right half of the row in
  // position i, each column times its power of two.
  void gather(std::size_t first, std::size_t parts) {
    bool nan = false;
    for (std::size_t i = first; i < size_; i += parts) {
      const double* source = row(static_cast<std::size_t>(arrays_.order[i])) + size_;
      double* target = y_ + i * size_;
      for (std::size_t j = 0; j < size_; ++j) {
        const auto column = static_cast<std::size_t>(arrays_.position[j]);
        target[j] = times_power_of_two(source[column], -arrays_.exponent[j]);
        nan = nan || std::isnan(target[j]);
      }
    }
    if (nan) failed_.store(true, std::memory_order_relaxed);
  }

  void eliminate(const detail::team_member& member) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    fill(first, parts);
    Block block{};
    for (block.k0 = 0; block.k0 < size_; block.k0 += kBlock) {
      block.k1 = std::min(block.k0 + kBlock, size_);
      for (block.p0 = block.k0; block.p0 < block.k1; block.p0 += kPanel) {
        block.p1 = std::min(block.p0 + kPanel, block.k1);
        if (!choose_pivots(member, &block)) return;
        if (block.p1 == block.k1) break;
        const std::size_t from = block.p0 - block.k0;
        const std::size_t to = block.p1 - block.k0;
        const auto [begin, end] = detail::columns_share(member, block.p1, block.k1);
        divide(block, from, from, to, begin, end);
        member.sync();
        for (std::size_t r = first; r < size_; r += parts) clear_row(r, block, from, to, block.p1, block.k1);
      }
      // A factor not finite in a block before the last leaves a NaN in Y
      // (above the class): there is no Y.
      if (block.k1 < size_ && !factors_finite(first, parts, block))
        failed_.store(true, std::memory_order_relaxed);
      const std::size_t depth = block.k1 - block.k0;
      const auto [from, to] = detail::columns_share(member, block.k1, size_ + block.k1);
      divide(block, 0, 0, depth, from, to);
      pack(depth, block.k1, from, to);
      member.sync();
      if (failed_.load(std::memory_order_relaxed)) return;
      clear_beyond(first, parts, block, block.k1, size_ + block.k1);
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
      const std::size_t depth = block_rows(size);
      if (!detail::carve_block(&heap_,
                               detail::heap_part<double>{
                                   &arrays_.w, 2 * size * size + depth * 2 * size + depth * (size + kStrip)},
                               detail::heap_part<int>{&arrays_.order, 3 * size}))
        return;
      arrays_.divided = arrays_.w + 2 * size * size;
      arrays_.packed = arrays_.divided + depth * 2 * size;
      arrays_.position = arrays_.order + size;
      arrays_.exponent = arrays_.order + 2 * size;
    } else {
      arrays_ = {stack_w_,        stack_divided_,         stack_packed_,
                 stack_integers_, stack_integers_ + size, stack_integers_ + 2 * size};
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
  static constexpr std::size_t kStackRows = detail::kMaxRows;
  int n_;
  int parts_;
  double stack_w_[2 * kStackRows * kStackRows] = {};
  double stack_divided_[kStackRows * 2 * kStackRows] = {};
  double stack_packed_[kStackRows * (kStackRows + kStrip)] = {};
  int stack_integers_[3 * kStackRows] = {};
  detail::heap_array<unsigned char> heap_;
  PivotedArrays arrays_{};
};

// The largest column sum of magnitudes of the n x n block, as m·2^e for the
// returned m and *e: the block is scaled by the power of two of its largest
// magnitude first, so that no sum overflows. Each column's sum runs down
// the column from the top; the columns are summed side by side, a run of
// them along each row in turn, so that the block is read row after row.
double column_norm(const double* block, int n, int* e) {
  const std::size_t size = static_cast<std::size_t>(n);
  double largest = 0.0;
  for (std::size_t k = 0; k < size * size; ++k) largest = std::fmax(largest, std::fabs(block[k]));
  (void)std::frexp(largest, e);
  constexpr std::size_t kRun = 256;
  double sums[kRun];
  double norm = 0.0;
  for (std::size_t j0 = 0; j0 < size; j0 += kRun) {
    const std::size_t count = std::min(kRun, size - j0);
    std::fill_n(sums, count, 0.0);
    for (std::size_t i = 0; i < size; ++i) {
      const double* row = block + i * size + j0;
      for (std::size_t j = 0; j < count; ++j) sums[j] += std::fabs(times_power_of_two(row[j], -*e));
    }
    for (std::size_t j = 0; j < count; ++j) norm = std::fmax(norm, sums[j]);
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
