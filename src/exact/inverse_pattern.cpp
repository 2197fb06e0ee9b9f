#include "exact/detail/inverse_pattern.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

#include "elimination/detail/zero.h"
#include "platform/detail/heap.h"

namespace zeva::detail {
namespace {

// The work of one pattern: a few arrays of n integers in one block, the
// reach of each component as a row of bits in another.
class Pattern {
 public:
  Pattern(const double* a, int n) : a_(a), n_(n), size_(static_cast<std::size_t>(n)), ints_(10LL * n) {
    if (!ints_) return;
    match_row_ = ints_.get();
    match_column_ = match_row_ + size_;
    stamp_ = match_column_ + size_;
    path_row_ = stamp_ + size_;
    path_position_ = path_row_ + size_;
    path_column_ = path_position_ + size_;
    order_ = path_column_ + size_;
    low_ = order_ + size_;
    component_ = low_ + size_;
    stack_ = component_ + size_;
  }
  Pattern(const Pattern&) = delete;
  Pattern& operator=(const Pattern&) = delete;

  bool run(std::uint8_t* zero, bool* any, bool* singular) {
    *any = false;
    if (!ints_) return false;
    *singular = !match();
    if (*singular) return true;
    const int components = strong_components();
    *any = components > 1;
    if (!*any) return true;
    words_ = (static_cast<std::size_t>(components) + 63) / 64;
    reach_ = heap_array<std::uint64_t>(static_cast<long long>(words_) * components);
    if (!reach_) return false;
    reaches(components);
    for (std::size_t v = 0; v < size_; ++v) {
      const std::uint64_t* from = reach_.get() + static_cast<std::size_t>(component_[v]) * words_;
      std::uint8_t* row = zero + static_cast<std::size_t>(match_row_[v]) * size_;
      for (std::size_t j = 0; j < size_; ++j) {
        const auto c = static_cast<std::size_t>(component_[j]);
        row[j] = ((from[c / 64] >> (c % 64)) & 1U) == 0 ? 1 : 0;
      }
    }
    return true;
  }

 private:
  bool non_zero(int i, int j) const { return !is_zero(a_[static_cast<std::size_t>(i) * size_ + j]); }

  // A perfect matching: each row first takes the first free column of its
  // non-zeros, then a row left over takes one along an augmenting path.
  // False where there is none.
  bool match() {
    for (int k = 0; k < n_; ++k) {
      match_row_[k] = -1;
      match_column_[k] = -1;
      stamp_[k] = -1;
    }
    for (int i = 0; i < n_; ++i)
      for (int j = 0; j < n_; ++j)
        if (non_zero(i, j) && match_column_[j] < 0) {
          match_column_[j] = i;
          match_row_[i] = j;
          break;
        }
    for (int i = 0; i < n_; ++i) {
      if (match_row_[i] >= 0) continue;
      if (!augment(i)) return false;
    }
    return true;
  }

  // A path from row r along non-zeros to a free column, each column on it
  // taken from its row by the row before: depth first, each column visited
  // once.
  bool augment(int r) {
    int top = 0;
    path_row_[0] = r;
    path_position_[0] = 0;
    while (top >= 0) {
      const int u = path_row_[top];
      int c = path_position_[top];
      while (c < n_ && (!non_zero(u, c) || stamp_[c] == r)) ++c;
      path_position_[top] = c + 1;
      if (c == n_) {
        --top;
        continue;
      }
      stamp_[c] = r;
      path_column_[top] = c;
      if (match_column_[c] < 0) {
        for (int t = top; t >= 0; --t) {
          match_column_[path_column_[t]] = path_row_[t];
          match_row_[path_row_[t]] = path_column_[t];
        }
        return true;
      }
      ++top;
      path_row_[top] = match_column_[c];
      path_position_[top] = 0;
    }
    return false;
  }

  // The next node w after v along its non-zeros from column *c on (w != v),
  // or -1.
  int next_edge(int v, int* c) const {
    for (; *c < n_; ++*c)
      if (non_zero(v, *c) && match_column_[*c] != v) return match_column_[(*c)++];
    return -1;
  }

