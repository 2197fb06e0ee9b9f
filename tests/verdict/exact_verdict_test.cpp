#include "verdict/detail/exact_verdict.h"
#include "elimination/detail/determinant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include "support/capture.h"
#include "support/dialogue.h"
#include "support/exact.h"
#include "support/literal.h"
#include "support/matrix_kinds.h"

namespace {

using test::capture_stdout;
using test::dialogue::singular;
using zeva::detail::exact_verdict;

bool all_finite(const std::vector<double>& a) {
  for (double x : a)
    if (!std::isfinite(x)) return false;
  return true;
}

// The verdict against the exact determinant of the test support (Berkowitz's
// characteristic polynomial on exact dyadic numbers: no modular arithmetic),
// over every kind of matrix from 2 to 8 rows, the singular ones included.
TEST(ExactDetVerdict, IsWhetherTheExactDeterminantIsZero) {
  int zeros = 0;
  int non_zeros = 0;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind)
    for (int n = 2; n <= 8; ++n)
      for (int index = 0; index < 8; ++index) {
        const auto k = static_cast<test::matrix_kind>(kind);
        const std::vector<double> a = test::kind_matrix(k, n, index);
        if (!all_finite(a)) continue;
        const bool zero = test::exact_inverse(a.data(), n).divisor.sign() == 0;
        EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n),
                  zero ? exact_verdict::kZero : exact_verdict::kNonZero)
            << test::kind_name(k) << " " << n << " #" << index;
        (zero ? zeros : non_zeros) += 1;
      }
  EXPECT_GT(zeros, 100);
  EXPECT_GT(non_zeros, 100);
}

// A regular matrix whose determinant is 2^31 - 1, the prime of the verdict's
// first elimination, which therefore finds a zero there: L·D·U with D =
// diag(2^31 - 1, 1, ..., 1) and L, U unit triangular with elements in
// -1..1, so that det = det D. The 62-bit primes find it regular, on the
// stack, on the heap, and on a team, and the inverse is made.
TEST(ExactDetVerdict, ADeterminantTheFirstPrimeDividesIsNotZero) {
  std::mt19937 random(11);
  for (int n : {5, 13, 150}) {
    std::vector<double> d(static_cast<std::size_t>(n), 1.0);
    d[0] = 2147483647.0;
    std::vector<double> a = test::ldu_matrix(d, random);
    if (n == 5) {
      ASSERT_NE(test::exact_inverse(a.data(), n).divisor.sign(), 0);
    }
    EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kNonZero) << n;
    // Up to 12 rows the rounded sum has its say first.
    if (n <= 12) continue;
    double* inverse = nullptr;
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), "") << n;
    EXPECT_NE(inverse, nullptr) << n;
    std::free(inverse);
  }
}

// A determinant that both first primes divide, 2^31 - 1 and 2^62 - 57 (the
// block 2^31 57 / 1 2^31 has the latter as its determinant), with columns
// scaled far apart: only a further prime shows it is not zero.
TEST(ExactDetVerdict, ADeterminantBothFirstPrimesDivideIsNotZero) {
  for (int n : {13, 150}) {
    const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * n + j; };
    std::vector<double> a(at(n, 0), 0.0);
    for (int i = 0; i < n; ++i) a[at(i, i)] = 1;
    a[at(0, 0)] = a[at(1, 1)] = 0x1p31;
    a[at(0, 1)] = 57;
    a[at(1, 0)] = 1;
    a[at(2, 2)] = 2147483647;
    // Every row also a little of the next, so that the elimination mixes them.
    for (int i = 3; i + 1 < n; ++i) a[at(i, i + 1)] = 3;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[at(i, j)] = std::ldexp(a[at(i, j)], 900 * j / n);
    EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kNonZero) << n;
  }
}

// Small integers, B n x n in -9..9, and singular matrices made from it.
std::vector<double> small_integers(int n, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> small(-9, 9);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = small(random);
  return a;
}

struct Singular {
  const char* name;
  std::vector<double> (*make)(int n);
  bool rank_one_short;  // so that moving one element can make it regular
};

std::vector<double> repeated_row(int n) {
  std::vector<double> a = small_integers(n, 1);
  for (int j = 0; j < n; ++j) a[(n - 1) * n + j] = a[j];
  return a;
}

std::vector<double> sum_of_two_rows(int n) {
  std::vector<double> a = small_integers(n, 2);
  for (int j = 0; j < n; ++j) a[(n / 2) * n + j] = a[j] + a[n + j];
  return a;
}

