// The elimination without exchanges modulo 2^19 - 1, which may only ever
// prove a determinant non-zero. Its truth is L·D·U with L and U unit
// triangular integers: the k-th leading minor is d_1···d_k, so the proof
// holds exactly when no d_i is a multiple of the prime.

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/matrix_kinds.h"
#include "support/team_seam.h"
#include "verdict/detail/exact_verdict.h"
#include "verdict/detail/integer_rows.h"
#include "verdict/detail/unpivoted_residues.h"

namespace {

constexpr double kPrime = 524287.0;  // 2^19 - 1

bool regular_by_residues(const std::vector<double>& a, int n) {
  const zeva::detail::View view{a.data(), n, false};
  std::vector<int> low(static_cast<std::size_t>(n));
  if (!zeva::detail::row_lows(view, low.data())) return false;
  return zeva::detail::unpivoted_residues_regular(view, {low.data()}, nullptr);
}

// Each d_i a small integer, or a multiple of the prime at the positions
// asked (the edges of the blocks of 64 among them), on teams of several
// sizes; every row then scaled by its own power of two, which changes no
// minor's residue being zero. Where a d_i is a multiple, the full verdict
// still finds the determinant not zero.
TEST(UnpivotedResidues, ProveExactlyTheMatricesWhoseLeadingMinorsAreNotMultiples) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> small(1, 9);
  for (const int n : {13, 64, 65, 130, 200, 300}) {
    for (const int multiple : {-1, 0, 63, 64, 65, 127, n - 1}) {
      if (multiple >= n) continue;
      std::vector<double> d(static_cast<std::size_t>(n));
      for (double& x : d) x = small(random) * (small(random) < 5 ? -1 : 1);
      if (multiple >= 0) d[static_cast<std::size_t>(multiple)] = kPrime * small(random);
      std::vector<double> a = test::ldu_matrix(d, random);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j)
          a[static_cast<std::size_t>(i) * n + j] *= std::ldexp(1.0, (i * 37) % 200 - 100);
      const std::string name = std::to_string(n) + " multiple at " + std::to_string(multiple);
      for (const int team : {0, 3}) {
        zeva::detail::team_fix_size(team);
        EXPECT_EQ(regular_by_residues(a, n), multiple < 0) << name << " team " << team;
      }
      zeva::detail::team_fix_size(0);
      EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), zeva::detail::exact_verdict::kNonZero) << name;
    }
  }
}

// Exactly singular matrices of every kind (integer and dyadic combinations
// of rows; decimals divided by 10^d are not exactly so) are never proved
// regular.
TEST(UnpivotedResidues, NeverProveASingularMatrixRegular) {
  using test::matrix_kind;
  for (const matrix_kind kind : {matrix_kind::kIntSingular, matrix_kind::kIntLargeSingular,
                                 matrix_kind::kIntEdgeSingular, matrix_kind::kDyadicSingular})
    for (const int n : {13, 70, 150})
      for (int index = 0; index < 4; ++index) {
        const std::vector<double> a = test::kind_matrix(kind, n, index);
        EXPECT_FALSE(regular_by_residues(a, n)) << static_cast<int>(kind) << " " << n << " " << index;
      }
}

}  // namespace
