#include <zeva/elimination/inverse.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <utility>

#include <zeva/elimination/stepped.h>
#include <zeva/matrix/matrix.h>
#include "elimination/detail/determinant.h"
#include "elimination/detail/exact_det.h"
#include "elimination/detail/row_kernels.h"
#include "elimination/detail/stepped.h"
#include "elimination/detail/zero.h"
#include "matrix/detail/memory.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"

namespace zeva {
namespace {

// Runs body(first, last) on the team for runs of `count` items (rows or
// columns), each part one run of whole multiples of `grain`.
template <class Body>
void share_runs(detail::team* shared, int n, int count, int grain, const Body& body) {
  auto work = [&](const detail::team_member& member) {
    body(detail::share_start(count, member.parts, member.part, grain),
         detail::share_start(count, member.parts, member.part + 1, grain));
  };
  detail::run_team(shared, detail::rows_team(n), work);
}

// Fills the n x 2n matrix, zero as it comes, with the argument on the left
// and the identity on the right.
void fill_augmented(double* augmented, const double* matr, int n, detail::team* shared) {
  const std::size_t size = static_cast<std::size_t>(n);
  share_runs(shared, n, n, 1, [&](int first, int last) {
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
      std::copy_n(matr + i * size, size, augmented + i * 2 * size);
      augmented[i * 2 * size + size + i] = 1.0;
    }
  });
}

// Clears the column of each pivot above it, from the last column to the
// second. Row r is multiplied so that its element becomes -p and then
// receives the pivot row; the pivot row itself never changes. Each element
// is (x·f) + y, rounded twice, as the row product and the row sum give it;
// the rows are addressed directly, since every index lies inside the
// augmented matrix.
//
// The pivots are taken in blocks of up to four, each row receiving a
// block's rows in one pass (each element through them one after another,
// with the factors the separate row operations find). The rows of one block
// are independent of each other: on a team of threads each part clears the
// rows r with r % parts == part (1-based rows, part p holding those with
// (r - 1) % parts == p). Pivot row k is final once every pivot below it
// has been cleared from it; its part does that first and says so, and the
// others wait for that row alone.
void eliminate_upwards(double* augmented, int n, detail::team* shared) {
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  const auto row = [augmented, width](int i) { return augmented + static_cast<std::size_t>(i - 1) * width; };
  // Pivots top..low (top >= low) cleared from row r, in that order. The
  // factors come from the row's elements in the pivots' columns, carried
  // through the pivots before them; a pivot whose element in the row is
  // zero by then is passed over.
  const auto clear = [&](int r, int low, int top) {
    double elements[detail::kMostUpwardRows];
    const double* sources[detail::kMostUpwardRows];
    double factors[detail::kMostUpwardRows];
    double* target = row(r);
    std::copy(target + (low - 1), target + top, elements);
    int rows = 0;
    for (int k = top; k >= low; --k) {
      const double d = elements[k - low];
      if (detail::is_zero(d)) continue;
      const double* pivot = row(k);
      const double f = (-pivot[k - 1]) / d;
      for (int j = low - 1; j < k - 1; ++j) {
        const double scaled = elements[j - (low - 1)] * f;
        elements[j - (low - 1)] = scaled + pivot[j];
      }
      sources[rows] = pivot;
      factors[rows] = f;
      ++rows;
    }
    if (rows > 0) detail::scale_and_add(target, sources, factors, rows, width);
  };
  // Per part, the least row of its own that is final (n + 1: none yet),
  // each in a cache line of its own.
  struct alignas(64) Final {
    std::atomic<int> from;
  };
  Final final_from[detail::kMostParts];
  auto work = [&](const detail::team_member& member) {
    const int parts = member.parts;
    const auto owner = [parts](int r) { return (r - 1) % parts; };
    const auto wait_final = [&](int r) {
      std::atomic<int>& from = final_from[owner(r)].from;
      for (int seen = from.load(std::memory_order_acquire); seen > r;)
        seen = detail::wait_for_change(from, seen);
    };
    const auto say_final = [&](int r) {
      final_from[member.part].from.store(r, std::memory_order_release);
      if (parts > 1) final_from[member.part].from.notify_all();
    };
    final_from[member.part].from.store(owner(n) == member.part ? n : n + 1, std::memory_order_release);
    member.sync();
    for (int top = n; top >= 2;) {
      const int low = std::max(2, top - detail::kMostUpwardRows + 1);
      // The block's own rows, each once the one below it is final.
      for (int r = top - 1; r >= low; --r) {
        if (owner(r) != member.part) continue;
        wait_final(r + 1);
        clear(r, r + 1, top);
        say_final(r);
      }
      wait_final(low);
      // Row low - 1 first, the next block's last pivot row.
      if (owner(low - 1) == member.part) {
        clear(low - 1, low, top);
        say_final(low - 1);
      }
      for (int r = 1 + member.part; r < low - 1; r += parts) clear(r, low, top);
      top = low - 1;
    }
  };
  detail::run_team(shared, detail::rows_team(n), work);
}

// The leading element of a row of the augmented matrix, or its end when the
// row has none.
const double* leading_of(const double* row, std::size_t width) {
  return std::find_if(row, row + width, [](double x) { return !detail::is_zero(x); });
}

// Divides every row by its leading element (each element times its
// reciprocal), and stops at the first leading element that is zero: a row
// without one has none.
void scale_rows(double* augmented, int n) {
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < static_cast<std::size_t>(n); ++i) {
    double* row = augmented + i * width;
    const double* leading = leading_of(row, width);
    if (leading == row + width) return;
    const double reciprocal = 1 / *leading;
    for (std::size_t j = 0; j < width; ++j) row[j] = row[j] * reciprocal;
  }
}