std::vector<double> rank_deficient_product(int n) {
  // B (n x r) times C (r x n), r = n - 3.
  const int r = n - 3;
  const std::vector<double> b = small_integers(n, 3);
  const std::vector<double> c = small_integers(n, 4);
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j)
      for (int k = 0; k < r; ++k) a[i * n + j] += b[i * n + k] * c[k * n + j];
  return a;
}

std::vector<double> product_with_columns_far_apart(int n) {
  // The same, column j times 2^(900j / n): a power of two per column, far
  // apart but for the last within the range of doubles.
  std::vector<double> a = rank_deficient_product(n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[i * n + j] = std::ldexp(a[i * n + j], 900 * j / n);
  return a;
}

std::vector<double> zero_column(int n) {
  std::vector<double> a = small_integers(n, 5);
  for (int i = 0; i < n; ++i) a[i * n + n / 3] = 0;
  return a;
}

std::vector<double> combination_of_decimals(int n) {
  // A row that is a dyadic combination of two others: 0.5·row 1 - 0.25·row 2.
  std::vector<double> a = small_integers(n, 6);
  for (double& x : a) x /= 8;
  for (int j = 0; j < n; ++j) a[(n - 2) * n + j] = 0.5 * a[j] - 0.25 * a[n + j];
  return a;
}

class ExactDetSingular : public ::testing::TestWithParam<Singular> {};

// Refused at 13, 20, 50, 100 and 150 rows (the last on a team of threads).
// One rank short, the same matrix with an element moved by one unit in the
// last place has a tiny non-zero determinant and is not refused as
// singular: it is inverted, or its pivoted inverse meets a zero pivot.
TEST_P(ExactDetSingular, IsRefusedAndOneUlpAwayIsNot) {
  for (int n : {13, 20, 50, 100, 150}) {
    std::vector<double> a = GetParam().make(n);
    EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kZero) << n;
    double* inverse = a.data();
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), singular) << n;
    EXPECT_EQ(inverse, nullptr);
    if (!GetParam().rank_one_short) continue;
    // An element of the first column that is not zero, moved by an ulp.
    std::size_t at = 0;
    while (a[at] == 0) at += static_cast<std::size_t>(n);
    a[at] = std::nextafter(a[at], HUGE_VAL);
    EXPECT_EQ(zeva::detail::exact_det_verdict(a.data(), n), exact_verdict::kNonZero) << n;
    std::string said;
    said = capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); });
    EXPECT_EQ(said, inverse != nullptr ? "" : "Error in matrix_zeva: division by 0") << n;
    std::free(inverse);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, ExactDetSingular,
    ::testing::Values(Singular{"repeated_row", repeated_row, true},
                      Singular{"sum_of_two_rows", sum_of_two_rows, true},
                      Singular{"rank_deficient_product", rank_deficient_product, false},
                      Singular{"product_with_columns_far_apart", product_with_columns_far_apart, false},
                      Singular{"zero_column", zero_column, false},
                      Singular{"combination_of_dyadic_rows", combination_of_decimals, true}),
    [](const ::testing::TestParamInfo<Singular>& info) { return std::string(info.param.name); });

TEST(ExactDetVerdict, RefusesElementsThatAreNotFiniteFromThirteenRows) {
  for (double special : {std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
    std::vector<double> a(169, 0.0);
    for (int i = 0; i < 13; ++i) a[i * 13 + i] = 1;
    a[5] = special;
    double* inverse = a.data();
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), 13, 13); }), singular);
    EXPECT_EQ(inverse, nullptr);
  }
}

// Exactly singular integer matrices whose products exceed 2^53, so that the
// rounded sum is not zero: Rosser's test matrix and the magic squares of 10
// and 12 rows (as Octave's magic builds them).
std::vector<double> rosser() {
  return {611,  196, -192, 407, -8,  -52,  -49, 29,   196, 899,  113, -192, -71,  -43, -8,   -44,
          -192, 113, 899,  196, 61,  49,   8,   52,   407, -192, 196, 611,  8,    44,  59,   -23,
          -8,   -71, 61,   8,   411, -599, 208, 208,  -52, -43,  49,  44,   -599, 411, 208,  208,
          -49,  -8,  8,    59,  208, 208,  99,  -911, 29,  -44,  52,  -23,  208,  208, -911, 99};
}

// Octave's magic squares, row by row: the odd order by its shifted
// placement, 4k by complementing the elements whose row and column are both
// at the rim or both inside a block of four, 4k + 2 from the odd square of
// half the order, its quadrants then exchanged in a few columns.
std::vector<int> odd_magic(int n) {
  std::vector<int> a(static_cast<std::size_t>(n) * n);
  for (int k = 1; k <= n * n; ++k) {
    const int shift = (k - 1) / n;
    const int c = ((k - shift + (n - 3) / 2) % n + n) % n;
    const int r = ((n * n - k + 1 + 2 * shift) % n + n) % n;
    a[r * n + c] = k;
  }
  return a;
}

