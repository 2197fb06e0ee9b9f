#include <zeva/elimination/stepped.h>

#include <algorithm>
#include <cstring>

#include <zeva/matrix/matrix.h>
#include "elimination/detail/stepped.h"
#include "elimination/detail/zero.h"
#include "kernels/detail/row_kernels.h"
#include "matrix/detail/memory.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/team.h"

namespace zeva {
namespace {

double* row_of(double* matr, int m, int r) { return matr + static_cast<std::ptrdiff_t>(r) * m; }

// The value of row r (0-based), looking from `column` on.
int value_of(const double* row, int n, int m, int column = 1) {
  for (int j = column; j <= m; ++j)
    if (!detail::is_zero(row[j - 1])) return j;
  return n + 1;
}

// One elimination on a pair of rows whose value is k: the upper row is
// multiplied by -q / p and stays multiplied, and is then added into the lower
// row. Both whole rows take part, in column order, so every element gets
// exactly the products and sums (and signs of zero) of the row operations.
void eliminate_pair(double* upper, double* lower, int m, int k) {
  detail::scale_into(upper, lower, (-lower[k - 1]) / upper[k - 1], static_cast<std::size_t>(m));
}

// Whether the rows are already in the order of their values, so that
// ordering them exchanges none.
bool ordered(double* matr, int n, int m) {
  int previous = value_of(row_of(matr, m, 0), n, m);
  for (int r = 1; r < n; ++r) {
    const int value = value_of(row_of(matr, m, r), n, m);
    if (value < previous) return false;
    previous = value;
  }
  return true;
}

// The first row r at or after `from` whose value, k <= n, the next row
// shares, for rows in order; -1 when there is none.
int first_pair_in_place(double* matr, int n, int m, int from, int* k) {
  int previous = value_of(row_of(matr, m, from), n, m);
  for (int r = from + 1; r < n; ++r) {
    const int value = value_of(row_of(matr, m, r), n, m);
    if (value == previous && value <= n) {
      *k = value;
      return r - 1;
    }
    previous = value;
  }
  return -1;
}

// The stepped form's steps for as long as they exchange no rows: on ordered
// rows, each elimination in place, until the rows are stepped (true) or an
// elimination leaves them out of order (false). The memory for exchanges is
// taken only then, when the first exchange is due.
bool step_in_place(double* matr, int n, int m) {
  int from = 0;
  for (;;) {
    int k = 0;
    const int a = first_pair_in_place(matr, n, m, from, &k);
    if (a < 0) return true;
    double* upper = row_of(matr, m, a);
    double* lower = row_of(matr, m, a + 1);
    eliminate_pair(upper, lower, m, k);
    // Columns before k hold only zeros (or NaN) in both rows, and stay so;
    // the rows above keep values below k.
    const int upper_value = value_of(upper, n, m, k);
    const int lower_value = value_of(lower, n, m, k);
    if (upper_value > lower_value) return false;
    if (a + 2 < n && lower_value > value_of(row_of(matr, m, a + 2), n, m)) return false;
    from = a;
  }
}

// The rows of a matrix as the stepped form sees them. Ordering the rows by
// adjacent exchanges until none is left, as the stepped form is defined,
// amounts to a stable sort by value (first non-zero column); so each row's
// value is kept, and the rows are kept as one list per value, in the order of
// that sort. A pair elimination changes two rows only, which then go to the
// front of the lists of their new values. The rows themselves stay where they
// are until they are laid out in their final order, once.
class RowOrder {
 public:
  RowOrder(double* matr, int n, int m) : matr_(matr), n_(n), m_(m), top_(std::max(m, n + 1)) {}
  RowOrder(const RowOrder&) = delete;
  RowOrder& operator=(const RowOrder&) = delete;

