// The pivoted inverse against the plain Gauss-Jordan elimination, bit for
// bit: around the edges of its blocks, panels, strips and slices, on teams
// of several sizes, for rows with zero factors (which receive a block's
// pivot rows one by one) and factors of either sign of zero, and where a
// factor overflows, so that the compact right half gives way to the whole.

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "elimination/detail/pivoted_inverse.h"
#include "support/capture.h"
#include "support/literal.h"
#include "support/team_seam.h"

namespace {

// Y of the library and of the plain elimination agree: both there, and
// then every bit of them, or both not.
void expect_plain_bits(const std::vector<double>& a, int n, const std::string& name) {
  std::vector<double> plain;
  const bool plain_has = test::literal_pivoted(a.data(), n, &plain);
  std::vector<double> y(a.size());
  bool no_memory = false;
  const bool has = zeva::detail::pivoted_inverse_into(a.data(), n, y.data(), nullptr, &no_memory);
  ASSERT_FALSE(no_memory) << name;
  EXPECT_EQ(has, plain_has) << name;
  if (plain_has) {
    EXPECT_EQ(test::value_bits(y.data(), n * n), test::value_bits(plain.data(), n * n)) << name;
  }
}

struct Kind {
  const char* name;
  std::function<double(std::mt19937&, int, int)> element;
};

TEST(PivotedInverse, GivesThePlainEliminationsBitsAroundEveryEdge) {
  const std::vector<Kind> kinds = {
      {"uniform", [](std::mt19937& r, int, int) { return std::uniform_real_distribution<double>(-1, 1)(r); }},
      {"sparse",
       [](std::mt19937& r, int i, int j) {
         return i == j ? 4.0
                       : (std::uniform_int_distribution<int>(0, 9)(r) < 8
                              ? 0.0
                              : std::uniform_real_distribution<double>(-1, 1)(r));
       }},
      {"signed zeros",
       [](std::mt19937& r, int i, int j) {
         const int pick = std::uniform_int_distribution<int>(0, 9)(r);
         return i == j
                    ? 3.0
                    : (pick < 3 ? -0.0 : (pick < 5 ? 0.0 : std::uniform_real_distribution<double>(-1, 1)(r)));
       }},
      {"tridiagonal",
       [](std::mt19937&, int i, int j) { return i == j ? 4.0 : (i - j == 1 || j - i == 1 ? -1.0 : 0.0); }},
      {"tiny leading",
       [](std::mt19937& r, int i, int j) {
         return i + j == 0 ? 1e-14 : std::uniform_real_distribution<double>(-1, 1)(r);
       }},
  };
  std::mt19937 random(41);
  for (const int n : {13, 63, 64, 65, 71, 129, 192, 200, 263, 530}) {
    for (const Kind& kind : kinds) {
      std::vector<double> a(static_cast<std::size_t>(n) * n);
      for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = kind.element(random, i, j);
      for (const int team : {0, 3}) {
        zeva::detail::team_fix_size(team);
        expect_plain_bits(a, n,
                          std::string(kind.name) + " " + std::to_string(n) + " team " + std::to_string(team));
      }
    }
  }
  zeva::detail::team_fix_size(0);
}

// Wilkinson's matrix of growth in its first c columns (1 on the diagonal,
// -1 below it, column c all 1): partial pivoting exchanges no row, and
// column c doubles at every step until it overflows at the 1025th. Its
// elements are then factors of a block before the last, which the plain
// elimination multiplies by zeros of a pivot row: a NaN, and no Y.
TEST(PivotedInverse, GivesThePlainEliminationsBitsWhereAFactorOverflows) {
  constexpr int kRows = 1152;
  constexpr int kColumn = 1060;
  std::vector<double> a(static_cast<std::size_t>(kRows) * kRows);
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kRows; ++j)
      a[static_cast<std::size_t>(i) * kRows + j] =
          i == j || j == kColumn ? 1.0 : (j < i && j < kColumn ? -1.0 : 0.0);
  expect_plain_bits(a, kRows, "growth");
}

}  // namespace
