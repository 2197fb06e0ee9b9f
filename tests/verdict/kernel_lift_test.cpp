#include "verdict/detail/kernel_lift.h"
#include "verdict/detail/fields.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "support/exact.h"
#include "support/matrix_kinds.h"
#include "verdict/detail/exact_verdict.h"
#include "verdict/detail/modular_elimination.h"

namespace {

using zeva::detail::exact_verdict;

std::size_t at(int n, int i, int j) { return static_cast<std::size_t>(i) * n + j; }

// Integers in -9..9.
std::vector<double> small_integers(int rows, int columns, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> entry(-9, 9);
  std::vector<double> a(static_cast<std::size_t>(rows) * columns);
  for (double& x : a) x = entry(random);
  return a;
}

// B·C with B n x r and C r x n of small integers: rank r at most, singular
// for r < n by construction, its kernel vectors' entries minors of r rows.
// Every product and sum is an integer below 2^53, so exact.
std::vector<double> product(int n, int r, unsigned seed) {
  const std::vector<double> b = small_integers(n, r, seed);
  const std::vector<double> c = small_integers(r, n, seed + 1);
  std::vector<double> a(at(n, n, 0), 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < r; ++k)
      for (int j = 0; j < n; ++j) a[at(n, i, j)] += b[static_cast<std::size_t>(i) * r + k] * c[at(n, k, j)];
  return a;
}

// L·D·U with L, U unit triangular of elements in -1..1 and D the diagonal
// given: det = the product of D.
std::vector<double> with_diagonal(const std::vector<double>& d, unsigned seed) {
  std::mt19937 random(seed);
  return test::ldu_matrix(d, random);
}

// The lifting as the verdict runs it: the rows' complete elimination modulo
// 2^31 - 1, which must leave a column without a pivot, then the lifting on
// the integers with the rows' and the columns' powers of two taken out.
bool lifted(const std::vector<double>& a, int n) {
  using namespace zeva::detail;
  const View rows{a.data(), n, false};
  std::vector<int> low(2 * static_cast<std::size_t>(n));
  EXPECT_TRUE(row_lows(rows, low.data()));
  column_lows(rows, low.data(), low.data() + n);
  std::vector<std::uint32_t> residues(at(n, n, 0));
  std::vector<int> pivot_of(static_cast<std::size_t>(n));
  std::vector<int> candidates(2 * static_cast<std::size_t>(kMostParts) + 17 * static_cast<std::size_t>(n));
  ModularElimination<SmallField> elimination(rows, {low.data()}, SmallField{}, residues.data(), nullptr,
                                             pivot_of.data(), candidates.data(),
                                             candidates.data() + 2 * static_cast<std::ptrdiff_t>(kMostParts));
  const bool regular = elimination.run(rows_team(n), nullptr, true);
  EXPECT_FALSE(regular) << "every column has a pivot modulo 2^31 - 1";
  if (regular) return false;
  return lifted_kernel_shown(rows, {low.data(), low.data() + n}, {residues.data(), pivot_of.data()}, nullptr);
}

struct LiftCase {
  const char* name;
  std::vector<double> (*make)();
  int n;
  bool shown;  // whether a kernel vector of that form exists
};

std::vector<double> product_rank_one_short() { return product(60, 59, 1); }
std::vector<double> product_on_a_team() { return product(200, 199, 2); }
std::vector<double> product_two_short() { return product(50, 48, 3); }

std::vector<double> product_columns_scaled() {
  // Column j times 2^(5j): the integers without the columns' powers are
  // the product's own.
  std::vector<double> a = product(40, 39, 4);
  for (int i = 0; i < 40; ++i)
    for (int j = 0; j < 40; ++j) a[at(40, i, j)] = std::ldexp(a[at(40, i, j)], 5 * j);
  return a;
}

std::vector<double> product_of_halves() {
  // Rows of quarters and halves: the rows' powers of two taken out.
  std::vector<double> a = product(30, 29, 5);
  for (int i = 0; i < 30; ++i)
    for (int j = 0; j < 30; ++j) a[at(30, i, j)] = std::ldexp(a[at(30, i, j)], -(i % 3));
  return a;
}

// Regular, with determinant 2^31 - 1: one column without a pivot modulo p,
// and no kernel.
std::vector<double> regular_that_p_divides() {
  std::vector<double> d(40, 1.0);
  d[7] = 2147483647;
  return with_diagonal(d, 6);
}

// Rank n - 1, but rank n - 2 modulo p: the vector with 1 at the first column
// without a pivot modulo p and 0 at the other is no kernel vector.
std::vector<double> rank_lower_modulo_p() {
  std::vector<double> d(40, 1.0);
  d[3] = 2147483647;
  d[39] = 0;
  return with_diagonal(d, 7);
}

// Singular (two equal rows) with an element 2^70 times another of its row
// and column: too wide for the lifting's integers.
std::vector<double> too_wide() {
  std::vector<double> a = product(20, 20, 8);
  a[at(20, 0, 0)] = 0x1p70;
  a[at(20, 0, 1)] = 1;
  a[at(20, 1, 0)] = 1;
  for (int j = 0; j < 20; ++j) a[at(20, 19, j)] = a[at(20, 0, j)];
  return a;
}

class Lifting : public ::testing::TestWithParam<LiftCase> {};

// Where it proves the determinant zero, the verdict is zero by construction;
// where it cannot, the verdict still comes out right by the 62-bit primes.
TEST_P(Lifting, ShowsAKernelVectorExactlyWhereOneOfItsFormExists) {
  const LiftCase& c = GetParam();
  const std::vector<double> a = c.make();
  EXPECT_EQ(lifted(a, c.n), c.shown);
  const bool singular = c.make != regular_that_p_divides;
  EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), c.n),
            singular ? exact_verdict::kZero : exact_verdict::kNonZero);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Lifting,
    ::testing::Values(LiftCase{"product_rank_one_short", product_rank_one_short, 60, true},
                      LiftCase{"product_on_a_team", product_on_a_team, 200, true},
                      LiftCase{"product_two_short", product_two_short, 50, true},
                      LiftCase{"product_columns_scaled", product_columns_scaled, 40, true},
                      LiftCase{"product_of_halves", product_of_halves, 30, true},
                      LiftCase{"regular_that_p_divides", regular_that_p_divides, 40, false},
                      LiftCase{"rank_lower_modulo_p", rank_lower_modulo_p, 40, false},
                      LiftCase{"too_wide", too_wide, 20, false}),
    [](const ::testing::TestParamInfo<LiftCase>& info) { return std::string(info.param.name); });