// Whether every row has a leading element, as scale_rows finds them.
bool every_row_led(const double* augmented, int n, detail::team* shared) {
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  std::atomic<bool> unled{false};
  share_runs(shared, n, n, 1, [&](int first, int last) {
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i)
      if (leading_of(augmented + i * width, width) == augmented + (i + 1) * width)
        unled.store(true, std::memory_order_relaxed);
  });
  return !unled.load(std::memory_order_relaxed);
}

// The right halves of the rows, each times the reciprocal of its leading
// element, into the n x n block: the right half of what scale_rows makes,
// for rows that all have one.
void scaled_right_half(const double* augmented, int n, double* inverse, detail::team* shared) {
  const std::size_t size = static_cast<std::size_t>(n);
  share_runs(shared, n, n, 1, [&](int first, int last) {
    for (auto i = static_cast<std::size_t>(first); i < static_cast<std::size_t>(last); ++i) {
      const double* row = augmented + i * 2 * size;
      const double reciprocal = 1 / *leading_of(row, 2 * size);
      for (std::size_t j = 0; j < size; ++j) inverse[i * size + j] = row[size + j] * reciprocal;
    }
  });
}

bool all_finite(const double* block, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (!std::isfinite(block[k])) return false;
  return true;
}

// The pivoted inverse Y of the n x n matrix a: Gauss-Jordan elimination with
// partial pivoting on [A·2^-e | I], e the exponent of the largest
// magnitude, so that no factor of a well-scaled matrix leaves the range;
// then the right half times 2^-e. The elimination runs on a team of
// threads, each part owning the rows r with r % parts == part: the rows stay
// where they are and an order says which row holds each position, so that
// an exchange moves two numbers; every element gets the arithmetic of the
// plain elimination, in the same order. Each part divides the pivot row
// into a row of its own and clears its rows with that, so that the parts
// meet once a column; the pivot row's owner stores it back a column later,
// when no part reads the row any more. Y ends in the left halves of the
// rows of the n x 2n array w, row i of Y in row i.
class PivotedInverse {
 public:
  // w: n x 2n; rows: 2n; pivot_rows: 2n for each part of the team.
  PivotedInverse(const double* a, int n, double* w, int* rows, double* pivot_rows)
      : a_(a),
        size_(static_cast<std::size_t>(n)),
        w_(w),
        order_(rows),
        position_(rows + n),
        pivot_rows_(pivot_rows) {}

