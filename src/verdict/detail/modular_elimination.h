// The elimination of a matrix's integer rows modulo a prime, on a team of
// threads: whether every column has a pivot, and if not a vector of the
// kernel modulo the prime.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>

#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/integer_rows.h"

namespace zeva::detail {

// The residues of the integer rows and their elimination modulo p up to the
// first column without a pivot, or through every column, on a team of
// threads: each part owns the rows r with r % parts == part, reduces them,
// and clears each column from those not yet taken as pivots, with that
// column's pivot row, leaving the multiplier where it made the zero. The
// pivot rows are left in place; modulo p every choice of pivots gives the
// same verdict and the same kernel.
template <class Field>
class ModularElimination {
 public:
  using residue = typename Field::residue;
  // No kernel is asked for when `kernel` is null.
  ModularElimination(const View& a, const Scaling& scale, const Field& field, residue* w, residue* kernel,
                     int* pivot_of, int* candidates, int* column_pivot)
      : a_(a),
        scale_(scale),
        w_(w),
        n_(a.n),
        field_(field),
        kernel_(kernel),
        pivot_of_(pivot_of),
        candidates_(candidates),
        column_pivot_(column_pivot) {}

  // True when every column has a pivot (the determinant is non-zero mod p);
  // otherwise the kernel vector with 1 in the first column f without one,
  // 0 beyond it, in the field's form. A `complete` elimination goes on
  // through the columns after f, so that pivot_of then tells the rank and
  // the residues hold L and U of the pivot rows: row pivot_of^-1(c) has the
  // multipliers of the columns before c, then U's row.
  bool run(int parts, team* shared, bool complete = false) {
    for (int c = 0; c < n_; ++c) column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread] = kUnknown;
    complete_ = complete;
    auto work = [this](const team_member& member) { eliminate(member); };
    run_team(shared, parts, work);
    return full_rank_;
  }

 private:
  residue* row(int i) const { return w_ + static_cast<std::size_t>(i) * n_; }

  // The pivot of column c is row c where that row is free and, eliminated
  // up to that column, not zero there, as it almost always is: its owner
  // says so as soon as it knows, and the other parts go on without
  // meeting. Otherwise every part joins in the search for the first free
  // row of all that is not zero in column c.
  void eliminate(const team_member& member) {
    // A copy of its own, which the stores into the rows cannot alias.
    const Field field = field_;
    const int parts = member.parts;
    const int part = member.part;
    for (int i = part; i < n_; i += parts) pivot_of_[i] = -1;
    reduce_rows(a_, scale_, field, w_, part, parts);
    int pivot = -1;
    residue inverse = 0;
    int searches = 0;
    int first_free = n_;
    const auto clear = [&](int i, int c) {
      residue* target = row(i);
      if (pivot < 0 || target[c - 1] == 0) return;
      const residue multiplier = field.mul(target[c - 1], inverse);
      field.subtract_multiple(target + (c - 1), row(pivot) + (c - 1), static_cast<std::size_t>(n_ - (c - 1)),
                              multiplier);
      target[c - 1] = multiplier;
    };
    for (int c = 0; c < n_; ++c) {
      std::atomic_ref<int> announced(column_pivot_[static_cast<std::ptrdiff_t>(c) * kSpread]);
      if (c % parts == part) {
        const bool diagonal = unpivoted(c, c);
        if (diagonal) clear(c, c);
        if (diagonal && row(c)[c] != 0) pivot_of_[c] = c;
        announced.store(diagonal && row(c)[c] != 0 ? c : kSearch, std::memory_order_release);
        if (parts > 1) member.wake();
      }
      for (int i = part; i < n_; i += parts)
        if (i != c && unpivoted(i, c)) clear(i, c);
      int chosen = member.signal()->wait_for_change(announced, kUnknown);
      if (chosen == kSearch) {
        chosen = search(member, c, searches++);
        if (chosen == n_) {
          first_free = std::min(first_free, c);
          if (!complete_) break;
          pivot = -1;
          continue;
        }
        if (chosen % parts == part) pivot_of_[chosen] = c;
      }
      pivot = chosen;
      inverse = field.inverse(row(pivot)[c]);
    }
    // Every part's last pivot, in pivot_of, seen by part 0.
    if (complete_) member.sync();
    if (part != 0) return;
    full_rank_ = first_free == n_;
    if (!full_rank_ && kernel_ != nullptr) find_kernel(first_free);
  }

  // Whether row i is no pivot of a column before c.
  bool unpivoted(int i, int c) const { return pivot_of_[i] < 0 || pivot_of_[i] >= c; }

  // The first row of all that is no pivot yet and not zero in column c, or
  // n when there is none: each part offers its first, and all meet to take
  // the least. `searches` counts the searches before this one.
  int search(const team_member& member, int c, int searches) {
    int first = n_;
    for (int i = member.part; i < n_ && first == n_; i += member.parts)
      if (unpivoted(i, c) && row(i)[c] != 0) first = i;
    // Two sets of candidates, so that a part may write the next search's
    // while another still reads this one's.
    int* candidates = candidates_ + static_cast<std::ptrdiff_t>(searches % 2) * kMostParts;
    candidates[member.part] = first;
    member.sync();
    int chosen = n_;
    for (int other = 0; other < member.parts; ++other) chosen = std::min(chosen, candidates[other]);
    return chosen;
  }

  // Columns 0..c-1 have pivots, column c none.
  void find_kernel(int c) {
    const Field& field = field_;
    int* row_of_pivot = column_pivot_ + static_cast<std::ptrdiff_t>(n_) * kSpread;
    for (int i = 0; i < n_; ++i)
      if (pivot_of_[i] >= 0 && pivot_of_[i] < c) row_of_pivot[pivot_of_[i]] = i;
    for (int j = 0; j < n_; ++j) kernel_[j] = 0;
    kernel_[c] = field.one();
    for (int i = c - 1; i >= 0; --i) {
      const residue* pivot_row = row(row_of_pivot[i]);
      residue sum = 0;
      for (int j = i + 1; j <= c; ++j) sum = field.sub(sum, field.mul(pivot_row[j], kernel_[j]));
      kernel_[i] = field.mul(sum, field.inverse(pivot_row[i]));
    }
  }

  const View& a_;
  const Scaling scale_;
  residue* w_;
  int n_;
  const Field& field_;
  residue* kernel_;
  static constexpr int kSpread = 16;
  static constexpr int kUnknown = -1;
  static constexpr int kSearch = -2;

  int* pivot_of_;    // per row, the column it is the pivot of, or -1
  int* candidates_;  // 2 x kMostParts
  // Per column, its pivot row, kUnknown or kSearch, each a cache line from
  // the next, for the parts that wait on it; then n for the kernel.
  int* column_pivot_;
  bool full_rank_ = false;
  bool complete_ = false;
};

}  // namespace zeva::detail
