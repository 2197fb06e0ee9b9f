#include <zeva/elimination/stepped.h>

#include <algorithm>
#include <cstring>

#include <zeva/matrix/matrix.h>
#include "elimination/detail/zero.h"
#include "matrix/detail/memory.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"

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
  const double factor = (-lower[k - 1]) / upper[k - 1];
  for (int j = 0; j < m; ++j) upper[j] = upper[j] * factor;
  for (int j = 0; j < m; ++j) lower[j] = lower[j] + upper[j];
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
  ~RowOrder() { detail::heap_release(row_buffer_); }
  RowOrder(const RowOrder&) = delete;
  RowOrder& operator=(const RowOrder&) = delete;

  // Takes the working memory (in place of the temporary row of every
  // exchange) and sorts. False, after the memory message that an exchange
  // would give, when that memory cannot be had.
  bool sort() {
    // One block: the spare row, then the integers (at a multiple of 8 bytes).
    const long long ints = 3LL * n_ + 2LL * (top_ + 1);
    void* block = detail::heap_alloc(
        static_cast<long long>(sizeof(double)) * m_ + static_cast<long long>(sizeof(int)) * ints, 1);
    if (block == nullptr) {
      detail::fail_sub_matrix_memory(1, m_);
      return false;
    }
    row_buffer_ = static_cast<double*>(block);
    value_ = static_cast<int*>(static_cast<void*>(static_cast<char*>(block) + sizeof(double) * m_));
    next_ = value_ + n_;
    order_ = next_ + n_;
    head_ = order_ + n_;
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

  // One elimination on the first pair with value k.
  void eliminate(int k) {
    const int upper = head_[k];
    const int lower = next_[upper];
    eliminate_pair(row(upper), row(lower), m_, k);
    head_[k] = next_[lower];
    count_[k] -= 2;
    // Columns before k hold only zeros (or NaN) in both rows, and stay so.
    value_[upper] = value_from(upper, k);
    value_[lower] = value_from(lower, k);
    push_front(lower);
    push_front(upper);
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
  double* row(int r) { return row_of(matr_, m_, r); }
  int value_from(int r, int column) { return value_of(row(r), n_, m_, column); }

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
  if (matr == nullptr) return detail::fail_null("\nError in matrix_stup: pointer matr=0");
  if (n < 1 || m < 1) return detail::fail_null("\nError in matrix_stup: incorrect bound");
  if (n == 1 || (ordered(matr, n, m) && step_in_place(matr, n, m))) return matr;
  RowOrder rows(matr, n, m);
  if (!rows.sort()) return nullptr;
  for (int k = rows.first_pair(); k != 0; k = rows.first_pair()) rows.eliminate(k);
  rows.lay_out();
  return matr;
}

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