  // False when there is no Y: an element of A that is not finite, a zero
  // pivot, or a NaN in the result.
  bool run(int parts, detail::team* shared) {
    double largest = 0.0;
    for (std::size_t k = 0; k < size_ * size_; ++k) {
      if (!std::isfinite(a_[k])) return false;
      largest = std::fmax(largest, std::fabs(a_[k]));
    }
    (void)std::frexp(largest, &e_);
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

  double* row(std::size_t r) const { return w_ + r * 2 * size_; }

  void eliminate(const detail::team_member& member) {
    const std::size_t width = 2 * size_;
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    double* divided = pivot_rows_ + first * width;  // the pivot row, divided by the pivot
    for (std::size_t i = first; i < size_; i += parts) {
      for (std::size_t j = 0; j < size_; ++j) {
        row(i)[j] = std::ldexp(a_[i * size_ + j], -e_);
        row(i)[size_ + j] = i == j ? 1.0 : 0.0;
      }
      order_[i] = static_cast<int>(i);
      position_[i] = static_cast<int>(i);
    }
    std::size_t pivot = size_;
    for (std::size_t k = 0; k <= size_; ++k) {
      // This part's rows, cleared in column k - 1 by that column's pivot
      // row (columns before it are never read again, and are not Y's), and
      // its best pivot for column k.
      Candidate best;
      for (std::size_t r = first; r < size_; r += parts) {
        double* target = row(r);
        if (k > 0) {
          const double f = target[k - 1];
          if (r != pivot && f != 0.0)
            detail::subtract_multiple(target + (k - 1), divided + (k - 1), f, width - (k - 1));
        }
        const auto position = static_cast<std::size_t>(position_[r]);
        if (k == size_ || position < k) continue;
        best.keep_better({std::fabs(target[k]), position, r});
        if (position == k) {
          best.in_place = true;
          best.nan_in_place = std::isnan(target[k]);
          best.row_in_place = r;
        }
      }
      if (k == size_) break;
      Candidate* candidates = candidates_[k % 2];
      candidates[member.part] = best;
      member.sync();
      for (int part = 0; part < member.parts; ++part) {
        const Candidate& other = candidates[part];
        best.keep_better(other);
        if (other.in_place) {
          best.nan_in_place = other.nan_in_place;
          best.row_in_place = other.row_in_place;
        }
      }
      if (!best.nan_in_place && best.magnitude == 0.0) {
        if (member.part == 0) failed_.store(true, std::memory_order_relaxed);
        return;
      }
      if (pivot < size_ && pivot % parts == first)
        std::copy(divided + (k - 1), divided + width, row(pivot) + (k - 1));
      // Positions k and the pivot's change places.
      const std::size_t there = best.nan_in_place ? k : best.position;
      pivot = best.nan_in_place ? best.row_in_place : best.row;
      const std::size_t displaced = best.row_in_place;
      if (displaced % parts == first) position_[displaced] = static_cast<int>(there);
      if (pivot % parts == first) position_[pivot] = static_cast<int>(k);
      if (member.part == 0) {
        order_[there] = static_cast<int>(displaced);
        order_[k] = static_cast<int>(pivot);
      }
      const double* pivot_row = row(pivot);
      const double d = pivot_row[k];
      for (std::size_t j = k; j < width; ++j) divided[j] = pivot_row[j] / d;
    }
    // The last pivot row, once no part reads it.
    member.sync();
    if (pivot < size_ && pivot % parts == first)
      std::copy(divided + (size_ - 1), divided + width, row(pivot) + (size_ - 1));
    member.sync();
    // Row i of Y, from the right half of the row in position i, into the
    // left half of row i, which nothing reads any more.
    bool nan = false;
    for (std::size_t i = first; i < size_; i += parts) {
      const double* source = row(static_cast<std::size_t>(order_[i])) + size_;
      double* target = row(i);
      for (std::size_t j = 0; j < size_; ++j) {
        target[j] = std::ldexp(source[j], -e_);
        nan = nan || std::isnan(target[j]);
      }
    }
    if (nan) failed_.store(true, std::memory_order_relaxed);
  }

  const double* a_;
  std::size_t size_;
  double* w_;
  int* order_;     // per position, the row that holds it
  int* position_;  // per row, its position
  double* pivot_rows_;
  int e_ = 0;
  // Two sets, so that a part may write the next column's while another
  // still reads this one's.
  Candidate candidates_[2][detail::kMostParts];
  std::atomic<bool> failed_{false};
};

// Whether the elimination's inverse x stands beside the pivoted Y (in the
// left half of w): both finite, and every column of x within 2^-26 of the
// largest magnitude of that column of Y. Where the elimination is sound the
// two agree far closer; where its stepped form drowned elements under a
// residue they do not. Each part of the team takes a run of columns and
// gathers their figures row by row, in the right halves of w's first two
// rows, which nothing reads any more.
bool stands_beside(const double* x, double* w, int n, detail::team* shared) {
  const std::size_t size = static_cast<std::size_t>(n);
  double* difference = w + size;
  double* largest = w + 3 * size;
  std::atomic<bool> apart{false};
  share_runs(shared, n, n, detail::kLineDoubles, [&](int first, int last) {
    const auto begin = static_cast<std::size_t>(first);
    const auto end = static_cast<std::size_t>(last);
    std::fill(difference + begin, difference + end, 0.0);
    std::fill(largest + begin, largest + end, 0.0);
    bool finite = true;
    for (std::size_t i = 0; i < size; ++i) {
      const double* y = w + i * 2 * size;
      for (std::size_t j = begin; j < end; ++j) {
        finite = finite && std::isfinite(x[i * size + j]) && std::isfinite(y[j]);
        difference[j] = std::fmax(difference[j], std::fabs(x[i * size + j] - y[j]));
        largest[j] = std::fmax(largest[j], std::fabs(y[j]));
      }
    }
    bool near = finite;
    for (std::size_t j = begin; j < end && near; ++j) near = difference[j] <= 0x1p-26 * largest[j];
    if (!near) apart.store(true, std::memory_order_relaxed);
  });
  return !apart.load(std::memory_order_relaxed);
}

// Y, from the left half of w, into the n x n block.
void copy_pivoted(const double* w, int n, double* inverse) {
  const std::size_t size = static_cast<std::size_t>(n);
  for (std::size_t i = 0; i < size; ++i) std::copy_n(w + i * 2 * size, size, inverse + i * size);
}

// The pivoted inverse's n x 2n array and its order of 2n integers: on the
// stack up to 12 rows, from the heap beyond. Y is made in it by y().
class PivotedWork {
 public:
  explicit PivotedWork(int n) : n_(n), parts_(detail::rows_team(n)) {
    if (n > detail::kMaxRows) {
      // One block: the array, the parts' pivot rows, then the order.
      const long long doubles = 2LL * n * n + 2LL * n * parts_;
      heap_ = static_cast<double*>(detail::heap_alloc(
          static_cast<long long>(sizeof(double)) * doubles + static_cast<long long>(sizeof(int)) * 2 * n, 1));
      if (heap_ != nullptr) {
        w_ = heap_;
        pivot_rows_ = heap_ + 2LL * n * n;
        rows_ = static_cast<int*>(static_cast<void*>(heap_ + doubles));
      }
    } else {
      w_ = stack_;
      pivot_rows_ = stack_pivot_row_;
      rows_ = stack_rows_;
    }
  }
  ~PivotedWork() { detail::heap_release(heap_); }
  PivotedWork(const PivotedWork&) = delete;
  PivotedWork& operator=(const PivotedWork&) = delete;
  bool ready() const { return w_ != nullptr; }
  double* w() const { return w_; }
  // Y of a, in the left halves of w; false when there is none.
  bool y(const double* a, detail::team* shared = nullptr) const {
    return PivotedInverse(a, n_, w_, rows_, pivot_rows_).run(parts_, shared);
  }