  // Takes the working memory (in place of the temporary row of every
  // exchange) and sorts. False, after the memory message that an exchange
  // would give, when that memory cannot be had.
  bool sort() {
    // One block: the spare row, the eliminations' column and plan, then the
    // integers.
    // Into locals, so that no member's address escapes to the carver.
    const auto size = static_cast<std::size_t>(n_);
    double* doubles = nullptr;
    Elimination* plan = nullptr;
    int* ints = nullptr;
    if (!detail::carve_block(
            &block_, detail::heap_part<double>{&doubles, size + static_cast<std::size_t>(m_)},
            detail::heap_part<Elimination>{&plan, size},
            detail::heap_part<int>{&ints, 4 * size + 2 * static_cast<std::size_t>(top_ + 1)})) {
      detail::fail_sub_matrix_memory(1, m_);
      return false;
    }
    row_buffer_ = doubles;
    plan_ = plan;
    value_ = ints;
    column_ = row_buffer_ + m_;
    next_ = value_ + n_;
    order_ = next_ + n_;
    leaving_rows_ = order_ + n_;
    head_ = leaving_rows_ + n_;
    count_ = head_ + top_ + 1;
    std::fill(head_, head_ + top_ + 1, -1);
    for (int r = n_ - 1; r >= 0; --r) {
      value_[r] = value_from(r, 1);
      push_front(r);
    }
    return true;
  }

  // The value of the first pair of adjacent rows with equal values, where the
  // rows are not yet in stepped form; 0 when there is none.
  int first_pair() {
    while (pair_cursor_ <= n_ && count_[pair_cursor_] < 2) ++pair_cursor_;
    return pair_cursor_ <= n_ ? pair_cursor_ : 0;
  }

  // Every pair elimination, on a team of `parts` threads. The eliminations
  // on rows of value k follow each other until fewer than two rows are
  // left with that value, and their factors and order depend on column k
  // alone: one part plans them on a copy of that column, then every part
  // applies them to its own columns, each element getting the same products
  // and sums in the same order as whole-row operations give it. A row whose
  // element in column k becomes zero leaves for a later value, which is read
  // once all its columns are done. The part that plans is the one whose
  // columns hold column k + 1, where those values are usually found and the
  // next phase usually works, so that they are in its own cache.
  //
  // On a team each part's columns are copied into a panel of their own, all
  // their rows together: parts that write neighbouring stretches of the
  // same rows at the same time get in each other's way in the memory
  // system, so much that fifteen of them took longer than one thread. A
  // team whose panels cannot be had is one thread, on the rows themselves.
  void eliminate_all(int parts, detail::team* shared) {
    detail::heap_array<double> panels;
    if (parts > 1) panels = detail::heap_array<double>(static_cast<long long>(n_) * m_);
    if (!panels) parts = 1;
    panels_ = panels.get();
    auto work = [this](const detail::team_member& member) {
      const int part = member.part;
      // The columns are shared among the parts that run, which are fewer
      // than asked when the system started fewer threads.
      if (part == 0) {
        parts_ = member.parts;
        for (int p = 0; p <= parts_; ++p)
          bounds_[p] = detail::share_start(m_, parts_, p, detail::kLineDoubles);
      }
      member.sync();
      if (panels_ != nullptr) {
        copy_panel(part, true);
        member.sync();
      }
      int planner = 0;
      for (;;) {
        if (part == planner) plan();
        member.sync();
        if (planned_ == 0) break;
        // Read between the barriers, where no part writes it.
        planner = planner_;
        apply(part);
        member.sync();
      }
      if (panels_ != nullptr) copy_panel(part, false);
    };
    detail::run_team(shared, parts, work);
    panels_ = nullptr;
  }

  // Moves every row to its place in the order, through one spare row.
  void lay_out() {
    int position = 0;
    for (int v = 1; v <= top_; ++v)
      for (int r = head_[v]; r != -1; r = next_[r]) order_[position++] = r;
    // Position i receives row order_[i]; follow each cycle of the order.
    for (int start = 0; start < n_; ++start) {
      if (order_[start] == start) continue;
      std::memcpy(row_buffer_, row(start), sizeof(double) * m_);
      int at = start;
      for (;;) {
        const int from = order_[at];
        order_[at] = at;
        if (from == start) {
          std::memcpy(row(at), row_buffer_, sizeof(double) * m_);
          break;
        }
        std::memcpy(row(at), row(from), sizeof(double) * m_);
        at = from;
      }
    }
  }

 private:
  struct Elimination {
    int upper;
    int lower;
    double factor;
  };

  double* row(int r) { return row_of(matr_, m_, r); }
  int value_from(int r, int column) { return value_of(row(r), n_, m_, column); }