  // Tarjan's strong components, without recursion: each component is
  // numbered when it is complete, so that every edge leads to a component
  // numbered no higher. The count.
  int strong_components() {
    int visited = 0;
    int components = 0;
    int stacked = 0;
    for (int k = 0; k < n_; ++k) {
      order_[k] = -1;
      component_[k] = -1;
    }
    // The call path reuses the matching's arrays: path_row_ its nodes,
    // path_position_ the column each has reached.
    for (int root = 0; root < n_; ++root) {
      if (order_[root] >= 0) continue;
      int top = 0;
      path_row_[0] = root;
      path_position_[0] = 0;
      order_[root] = low_[root] = visited++;
      stack_[stacked++] = root;
      while (top >= 0) {
        const int v = path_row_[top];
        const int w = next_edge(v, &path_position_[top]);
        if (w >= 0) {
          if (order_[w] < 0) {
            ++top;
            path_row_[top] = w;
            path_position_[top] = 0;
            order_[w] = low_[w] = visited++;
            stack_[stacked++] = w;
          } else if (component_[w] < 0 && order_[w] < low_[v]) {
            low_[v] = order_[w];
          }
          continue;
        }
        if (low_[v] == order_[v]) {
          int u = -1;
          do {
            u = stack_[--stacked];
            component_[u] = components;
          } while (u != v);
          ++components;
        }
        --top;
        if (top >= 0 && low_[v] < low_[path_row_[top]]) low_[path_row_[top]] = low_[v];
      }
    }
    return components;
  }

  // The components each component reaches, itself among them: those it
  // leads to are numbered lower and complete before it.
  void reaches(int components) {
    std::memset(reach_.get(), 0, words_ * static_cast<std::size_t>(components) * sizeof(std::uint64_t));
    // Nodes by component, through a counting sort into stack_ (its Tarjan
    // use is over), path_row_ holding the starts.
    for (int c = 0; c < components; ++c) path_row_[c] = 0;
    for (int v = 0; v < n_; ++v) ++path_row_[component_[v]];
    int start = 0;
    for (int c = 0; c < components; ++c) {
      const int count = path_row_[c];
      path_row_[c] = start;
      start += count;
    }
    for (int v = 0; v < n_; ++v) stack_[path_row_[component_[v]]++] = v;
    int first = 0;
    for (int c = 0; c < components; ++c) {
      std::uint64_t* into = reach_.get() + static_cast<std::size_t>(c) * words_;
      into[c / 64] |= std::uint64_t{1} << (c % 64);
      for (int at = first; at < path_row_[c]; ++at) {
        const int v = stack_[at];
        int column = 0;
        for (int w = next_edge(v, &column); w >= 0; w = next_edge(v, &column)) {
          const int d = component_[w];
          if (d == c) continue;
          const std::uint64_t* from = reach_.get() + static_cast<std::size_t>(d) * words_;
          for (std::size_t k = 0; k <= static_cast<std::size_t>(d) / 64; ++k) into[k] |= from[k];
        }
      }
      first = path_row_[c];
    }
  }

  const double* a_;
  int n_;
  std::size_t size_;
  heap_array<int> ints_;
  int* match_row_ = nullptr;     // per row, its column
  int* match_column_ = nullptr;  // per column, its row
  int* stamp_ = nullptr;         // per column, the row whose path last visited it
  int* path_row_ = nullptr;
  int* path_position_ = nullptr;
  int* path_column_ = nullptr;
  int* order_ = nullptr;  // Tarjan's visiting order, -1 before
  int* low_ = nullptr;
  int* component_ = nullptr;
  int* stack_ = nullptr;
  std::size_t words_ = 0;
  heap_array<std::uint64_t> reach_;
};

}  // namespace

bool pattern_zeros(const double* a, int n, std::uint8_t* zero, bool* any, bool* singular) {
  // Without a zero element the diagonal is a matching and every node
  // reaches every other.
  *any = false;
  *singular = false;
  const auto count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
  if (std::none_of(a, a + count, is_zero)) return true;
  return Pattern(a, n).run(zero, any, singular);
}

}  // namespace zeva::detail
