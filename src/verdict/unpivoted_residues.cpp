#include "verdict/detail/unpivoted_residues.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>

#include "kernels/detail/row_kernels.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"
#include "platform/detail/tunables.h"
#include "verdict/detail/fields.h"

namespace zeva::detail {
namespace {

// Every residue is an integer held exactly in a double, and every sum below
// stays under 2^52 in magnitude, so that each product and difference is
// exact: a residue lies in [0, p), p = 2^19 - 1; a product of two is below
// 2^38; a block of kBlock <= 64 pivot rows adds less than 2^44 to an element
// it reaches. The elements below a block are reduced only after every
// kBlocksUnreduced blocks, and wherever they are read as factors or pivot
// rows: less than 2^51 in all.
constexpr double kPrime = 524287.0;  // 2^19 - 1
constexpr int kPrimeBits = 19;
constexpr std::size_t kBlock = static_cast<std::size_t>(kVerdictBlock);
static_assert(kVerdictBlock <= 64, "a block adds less than 2^44");
constexpr std::size_t kBlocksUnreduced = 64;
constexpr std::size_t kStrip = kPackedWidth;
constexpr int kUnknown = -1;  // no column announced
constexpr int kFailed = -2;   // a leading minor is zero mod p

// x mod p in [0, p) for an integer x of magnitude below 2^52: the quotient
// from x·(1/p) truncated, off from the floor of the true one by at most 2
// (its relative error is 2^-52 of a quotient below 2^33, and truncation
// lies 1 above the floor below zero), then corrections either way. Each
// step is exact: q·p and x - q·p are integers below 2^53.
double reduce(double x) {
  constexpr double kInverse = 1.0 / kPrime;
  const auto q = static_cast<double>(static_cast<i64>(x * kInverse));
  double r = x - q * kPrime;
  if (r < 0.0) r += kPrime;
  if (r < 0.0) r += kPrime;
  if (r >= kPrime) r -= kPrime;
  return r;
}

// x mod p in [0, p) for x < 2^57: 2^19 is 1 modulo p, so the bits of x
// fold in chunks of 19. Three folds take x below 2^38 + 2^19, then below
// 2^20, then to at most 2^19 = p + 1; one subtraction ends it, with no
// branch that the data would make hard to foresee.
u64 folded(u64 x) {
  constexpr u64 kMask = (u64{1} << kPrimeBits) - 1;  // p itself
  x = (x & kMask) + (x >> kPrimeBits);
  x = (x & kMask) + (x >> kPrimeBits);
  x = (x & kMask) + (x >> kPrimeBits);
  return x >= kMask ? x - kMask : x;
}

// m·2^t mod p for |m| < 2^53, t >= 0: 2^t is 2^(t mod 19) modulo p, and
// the residue of |m| times it is below 2^37.
double residue_of(i64 m, int t) {
  const u64 x = folded(folded(static_cast<u64>(m < 0 ? -m : m)) << (t % kPrimeBits));
  const auto r = static_cast<double>(x);
  return m < 0 && r != 0.0 ? kPrime - r : r;
}

// Gaussian elimination without exchanges on a team: each part owns the
// rows r with r % parts == part. The columns go in blocks of kBlock. Within
// a block, column c's pivot is row c, reduced and not zero there; its
// owner reduces the row's block columns, stores the pivot's inverse and
// announces it, and every part then clears column c from its rows below,
// in the block's columns only, leaving the multiplier (reduced) in place.
// The owner of row c + 1 clears that row first, so the announcements pass
// from part to part without a meeting; the first of a block is its owner's
// once that row has received the block before. Once the block's pivots are all
// announced, its pivot rows are brought up to date beyond it, the parts
// sharing the columns (row q receives the pivot rows before it, then is
// reduced), and packed; after one meeting every row below receives them all
// by strips.
class UnpivotedResidues {
 public:
  UnpivotedResidues(const View& a, const Scaling& scale, double* w, double* packed, double* inverses)
      : a_(a),
        scale_(scale),
        n_(static_cast<std::size_t>(a.n)),
        w_(w),
        packed_(packed),
        inverses_(inverses) {}

  bool run(team* shared) {
    auto work = [this](const team_member& member) { eliminate(member); };
    run_team(shared, rows_team(a_.n), work);
    return announced_.load(std::memory_order_relaxed) == static_cast<int>(n_);
  }

 private:
  double* row(std::size_t r) const { return w_ + r * n_; }

  void fill(std::size_t first, std::size_t parts) const {
    for (std::size_t i = first; i < n_; i += parts)
      for (std::size_t j = 0; j < n_; ++j) {
        const Binary x = binary_of(a_(static_cast<int>(i), static_cast<int>(j)));
        row(i)[j] =
            x.m == 0 ? 0.0 : residue_of(x.m, x.k - scale_.of(static_cast<int>(i), static_cast<int>(j)));
      }
  }

  // Waits until column c is announced; false where a minor failed.
  bool heard(const team_member& member, std::size_t c) {
    for (int seen = announced_.load(std::memory_order_acquire);;
         seen = member.signal()->wait_for_change(announced_, seen)) {
      if (seen == kFailed) return false;
      if (seen > static_cast<int>(c)) return true;
    }
  }