// Against the exact determinant of the test support (Berkowitz's algorithm
// on exact dyadic numbers, no modular arithmetic): products of 13 to 20 rows
// one or two ranks short or of full rank, with columns scaled by powers of
// two, and each moved by one unit in the last place.
TEST(Lifting, VerdictIsTheExactDeterminantsFromThirteenRows) {
  int zeros = 0;
  for (int n = 13; n <= 20; n += 7)
    for (int short_by = 0; short_by <= 2; ++short_by)
      for (const int shift : {0, 3}) {
        std::vector<double> a = product(n, n - short_by, static_cast<unsigned>(10 * n + short_by));
        for (int i = 0; i < n; ++i)
          for (int j = 0; j < n; ++j) a[at(n, i, j)] = std::ldexp(a[at(n, i, j)], shift * j);
        for (const bool moved : {false, true}) {
          if (moved) a[at(n, 1, 2)] = std::nextafter(a[at(n, 1, 2)], -HUGE_VAL);
          const bool zero = test::exact_inverse(a.data(), n).divisor.sign() == 0;
          zeros += zero ? 1 : 0;
          EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n),
                    zero ? exact_verdict::kZero : exact_verdict::kNonZero)
              << n << " rows, " << short_by << " short, shift " << shift << (moved ? ", moved" : "");
        }
      }
  EXPECT_GE(zeros, 8);
}

// Moved by one unit in the last place, each product above is regular: the
// verdict does not take a wrong kernel on trust.
TEST(Lifting, OneUlpFromAProductIsNotZero) {
  for (const int n : {60, 200}) {
    std::vector<double> a = product(n, n - 1, 9);
    ASSERT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kZero) << n;
    a[at(n, 0, 0)] = std::nextafter(a[at(n, 0, 0)], HUGE_VAL);
    EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kNonZero) << n;
  }
}

}  // namespace
