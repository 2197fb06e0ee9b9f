#include <zeva/elimination/determinant.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include <zeva/matrix/matrix.h>
#include "elimination/detail/det_sum_proof.h"
#include "elimination/detail/determinant.h"
#include "elimination/detail/zero.h"
#include "matrix/detail/arguments.h"
#include "platform/detail/assert.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"

namespace zeva {

void detail::perest_walk_start(detail::perest_walk* walk, int lowest_level) {
  for (int& counter : walk->c) counter = 0;
  walk->i = lowest_level;
  walk->lowest = lowest_level;
}

bool detail::perest_walk_next(detail::perest_walk* walk, int n, int* a, int* b) {
  ZEVA_ASSERT(n <= kMaxRows);
  while (walk->i < n) {
    int& counter = walk->c[walk->i];
    if (counter < walk->i) {
      *a = n - walk->i;
      *b = walk->i % 2 == 0 ? n : n - counter;
      ++counter;
      walk->i = walk->lowest;
      return true;
    }
    counter = 0;
    ++walk->i;
  }
  return false;
}

namespace {

// The sum over all permutations, term by term in the walk's order, each term
// being sign * (((1 * a(1, perest(1))) * a(2, perest(2))) * ... * a(n, perest(n))).
// The products are kept as prefixes: an exchange whose lowest entry is k leaves
// the prefixes before row k as they were, so only rows k..n are multiplied
// again, in the same order. The sign flips with every exchange.
//
// The last rows are written out. Levels 1 and 2 of the walk make rounds of six
// terms over the three last rows; each round starts with the sign + (its five
// exchanges and the one after it are six flips) and leaves those three entries
// reversed. Level 3 makes four such rounds, exchanging entry n - 3 with entry
// n, n - 1 and n - 2 in turn between them; only the walk's levels 4 and up are
// left to the loop.
double leibniz_sum(const double* a, int n, int* perest) {
  ZEVA_ASSERT(n >= 2 && n <= detail::kMaxRows);
  auto row = [a, n](int k) {
    return a + static_cast<std::ptrdiff_t>(k - 1) * n - 1;
  };  // row(k)[column], both 1-based
  double prefix[detail::kMaxRows + 1] = {1};
  for (int k = 1; k <= n; ++k) prefix[k] = prefix[k - 1] * row(k)[perest[k - 1]];
  double sum = 0;
  if (n == 2) {
    sum += 1.0 * prefix[2];
    sum += -1.0 * ((prefix[0] * row(1)[perest[1]]) * row(2)[perest[0]]);
    return sum;
  }
  const int rounds = n >= 4 ? 4 : 1;
  const int kept = n >= 4 ? n - 4 : n - 3;  // the prefixes the loop keeps up to date
  const double* row0 = n >= 4 ? row(n - 3) : nullptr;
  const double* row1 = row(n - 2);
  const double* row2 = row(n - 1);
  const double* row3 = row(n);
  int* last = perest + n - 1;  // last[0] is entry n, last[-1] entry n - 1, ...
  detail::perest_walk walk{};
  detail::perest_walk_start(&walk, n >= 4 ? 4 : 3);
  for (;;) {
    for (int round = 0; round < rounds; ++round) {
      const double p = n >= 4 ? prefix[kept] * row0[last[-3]] : prefix[kept];
      const int x = last[-2];
      const int y = last[-1];
      const int z = last[0];
      double q = p * row1[x];
      sum += 1.0 * ((q * row2[y]) * row3[z]);
      sum += -1.0 * ((q * row2[z]) * row3[y]);
      q = p * row1[y];
      sum += 1.0 * ((q * row2[z]) * row3[x]);
      sum += -1.0 * ((q * row2[x]) * row3[z]);
      q = p * row1[z];
      sum += 1.0 * ((q * row2[x]) * row3[y]);
      sum += -1.0 * ((q * row2[y]) * row3[x]);
      last[-2] = z;
      last[0] = x;
      if (round < 3 && rounds == 4) std::swap(last[-3], last[-round]);
    }
    int low = 0;
    int high = 0;
    if (!detail::perest_walk_next(&walk, n, &low, &high)) return sum;
    std::swap(perest[low - 1], perest[high - 1]);
    for (int k = low; k <= kept; ++k) prefix[k] = prefix[k - 1] * row(k)[perest[k - 1]];
  }
}

// The identity permutation of n entries, from the heap: null when it cannot
// be had.
int* identity_perest(int n) {
  auto* perest = static_cast<int*>(detail::heap_alloc(n, sizeof(int)));
  if (perest != nullptr)
    for (int k = 1; k <= n; ++k) perest[k - 1] = k;
  return perest;
}

}  // namespace

bool detail::det_sum_in_range(const double* a, int n) {
  ZEVA_ASSERT(n >= 1 && n <= kMaxRows);
  int high = 0;
  int low = 0;
  for (int i = 0; i < n; ++i) {
    int row_high = INT32_MIN;
    int row_low = INT32_MAX;
    for (int j = 0; j < n; ++j) {
      const double x = std::fabs(a[static_cast<std::size_t>(i) * n + j]);
      if (x == 0) continue;
      int e = 0;
      (void)std::frexp(x, &e);
      row_high = std::max(row_high, e);
      row_low = std::min(row_low, e);
    }
    if (row_high == INT32_MIN) continue;  // a zero row: every product is 0
    high += std::max(row_high, 0);
    low += std::min(row_low - 1, 0);
  }
  // ceil(log2 n!) for n = 0..12.
  constexpr int kTermBits[kMaxRows + 1] = {0, 0, 1, 3, 5, 7, 10, 13, 16, 19, 22, 26, 29};
  return high + kTermBits[n] <= 1023 && low >= -1022;
}

bool detail::square_and_small(const char* operation, const double* matr, int n, int m) {
  if (!is_square(operation, matr, n, m)) return false;
  if (n > kMaxRows)
    return detail::fail_formatted(false, "\nError in %s: matrix is too big (n>12)", operation);
  return true;
}

double matrix_det(const double* matr, int n, int m) {
  if (!detail::square_and_small("matrix_det", matr, n, m)) return 0.0;
  if (n == 1) return get_matr(matr, n, m, 1, 1);
  int* perest = identity_perest(n);
  if (perest == nullptr) return 0.0;
  const double sum = leibniz_sum(matr, n, perest);
  detail::heap_release(perest);
  return sum;
}

bool detail::det_sum_is_zero(const double* matr, int n, bool* no_memory) {
  int* perest = identity_perest(n);
  if (perest == nullptr) {
    *no_memory = true;
    return false;
  }
  const detail::sum_verdict verdict =
      n >= 9 ? detail::prove_det_sum(matr, n) : detail::sum_verdict::kUndecided;
  const bool zero = verdict == detail::sum_verdict::kUndecided ? detail::is_zero(leibniz_sum(matr, n, perest))
                                                               : verdict == detail::sum_verdict::kZero;
  detail::heap_release(perest);
  return zero;
}

int perest_swap(int* perest, int n, int i, int j) {
  if (perest == nullptr) return detail::fail("\nError in perest_swap: pointer perest=0", 0);
  if (i < 1 || j < 1 || i > n || j > n) return detail::fail("\nError in perest_swap: incorrect bound", 0);
  const int entry = perest[i - 1];
  perest[i - 1] = perest[j - 1];
  perest[j - 1] = entry;
  return 1;
}

int factorial(int x) {
  if (x < 1) return detail::fail("\nError in factorial: parametr x<1", 0);
  if (x > detail::kMaxRows) return detail::fail("\nError in factorial: parametr x>12", 0);
  int product = 1;
  for (int k = 1; k <= x; ++k) product *= k;
  return product;
}

int get_zn_perest(const int* perest, int n) {
  if (perest == nullptr) return detail::fail("\nError in get_zn_perest: pointer perest=0", 0);
  if (n < 1) return detail::fail("\nError in get_zn_perest: incorrect bound", 0);
  // Only the parity of the inversions matters, and a parity cannot overflow.
  bool odd = false;
  for (int i = 0; i + 1 < n; ++i)
    for (int k = i + 1; k < n; ++k)
      if (perest[i] > perest[k]) odd = !odd;
  return odd ? -1 : 1;
}

void print_perest(const int* perest, int n) {
  if (perest == nullptr) {
    detail::report("\nError in print_perest: pointer perest=0");
    return;
  }
  if (n < 1) {
    detail::report("\nError in print_perest: incorrect bound");
    return;
  }
  // One write for the whole line, up to a few hundred entries.
  char text[4096] = "\nperest ";
  std::size_t end = std::strlen(text);
  for (int k = 0; k < n; ++k) {
    if (end > sizeof text - 16) {
      detail::write_bytes(text, end);
      end = 0;
    }
    end += static_cast<std::size_t>(std::snprintf(text + end, sizeof text - end, " %d", perest[k]));
  }
  detail::write_bytes(text, end);
}

}  // namespace zeva