 private:
  int n_;
  int parts_;
  double stack_[2 * detail::kMaxRows * detail::kMaxRows] = {};
  double stack_pivot_row_[2 * detail::kMaxRows] = {};
  int stack_rows_[2 * detail::kMaxRows] = {};
  double* heap_ = nullptr;
  double* w_ = nullptr;
  double* pivot_rows_ = nullptr;
  int* rows_ = nullptr;
};

constexpr const char* kSingular = "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)";
constexpr const char* kNoMemory = "\nError in matrix_zeva: not enough memory.";

// Whether the matrix is refused as singular, after its message. Up to 12
// rows the determinant's rounded sum (or the proof that stands in for it)
// decides where its products and partial sums stay in range, and a matrix
// whose exact determinant is zero is refused even when the rounded sum is
// not; where they may leave the range, the exact determinant decides alone.
// A matrix with an element that is not finite is left to the sum. From 13
// rows on, the exact determinant decides, and an element that is not finite
// refuses the matrix. Null for kept, kSingular or kNoMemory for refused.
const char* refusal(const double* matr, int n, detail::team* shared) {
  const bool finite = all_finite(matr, static_cast<std::size_t>(n) * n);
  if (n <= detail::kMaxRows && !finite) return detail::det_sum_is_zero(matr, n) ? kSingular : nullptr;
  if (!finite) return kSingular;
  if (n <= detail::kMaxRows && detail::det_sum_in_range(matr, n) && detail::det_sum_is_zero(matr, n))
    return kSingular;
  switch (detail::exact_det_verdict(matr, n, shared)) {
    case detail::exact_verdict::kZero:
      return kSingular;
    case detail::exact_verdict::kNoMemory:
      return kNoMemory;
    case detail::exact_verdict::kNonZero:
      break;
  }
  return nullptr;
}

// The largest column sum of magnitudes of the n x n block whose row i starts
// at block + i·stride.
double column_norm(const double* block, int n, std::size_t stride) {
  double largest = 0.0;
  for (int j = 0; j < n; ++j) {
    double sum = 0.0;
    for (int i = 0; i < n; ++i) sum += std::fabs(block[static_cast<std::size_t>(i) * stride + j]);
    largest = std::fmax(largest, sum);
  }
  return largest;
}

}  // namespace