std::vector<double> magic(int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  if (n % 4 == 0) {
    const auto rim = [](int i) { return i % 4 == 0 || i % 4 == 3; };
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        const int k = i * n + j + 1;
        a[i * n + j] = rim(i) == rim(j) ? n * n + 1 - k : k;
      }
    return a;
  }
  const int m = n / 2;
  const std::vector<int> b = odd_magic(m);
  for (int i = 0; i < m; ++i)
    for (int j = 0; j < m; ++j) {
      const int v = b[i * m + j];
      a[i * n + j] = v;
      a[i * n + j + m] = v + 2 * m * m;
      a[(i + m) * n + j] = v + 3 * m * m;
      a[(i + m) * n + j + m] = v + m * m;
    }
  const int k = (m - 1) / 2;
  const auto exchange = [&](int i, int j) { std::swap(a[i * n + j], a[(i + m) * n + j]); };
  if (k > 1)
    for (int i = 0; i < m; ++i) {
      for (int j = 1; j < k; ++j) exchange(i, j);
      for (int j = n - k + 1; j < n; ++j) exchange(i, j);
    }
  for (int i = 0; i < m; ++i)
    if (i != k) exchange(i, 0);
  exchange(k, k);
  return a;
}

struct Hidden {
  const char* name;
  int n;
  std::vector<double> rows;
};

class ExactDetMends : public ::testing::TestWithParam<Hidden> {};

TEST_P(ExactDetMends, RefusesASingularMatrixTheRoundedSumCallsRegular) {
  const Hidden& c = GetParam();
  std::vector<double> a = c.rows;
  // The fixture is what it is for: singular, but its rounded sum is not 0.
  ASSERT_EQ(test::exact_inverse(a.data(), c.n).divisor.sign(), 0);
  double sum = 0;
  (void)capture_stdout([&] { sum = zeva::matrix_det(a.data(), c.n, c.n); });
  ASSERT_NE(sum, 0.0);
  double* inverse = a.data();
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), c.n, c.n); }), singular);
  EXPECT_EQ(inverse, nullptr);
}

INSTANTIATE_TEST_SUITE_P(Cases, ExactDetMends,
                         ::testing::Values(Hidden{"rosser", 8, rosser()}, Hidden{"magic_10", 10, magic(10)},
                                           Hidden{"magic_12", 12, magic(12)}),
                         [](const ::testing::TestParamInfo<Hidden>& info) {
                           return std::string(info.param.name);
                         });

// Regular matrices whose products leave the range of doubles: the sum says
// 0 (inf - inf, or products that underflow), the exact determinant does
// not, and the inverse is the exact one rounded. An exactly singular matrix
// of huge powers of two is refused.
TEST(ExactDetMends, DecidesWhereTheSumLeavesTheRange) {
  const std::vector<std::vector<double>> regular = {{1e200, 1e200, 1e200, 2e200},
                                                    {1e-200, 0, 0, 1e-200},
                                                    {0x1p-600, 3, 0, -0x1p-600},
                                                    {1e300, 1e300, -1e300, 1e300}};
  for (std::vector<double> a : regular) {
    ASSERT_FALSE(zeva::detail::det_sum_in_range(a.data(), 2));
    double* inverse = nullptr;
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), 2, 2); }), "") << a[0];
    test::Owned owned(inverse);
    ASSERT_NE(inverse, nullptr) << a[0];
    const test::ExactInverse exact = test::exact_inverse(a.data(), 2);
    for (int k = 0; k < 4; ++k) {
      const double expected = ratio(exact.scaled[k], exact.divisor);
      if (std::isinf(expected))
        EXPECT_EQ(inverse[k], expected) << a[0] << " " << k;
      else
        EXPECT_LE(std::fabs(inverse[k] - expected), 1e-15 * std::fabs(expected)) << a[0] << " " << k;
    }
  }
  std::vector<double> huge = {0x1p1000, 0x1p1001, 0x1p1000 * 3, 0x1p1001 * 3};
  double* inverse = huge.data();
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(huge.data(), 2, 2); }), singular);
  EXPECT_EQ(inverse, nullptr);
}

// The range test, at its edges: products of row maxima up to 2^1023 with the
// sum's term count, and minima down to 2^-1022.
struct Range {
  const char* name;
  int n;
  std::vector<double> rows;
  bool in_range;
};

class DetSumInRange : public ::testing::TestWithParam<Range> {};