  void announce(const team_member& member, int value) {
    announced_.store(value, std::memory_order_release);
    member.wake();
  }

  // Row c as a pivot: its block columns from c reduced, its pivot's inverse
  // stored; false where the pivot is zero.
  bool make_pivot(std::size_t c, std::size_t k1) {
    double* pivot = row(c);
    for (std::size_t j = c; j < k1; ++j) pivot[j] = reduce(pivot[j]);
    if (pivot[c] == 0.0) return false;
    inverses_[c] = static_cast<double>(euclid_inverse(static_cast<u64>(pivot[c]), static_cast<u64>(kPrime)));
    return true;
  }

  // Row r clears column c with pivot row c in the block columns to k1.
  void clear_in_block(std::size_t r, std::size_t c, std::size_t k1) const {
    double* target = row(r);
    const double multiplier = reduce(reduce(target[c]) * inverses_[c]);
    target[c] = multiplier;
    if (multiplier == 0.0) return;
    const double* pivot = row(c);
    for (std::size_t j = c + 1; j < k1; ++j) target[j] = target[j] - multiplier * pivot[j];
  }

  // The block's pivots; false where a minor is zero.
  bool eliminate_block(const team_member& member, std::size_t k0, std::size_t k1) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    for (std::size_t c = k0; c < k1; ++c) {
      if (c == k0 && k0 % parts == first)
        announce(member, make_pivot(k0, k1) ? static_cast<int>(k0) + 1 : kFailed);
      if (!heard(member, c)) return false;
      // The next pivot row first, so that its announcement goes out soonest.
      const std::size_t next = c + 1;
      if (next < k1 && next % parts == first) {
        clear_in_block(next, c, k1);
        announce(member, make_pivot(next, k1) ? static_cast<int>(next) + 1 : kFailed);
      }
      for (std::size_t r = c + 1 + (first + parts - (c + 1) % parts) % parts; r < n_; r += parts)
        if (r != next || next >= k1) clear_in_block(r, c, k1);
    }
    return true;
  }

  // Pivot rows k0 ... k1 - 1 in the columns [begin, end): each receives
  // those before it and is reduced; then packed by strips from k1.
  void divide(std::size_t k0, std::size_t k1, std::size_t begin, std::size_t end) const {
    const std::size_t depth = k1 - k0;
    for (std::size_t q = k0; q < k1; ++q) {
      double* target = row(q);
      subtract_nonzero_multiples(
          target + begin, target, k0, q, [this, begin](std::size_t earlier) { return row(earlier) + begin; },
          end - begin);
      for (std::size_t j = begin; j < end; ++j) {
        target[j] = reduce(target[j]);
        packed_[(j - k1) / kStrip * depth * kStrip + (q - k0) * kStrip + (j - k1) % kStrip] = target[j];
      }
    }
  }

  void eliminate(const team_member& member) {
    const auto parts = static_cast<std::size_t>(member.parts);
    const auto first = static_cast<std::size_t>(member.part);
    // Each row is filled before its owner announces it as a pivot.
    fill(first, parts);
    for (std::size_t k0 = 0; k0 < n_; k0 += kBlock) {
      const std::size_t k1 = std::min(k0 + kBlock, n_);
      if (!eliminate_block(member, k0, k1)) return;
      if (k1 == n_) return;
      const auto [begin, end] = columns_share(member, k1, n_);
      divide(k0, k1, begin, end);
      member.sync();
      // The rows below, by strips; a part's first row below k1 is the least
      // r >= k1 with r % parts == first.
      double* targets[kMostPackedRows];
      const double* factors[kMostPackedRows];
      int rows = 0;
      const std::size_t below = k1 + (first + parts - k1 % parts) % parts;
      const bool reduced = (k1 / kBlock) % kBlocksUnreduced == 0;
      const auto flush = [&] {
        subtract_packed(targets, factors, rows, packed_, static_cast<int>(k1 - k0), n_ - k1);
        for (int i = 0; reduced && i < rows; ++i)
          for (std::size_t j = 0; j < n_ - k1; ++j) targets[i][j] = reduce(targets[i][j]);
        rows = 0;
      };
      for (std::size_t r = below; r < n_; r += parts) {
        targets[rows] = row(r) + k1;
        factors[rows] = row(r) + k0;
        if (++rows == kMostPackedRows) flush();
      }
      if (rows > 0) flush();
    }
  }

  const View a_;
  const Scaling scale_;
  std::size_t n_;
  double* w_;
  double* packed_;
  double* inverses_;
  std::atomic<int> announced_{kUnknown};
};

}  // namespace

bool unpivoted_residues_regular(const View& a, const Scaling& scale, team* shared) {
  const auto n = static_cast<std::size_t>(a.n);
  heap_array<unsigned char> block;
  double* w = nullptr;
  if (!carve_block(&block, heap_part<double>{&w, n * n + kBlock * (n + kStrip) + n})) return false;
  return UnpivotedResidues(a, scale, w, w + n * n, w + n * n + kBlock * (n + kStrip)).run(shared);
}

}  // namespace zeva::detail