  // The part whose columns hold column j (0-based), or the last part.
  int part_of(int j) const {
    int part = 0;
    while (part + 1 < parts_ && bounds_[part + 1] <= j) ++part;
    return part;
  }
  // Row r's stretch of the part's columns: in the part's panel, or in the
  // row itself.
  double* stretch(int part, int r) {
    if (panels_ == nullptr) return row(r) + bounds_[part];
    const int width = bounds_[part + 1] - bounds_[part];
    return panels_ + static_cast<std::ptrdiff_t>(n_) * bounds_[part] + static_cast<std::ptrdiff_t>(r) * width;
  }
  // value_from, while the eliminations run.
  int value_in_stretches(int r, int column) {
    for (int part = part_of(column - 1); column <= m_ && part < parts_; ++part) {
      const double* elements = stretch(part, r);
      for (int j = std::max(column - 1, bounds_[part]); j < bounds_[part + 1]; ++j)
        if (!detail::is_zero(elements[j - bounds_[part]])) return j + 1;
    }
    return n_ + 1;
  }
  // The part's columns of every row into its panel, or back.
  void copy_panel(int part, bool in) {
    const std::size_t bytes = sizeof(double) * static_cast<std::size_t>(bounds_[part + 1] - bounds_[part]);
    for (int r = 0; r < n_; ++r) {
      if (in) {
        std::memcpy(stretch(part, r), row(r) + bounds_[part], bytes);
      } else {
        std::memcpy(row(r) + bounds_[part], stretch(part, r), bytes);
      }
    }
  }

  // The next eliminations, at most n of them, into plan_; none when the rows
  // are stepped. First the rows that left the last ones' value are placed;
  // last the part that plans next is chosen.
  void plan() {
    place_leaving_rows();
    planned_ = 0;
    if (count_[phase_] < 2) {
      phase_ = first_pair();
      if (phase_ == 0) return;
      const int part = part_of(phase_ - 1);
      const int offset = phase_ - 1 - bounds_[part];
      for (int r = head_[phase_]; r != -1; r = next_[r]) column_[r] = stretch(part, r)[offset];
    }
    const int k = phase_;
    // The lists' ends in locals, which the stores into the lists cannot
    // alias: the phase is a chain of divisions, and its every step counts.
    // The upper row is nearly always the last step's, whose element is at
    // hand.
    int* const next = next_;
    double* const column = column_;
    int head = head_[k];
    int count = count_[k];
    int planned = 0;
    int last_upper = -1;
    double last_scaled = 0.0;
    while (count >= 2 && planned < n_) {
      const int upper = head;
      const int lower = next[upper];
      const double element = upper == last_upper ? last_scaled : column[upper];
      const double factor = (-column[lower]) / element;
      const double scaled = element * factor;
      const double sum = column[lower] + scaled;
      column[upper] = scaled;
      column[lower] = sum;
      plan_[planned++] = {upper, lower, factor};
      head = next[lower];
      count -= 2;
      // Columns before k hold only zeros (or NaN) in both rows, and stay so;
      // a row that keeps its value goes to the front of its list again.
      for (const int r : {lower, upper}) {
        if (detail::is_zero(column[r])) {
          leaving_rows_[leaving_++] = r;
        } else {
          next[r] = head;
          head = r;
          ++count;
        }
      }
      last_upper = upper;
      last_scaled = scaled;
    }
    head_[k] = head;
    count_[k] = count;
    planned_ = planned;
    planner_ = part_of(phase_);
  }

  // The rows that left the last eliminations' value, to the front of the
  // lists of their new values. Most find it in the next column, if there is
  // one, which lies in the planner's own columns.
  void place_leaving_rows() {
    if (leaving_ == 0) return;
    const bool next_exists = phase_ < m_;
    const int part = part_of(phase_);
    const double* next_column = stretch(part, 0) + (next_exists ? phase_ - bounds_[part] : 0);
    const std::ptrdiff_t stride = stretch(part, 1) - stretch(part, 0);
    for (int i = 0; i < leaving_; ++i) {
      const int r = leaving_rows_[i];
      value_[r] = next_exists && !detail::is_zero(next_column[r * stride])
                      ? phase_ + 1
                      : value_in_stretches(r, phase_ + 1);
      push_front(r);
    }
    leaving_ = 0;
  }

  // The planned eliminations on the part's columns.
  void apply(int part) {
    const int width = bounds_[part + 1] - bounds_[part];
    for (int i = 0; i < planned_; ++i) {
      double* upper = stretch(part, plan_[i].upper);
      double* lower = stretch(part, plan_[i].lower);
      detail::scale_into(upper, lower, plan_[i].factor, static_cast<std::size_t>(width));
    }
  }