double matrix_cond(const double* matr, int n, int m) {
  if (!detail::is_square("matrix_cond", matr, n, m)) return 0.0;
  const PivotedWork work(n);
  if (!work.ready()) return detail::fail("\nError in matrix_cond: not enough memory.", 0.0);
  if (!work.y(matr)) return HUGE_VAL;
  const std::size_t width = 2 * static_cast<std::size_t>(n);
  return column_norm(matr, n, static_cast<std::size_t>(n)) * column_norm(work.w(), n, width);
}

double* matrix_zeva(double* matr, int n, int m) {
  if (!detail::is_square("matrix_zeva", matr, n, m)) return nullptr;
  if (n == 1) {
    const double element = get_matr(matr, 1, 1, 1, 1);
    if (detail::is_zero(element)) return nullptr;
    set_matr(matr, 1, 1, 1, 1, 1 / element);
    return matr;
  }
  // One team for every stage of a large inverse: its threads are started
  // once.
  const int stepped_parts = detail::stepped_parts(n, 2 * n);
  detail::team shared(std::max(detail::rows_team(n), stepped_parts));
  // The permutation array of the determinant failing to come counts as a zero
  // determinant, and so does NaN.
  if (const char* message = refusal(matr, n, &shared)) return detail::fail_null(message);
  double* augmented = create_matrix(n, 2 * n);
  if (augmented == nullptr) return nullptr;
  fill_augmented(augmented, matr, n, &shared);
  if (detail::stepped_form(augmented, n, 2 * n, stepped_parts, &shared) == nullptr) {
    detail::heap_release(augmented);
    return nullptr;
  }
  eliminate_upwards(augmented, n, &shared);
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (!every_row_led(augmented, n, &shared)) {
    // A factor that overflowed leaves infinities and NaNs where the leading
    // elements should be; the pivoted inverse of the scaled matrix has none.
    // The rows above the first without a leading element are scaled first,
    // as the division stops there.
    scale_rows(augmented, n);
    const bool overflowed = !all_finite(augmented, 2 * count);
    detail::heap_release(augmented);
    if (!overflowed) return detail::fail_null("Error in matrix_zeva: division by 0");
    const PivotedWork work(n);
    if (!work.ready()) return detail::fail_null(kNoMemory);
    if (!work.y(matr, &shared)) return detail::fail_null("Error in matrix_zeva: division by 0");
    double* inverse = create_matrix(n, n);
    if (inverse != nullptr) copy_pivoted(work.w(), n, inverse);
    return inverse;
  }
  // The right half, as a sub-matrix taken from the scaled rows.
  double* inverse = detail::matrix_block(n, n);
  if (inverse == nullptr) {
    detail::heap_release(augmented);
    return detail::fail_sub_matrix_memory(n, n);
  }
  scaled_right_half(augmented, n, inverse, &shared);
  detail::heap_release(augmented);
  // The pivoted inverse's array comes after the augmented matrix has gone, so
  // that the two are never held at once.
  const PivotedWork work(n);
  if (!work.ready()) {
    detail::heap_release(inverse);
    return detail::fail_null(kNoMemory);
  }
  // When a cancellation leaves a residue in a leading column, the stepped
  // form multiplies the row above by about 1e16 and the elements drowned in
  // it are lost: the pivoted inverse then takes the elimination's place.
  if (work.y(matr, &shared) && !stands_beside(inverse, work.w(), n, &shared))
    copy_pivoted(work.w(), n, inverse);
  return inverse;
}

}  // namespace zeva