TEST_P(DetSumInRange, JudgesFromTheExponents) {
  std::vector<double> a = GetParam().rows;
  EXPECT_EQ(zeva::detail::det_sum_in_range(a.data(), GetParam().n), GetParam().in_range);
}

INSTANTIATE_TEST_SUITE_P(
    Edges, DetSumInRange,
    ::testing::Values(Range{"small", 2, {1, 2, 3, 4}, true},
                      // max below 2^511 in each row, plus 1 bit of 2!: 2^1023.
                      Range{"highest", 2, {0x1p510, 1, 1, 0x1p510}, true},
                      Range{"one_above", 2, {0x1p511, 1, 1, 0x1p510}, false},
                      // min at least 2^-511 in each row: products at least 2^-1022.
                      Range{"lowest", 2, {0x1p-511, 1, 1, 0x1p-511}, true},
                      Range{"one_below", 2, {0x1p-512, 1, 1, 0x1p-511}, false},
                      Range{"subnormal", 2, {0x1p-1074, 1, 1, 1}, false},
                      Range{"zero_rows_count_nothing", 2, {0, 0, 0x1p1000, 1}, true},
                      // 3! needs 3 bits: 2^340 three times is 2^1023 with them.
                      Range{"terms_counted", 3, {0x1p339, 0, 0, 0, 0x1p339, 0, 0, 0, 0x1p339}, true},
                      Range{"terms_counted_above", 3, {0x1p340, 0, 0, 0, 0x1p339, 0, 0, 0, 0x1p339}, false}),
    [](const ::testing::TestParamInfo<Range>& info) { return std::string(info.param.name); });

// From 13 rows to 30, against the exact inverse: each column within 2^-25 of
// its largest element, or what the condition number allows.
struct Large {
  const char* name;
  double (*element)(std::mt19937& random, int i, int j);
};

class MatrixZevaLarge : public ::testing::TestWithParam<Large> {};

TEST_P(MatrixZevaLarge, IsTheExactInverseColumnByColumn) {
  std::mt19937 random(7);
  for (int n : {13, 17, 24, 30}) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] = GetParam().element(random, i, j);
    const test::ExactInverse exact = test::exact_inverse(a.data(), n);
    if (exact.divisor.sign() == 0) continue;
    double* inverse = nullptr;
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), "") << n;
    test::Owned owned(inverse);
    ASSERT_NE(inverse, nullptr) << n;
    const double allowed = std::max(0x1p-25, 0x1p-50 * test::condition_1(a.data(), exact, n));
    EXPECT_LE(test::column_error(inverse, exact, n), allowed) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MatrixZevaLarge,
    ::testing::Values(
        Large{"small_integers",
              [](std::mt19937& r, int, int) { return double(std::uniform_int_distribution<int>(-9, 9)(r)); }},
        Large{"decimals", [](std::mt19937& r, int,
                             int) { return std::uniform_int_distribution<int>(-99, 99)(r) / 100.0; }},
        Large{"random_doubles",
              [](std::mt19937& r, int, int) { return std::uniform_real_distribution<double>(-1, 1)(r); }},
        Large{"tiny_leading",
              [](std::mt19937& r, int i, int j) {
                return i + j == 0 ? 1e-14 : std::uniform_real_distribution<double>(-1, 1)(r);
              }},
        Large{"sparse",
              [](std::mt19937& r, int i, int j) {
                return i == j ? 5.0
                              : (std::uniform_int_distribution<int>(0, 9)(r) < 8
                                     ? 0.0
                                     : double(std::uniform_int_distribution<int>(-9, 9)(r)));
              }}),
    [](const ::testing::TestParamInfo<Large>& info) { return std::string(info.param.name); });

// From 128 rows on the inverse runs on teams of threads. Its bits are those
// of the plain pivoted elimination, after a tiny leading element too.
TEST(MatrixZevaOnATeam, GivesThePlainPivotedEliminationsBits) {
  std::mt19937 random(17);
  std::uniform_real_distribution<double> entry(-1, 1);
  for (int n : {130, 200}) {
    for (const bool tiny_leading : {false, true}) {
      std::vector<double> a(static_cast<std::size_t>(n) * n);
      for (double& x : a) x = entry(random);
      if (tiny_leading) a[0] = 1e-14;
      std::vector<double> y;
      ASSERT_TRUE(test::literal_pivoted(a.data(), n, &y)) << n;
      double* inverse = nullptr;
      EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), "") << n;
      test::Owned owned(inverse);
      ASSERT_NE(inverse, nullptr) << n;
      EXPECT_EQ(test::value_bits(inverse, n * n), test::value_bits(y.data(), n * n))
          << n << " " << tiny_leading;
    }
  }
}

}  // namespace