  void push_front(int r) {
    next_[r] = head_[value_[r]];
    head_[value_[r]] = r;
    ++count_[value_[r]];
  }

  double* matr_;
  int n_;
  int m_;
  int top_;  // the largest value a row can have
  double* row_buffer_ = nullptr;
  int* value_ = nullptr;
  int* next_ = nullptr;   // the next row in the same list
  int* order_ = nullptr;  // the final order, while laying out
  int* head_ = nullptr;   // per value, its list's first row
  int* count_ = nullptr;  // per value, the rows in its list
  int pair_cursor_ = 1;   // no list below it has two rows, and none ever will
  // The eliminations' plan.
  Elimination* plan_ = nullptr;
  int planned_ = 0;
  double* column_ = nullptr;  // per row, its element in column phase_
  int* leaving_rows_ = nullptr;
  int leaving_ = 0;
  int phase_ = 0;    // the value whose rows are being eliminated
  int planner_ = 0;  // the part that plans next
  // The team's columns: part p's are bounds_[p] to bounds_[p + 1].
  int parts_ = 1;
  int bounds_[detail::kMostParts + 1] = {};
  double* panels_ = nullptr;
  detail::heap_array<unsigned char> block_;
};

}  // namespace

int get_nz(const double* matr, int n, int m, int string) {
  if (matr == nullptr) return detail::fail("\nError in get_nz: pointer matr=0", -1);
  if (n < 1 || m < 1 || string > n || string < 1)
    return detail::fail("\nError in get_nz: incorrect bound", -1);
  for (int j = 1; j <= m; ++j)
    if (!detail::is_zero(get_matr(matr, n, m, string, j))) return j;
  return n + 1;
}

double* matrix_sort(double* matr, int n, int m) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_sort: pointer matr=0");
  if (n < 1 || m < 1) return detail::fail_null("\nError in matrix_sort: incorrect bound");
  if (n == 1 || ordered(matr, n, m)) return matr;
  RowOrder rows(matr, n, m);
  if (!rows.sort()) return nullptr;
  rows.lay_out();
  return matr;
}

int is_matrix_stup(double* matr, int n, int m) {
  if (matr == nullptr) return detail::fail("\nError in is_matrix_stup: pointer matr=0", -1);
  if (n < 1 || m < 1) return detail::fail("\nError in is_matrix_stup: incorrect bound", -1);
  if (n == 1) return 1;
  int k = 0;
  if (ordered(matr, n, m)) return first_pair_in_place(matr, n, m, 0, &k) < 0 ? 1 : 0;
  RowOrder rows(matr, n, m);
  if (!rows.sort()) return -1;
  rows.lay_out();
  // In sorted order the rows fail the test exactly where two of them share a
  // value of n or less.
  return rows.first_pair() == 0 ? 1 : 0;
}

double* matrix_stup(double* matr, int n, int m) {
  return detail::stepped_form(matr, n, m, detail::stepped_parts(n, m));
}

namespace detail {

int stepped_parts(int n, int m) {
  // A team pays for itself once each phase has tens of thousands of
  // elements to share.
  if (static_cast<long long>(n) * m < kSteppedTeamElements) return 1;
  return std::min(available_processors(), std::max(1, m / kSteppedColumnsPerPart));
}

double* stepped_form(double* matr, int n, int m, int parts, team* shared) {
  if (matr == nullptr) return detail::fail_null("\nError in matrix_stup: pointer matr=0");
  if (n < 1 || m < 1) return detail::fail_null("\nError in matrix_stup: incorrect bound");
  if (n == 1 || (ordered(matr, n, m) && step_in_place(matr, n, m))) return matr;
  RowOrder rows(matr, n, m);
  if (!rows.sort()) return nullptr;
  rows.eliminate_all(parts, shared);
  rows.lay_out();
  return matr;
}

}  // namespace detail

int matrix_rang(double* matr, int n, int m) {
  if (matr == nullptr) return detail::fail("\nError in matrix_rang: pointer matr=0", -1);
  if (n < 1 || m < 1) return detail::fail("\nError in matrix_rang: incorrect bound", -1);
  if (matrix_stup(matr, n, m) == nullptr) return -1;
  for (int i = 1; i <= n; ++i) {
    const int v = get_nz(matr, n, m, i);
    if (v == -1) return -1;
    if (v > n) return i - 1;
  }
  return n;
}

}  // namespace zeva
