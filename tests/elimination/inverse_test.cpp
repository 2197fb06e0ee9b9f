#include <zeva/elimination/inverse.h>

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <limits>
#include <random>
#include <utility>
#include <vector>

#include <zeva/matrix/arithmetic.h>
#include "platform/detail/heap.h"
#include "support/capture.h"
#include "support/dialogue.h"
#include "support/exact.h"
#include "support/literal.h"
#include "support/matrix_kinds.h"

namespace {

using test::capture_stdout;
using test::matrix_of;

// One square case of order n. Both vectors are row by row and must hold n*n elements, since the
// test reads that many through data().
struct Inverse {
  int n;
  std::vector<double> rows;
  std::vector<double> inverse;  // bit for bit, zero signs included
};

class MatrixZeva : public ::testing::TestWithParam<Inverse> {};

TEST_P(MatrixZeva, InvertsIntoANewMatrixLeavingTheArgument) {
  const Inverse& c = GetParam();
  auto matr = matrix_of(c.n, c.n, c.rows);
  double* inverse = nullptr;
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(matr.get(), c.n, c.n); }), "");
  ASSERT_NE(inverse, nullptr);
  // A result that aliased the argument would be freed twice, once by the std::free below and once
  // by the owner of matr, so the test stops here instead of going on.
  ASSERT_NE(inverse, matr.get());
  // Comparing bits rather than values tells -0.0 from 0.0, which == would accept as equal. The
  // argument below is compared by value, which is enough to show it unchanged.
  EXPECT_EQ(test::bits(inverse, c.n * c.n), test::bits(c.inverse.data(), c.n * c.n));
  EXPECT_EQ(test::elements(matr.get(), c.n * c.n), c.rows);
  std::free(inverse);
}

// The first case by hand: the determinant is 1*4 - 2*3 = -2, and (4, -2, -3, 1) / -2 gives -2, 1,
// 1.5, -0.5. The cases with a zero in the leading place, or left there during elimination, need a
// row exchange. Those with -0.0 pin the sign of zero that the order of operations leaves, so
// reordering the arithmetic can fail them although the values stay equal.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZeva,
    ::testing::Values(Inverse{2, {1, 2, 3, 4}, {-2, 1, 1.5, -0.5}}, Inverse{2, {0, 1, 1, 0}, {0, 1, 1, 0}},
                      Inverse{2, {1, 0, 0, -1}, {1, 0, -0.0, -1}},
                      Inverse{3, {2, 1, 1, 1, 3, 2, 1, 0, 0}, {-0.0, -0.0, 1, -2, 1, 3, 3, -1, -5}},
                      Inverse{3, {2, 0, 0, 0, 0, 3, 0, 4, 0}, {0.5, 0, 0, 0, 0, 0.25, 0, 1.0 / 3, 0}}));

TEST(MatrixZeva, ShowsTheDesignedDigits) {
  // The determinant is 1*(50-48) - 2*(40-42) + 3*(32-35) = -3, so the first element is (5*10 -
  // 6*8) / -3 = -0.666667.
  auto matr = matrix_of(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
  test::Owned inverse(zeva::matrix_zeva(matr.get(), 3, 3));
  ASSERT_NE(inverse, nullptr);
  // %g keeps six significant digits, so this test pins what a reader would see and tolerates a
  // difference in the last bits, unlike the table above.
  std::string shown;
  for (int k = 0; k < 9; ++k) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g ", inverse.get()[k]);
    shown += text;
  }
  EXPECT_EQ(shown, "-0.666667 -1.33333 1 -0.666667 3.66667 -2 1 -2 1 ");
  // The determinant is 4*6 - 7*2 = 10, so the inverse is (6, -7, -2, 4) / 10.
  auto four = matrix_of(2, 2, {4, 7, 2, 6});
  test::Owned small(zeva::matrix_zeva(four.get(), 2, 2));
  char text[64];
  (void)std::snprintf(text, sizeof text, "%g %g %g %g", small.get()[0], small.get()[1], small.get()[2],
                      small.get()[3]);
  EXPECT_STREQ(text, "0.6 -0.7 -0.2 0.4");
}

// With one row the reciprocal is written over the argument and the same pointer is returned. A
// caller that frees both the matrix and the result must therefore treat this size apart from the
// larger ones.
TEST(MatrixZeva, InvertsOneByOneInPlace) {
  auto two = matrix_of(1, 1, {2});
  EXPECT_EQ(zeva::matrix_zeva(two.get(), 1, 1), two.get());
  EXPECT_EQ(two.get()[0], 0.5);
  auto minus_three = matrix_of(1, 1, {-3});
  EXPECT_EQ(zeva::matrix_zeva(minus_three.get(), 1, 1), minus_three.get());
  EXPECT_EQ(minus_three.get()[0], 1 / -3.0);
  // Neither zero, of either sign, nor NaN has a usable reciprocal. The answer is a null pointer
  // with no message, whereas larger matrices that cannot be inverted print one.
  for (double zero : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
    auto matr = matrix_of(1, 1, {zero});
    // Starting from a non-null pointer makes the null below the call's own answer and not a
    // leftover initial value.
    double* result = matr.get();
    EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), 1, 1); }), "");
    EXPECT_EQ(result, nullptr);
  }
}

// A call that must fail: the counts as passed, the elements, and the whole text expected on
// standard output. The rows may list fewer elements than the counts ask for.
struct Refusal {
  int n, m;
  std::vector<double> rows;
  std::string message;
};

class MatrixZevaRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MatrixZevaRefuses, WithItsMessage) {
  const Refusal& c = GetParam();
  // Counts of zero are raised to one so that the call still gets a real pointer. A null one would
  // be reported by the pointer check, and the bound check would not be reached.
  auto matr = matrix_of(std::max(c.n, 1), std::max(c.m, 1), c.rows);
  const int count = std::max(c.n, 1) * std::max(c.m, 1);
  // The snapshot is of bits because one case holds NaN, which compares unequal to itself;
  // comparing values would fail even on an untouched matrix.
  const auto before = test::bits(matr.get(), count);
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), c.n, c.m); }), c.message);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(test::bits(matr.get(), count), before);
}

using test::dialogue::singular;

// The counts 0 and 3 break two rules and expect the bound message, which fixes the order of the
// checks: bounds first, then squareness. The matrix 1 to 9 is singular by 1*(45-48) - 2*(36-42) +
// 3*(32-35) = 0. NaN and infinity get the same message as a zero determinant.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZevaRefuses,
    ::testing::Values(Refusal{0, 0, {}, "\nError in matrix_zeva: incorrect bound"},
                      Refusal{0, 3, {}, "\nError in matrix_zeva: incorrect bound"},
                      Refusal{2, 3, {1, 2, 3, 4, 5, 6}, "\nError in matrix_zeva: matrix is't quadratic"},
                      Refusal{1, 2, {1, 2}, "\nError in matrix_zeva: matrix is't quadratic"},
                      Refusal{13, 13, {1}, singular}, Refusal{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, singular},
                      Refusal{2, 2, {1, 1, 1, 1}, singular},
                      Refusal{2, 2, {std::numeric_limits<double>::quiet_NaN(), 1, 1, 1}, singular},
                      Refusal{13, 13, {1, std::numeric_limits<double>::infinity()}, singular}));

// The counts -1 and 5 would also fail the bound and squareness checks, so this message shows that
// the pointer is looked at first.
TEST(MatrixZeva, ReportsNullWhateverTheCounts) {
  EXPECT_EQ(capture_stdout([] { zeva::matrix_zeva(nullptr, -1, 5); }),
            "\nError in matrix_zeva: pointer matr=0");
}

TEST(MatrixZeva, ReportsDivisionByZeroWithoutEitherInverse) {
  const double inf = std::numeric_limits<double>::infinity();
  const struct {
    int n;
    std::vector<double> rows;
  } cases[] = {
      // The determinant's sum is inf; the elimination's factor -1 / inf
      // leaves a row without a leading element, and there is no pivoted
      // inverse of an infinite element.
      {2, {inf, 1, 1, 1}},
      // One unit in the last place from singular: the stepped form cancels
      // a row's left half to zero (the elimination would scale every row by
      // an element of the right half and give one row three times), and the
      // pivoted inverse meets a zero pivot. The exact inverse has elements
      // of 2e31.
      {3, {1.0000000000000002, 1.0000000000000004, 0, 0, 0, 3, 1, 1.0000000000000002, 0}},
  };
  for (const auto& c : cases) {
    auto matr = matrix_of(c.n, c.n, c.rows);
    double* result = matr.get();
    EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), c.n, c.n); }),
              "Error in matrix_zeva: division by 0")
        << c.n;
    EXPECT_EQ(result, nullptr);
  }
}

// No particular inverse is expected here. The test asks that the call returns for extreme input
// and that its output agrees with its result: silence with an inverse, one message with null.
TEST(MatrixZeva, EndsOnValuesBeyondTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  // The list mixes infinities, values whose products overflow or underflow, the smallest
  // subnormal, both zeros and ordinary numbers. The distribution below draws indices 0 to 9, so
  // its bounds must follow the length of this list.
  const double kinds[] = {inf, -inf, 1e308, 1e-308, 4.9e-324, 1, -2, 0.0, -0.0, 3};
  std::mt19937 random(3);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int trial = 0; trial < 200; ++trial) {
    // The order cycles through 2, 3, 4 and 5. It starts at 2 because a one-by-one result would be
    // the argument itself, and the std::free below would then release memory that matr owns.
    const int n = 2 + trial % 4;
    std::vector<double> rows(static_cast<std::size_t>(n) * n);
    for (double& x : rows) x = kinds[pick(random)];
    auto matr = matrix_of(n, n, rows);
    double* inverse = nullptr;
    const std::string written = capture_stdout([&] { inverse = zeva::matrix_zeva(matr.get(), n, n); });
    // One outcome each: an inverse, or exactly one of the messages that can
    // follow the proof.
    if (inverse != nullptr)
      EXPECT_EQ(written, "") << trial;
    else
      EXPECT_TRUE(written == singular || written == "Error in matrix_zeva: division by 0") << written;
    // Freeing null does nothing, so both outcomes can share this line.
    std::free(inverse);
  }
}

class MatrixZevaMemory : public ::testing::Test {
 protected:
  // Rows (0 1), (1 0): the stepped form exchanges them, so the inverse makes
  // four allocations: the permutation, the augmented matrix, the stepped
  // form's working row and the result.
  test::Owned matr_ = matrix_of(2, 2, {0, 1, 1, 0});
  // Inverts the fixture's matrix while the allocation with the given number, counted from 1,
  // fails. It checks that the result is null and the matrix unchanged, and returns what was
  // printed.
  std::string run(long long failing) {
    double* result = matr_.get();
    std::string written = capture_stdout([&] {
      // The failing heap lives only inside the lambda, around the one call, so allocations made by
      // the test itself afterwards are not counted or refused.
      const test::FailingHeap heap(failing);
      result = zeva::matrix_zeva(matr_.get(), 2, 2);
    });
    EXPECT_EQ(result, nullptr) << failing;
    EXPECT_EQ(test::elements(matr_.get(), 4), (std::vector<double>{0, 1, 1, 0}));
    return written;
  }
};

TEST_F(MatrixZevaMemory, EachAllocationFailsWithTheRightMessage) {
  EXPECT_EQ(run(1), "\nError in matrix_zeva: not enough memory.");
  EXPECT_EQ(run(2), "\nError in create_matrix: not enough memory.");
  EXPECT_EQ(run(3), "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
  EXPECT_EQ(run(4), "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
}

// Matrices a unit in the last place from singular: sparse small integers
// whose last row repeats the first, one or two elements of the first then
// moved up by an ulp or two (as 1 1 0 / 0 0 3 / 1 1 0 becomes the rows
// 1.0000000000000002 1.0000000000000004 0, 0 0 3, 1 1.0000000000000002 0).
// Every inverse returned lies within what the condition number allows of
// the exact one, column by column, or there is none and the division
// message says so (or, up to 12 rows, the determinant's rounded sum is zero
// and refuses the matrix). The plain elimination, which scales rows whose
// left half cancelled by an element of the right half, misses that on some
// of them.
TEST(MatrixZeva, OneUlpFromSingularIsNeverAWrongInverse) {
  std::mt19937 random(23);
  std::uniform_int_distribution<int> small(0, 9);
  int checked = 0;
  int refused = 0;
  int plain_wrong = 0;
  for (int trial = 0; trial < 600; ++trial) {
    const int n = trial < 580 ? 3 + trial % 4 : 13;
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& x : a) {
      const int pick = small(random);
      x = pick < 4 ? 0 : pick - 3;
    }
    for (int j = 0; j < n; ++j) a[(n - 1) * n + j] = a[j];
    for (int moved = 0; moved < 1 + trial % 2; ++moved) {
      double& x = a[std::uniform_int_distribution<int>(0, n - 1)(random)];
      for (int ulp = 0; ulp <= moved; ++ulp) x = std::nextafter(x, HUGE_VAL);
    }
    const test::ExactInverse exact = test::exact_inverse(a.data(), n);
    if (exact.divisor.sign() == 0) continue;
    const double allowed = std::max(0x1p-25, 0x1p-50 * test::condition_1(a.data(), exact, n));
    double* inverse = nullptr;
    const std::string said = capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); });
    test::Owned owned(inverse);
    if (n <= 12 && said == singular) continue;
    if (inverse == nullptr) {
      EXPECT_EQ(said, "Error in matrix_zeva: division by 0") << trial;
      ++refused;
      continue;
    }
    EXPECT_EQ(said, "") << trial;
    ++checked;
    EXPECT_LE(test::column_error(inverse, exact, n), allowed) << "trial " << trial << ", " << n << " rows";
    test::Owned plain(test::literal_zeva(a.data(), n, false));
    plain_wrong += plain != nullptr && !(test::column_error(plain.get(), exact, n) <= allowed);
  }
  EXPECT_GT(checked, 200);
  EXPECT_GT(plain_wrong, 0);
  EXPECT_LT(refused, checked);
}

// From 13 rows on the inverse is the pivoted one, whose rows of A are each
// scaled by their own power of two first: scaling row k of A by 2^s scales
// column k of the inverse by 2^-s, and no other bit changes (at 150 rows on
// a team of threads).
TEST(MatrixZeva, ScalingARowByAPowerOfTwoScalesAColumnOfTheInverse) {
  std::mt19937 random(29);
  std::uniform_real_distribution<double> entry(-1, 1);
  for (const int n : {13, 150}) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& x : a) x = entry(random);
    test::Owned before(zeva::matrix_zeva(a.data(), n, n));
    ASSERT_NE(before, nullptr) << n;
    for (const auto& [k, s] : {std::pair{0, 40}, std::pair{n / 2, -300}, std::pair{n - 1, 900}}) {
      std::vector<double> scaled = a;
      for (int j = 0; j < n; ++j) scaled[k * n + j] = std::ldexp(a[k * n + j], s);
      test::Owned after(zeva::matrix_zeva(scaled.data(), n, n));
      ASSERT_NE(after, nullptr) << n;
      std::vector<double> expected(before.get(), before.get() + static_cast<std::ptrdiff_t>(n) * n);
      for (int i = 0; i < n; ++i) expected[i * n + k] = std::ldexp(expected[i * n + k], -s);
      EXPECT_EQ(test::bits(after.get(), n * n), test::bits(expected.data(), n * n)) << n << " " << k;
    }
  }
}

// Off-diagonal entries stay within 1 in size and n is added to the diagonal, so each diagonal
// element outweighs the rest of its row. Such a matrix is invertible and well behaved, which
// justifies a tight tolerance: for n = 10 it is 640 * DBL_EPSILON, about 1.4e-13.
TEST(MatrixZeva, TimesTheMatrixGivesTheIdentity) {
  std::mt19937 random(5);
  std::uniform_real_distribution<double> entry(-1, 1);
  for (int n = 2; n <= 10; ++n) {
    std::vector<double> rows(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) rows[i * n + j] = entry(random) + (i == j ? n : 0);
    auto matr = matrix_of(n, n, rows);
    test::Owned inverse(zeva::matrix_zeva(matr.get(), n, n));
    ASSERT_NE(inverse, nullptr) << n;
    test::Owned product(zeva::matrix_x_matrix(matr.get(), n, n, inverse.get(), n, n));
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        EXPECT_NEAR(product.get()[i * n + j], i == j ? 1 : 0, 64 * n * DBL_EPSILON) << n << " " << i << j;
  }
}

// Well-conditioned matrices whose stepped form leaves a residue in a leading
// column and then multiplies its row by about 1e16: the elimination's own
// inverse is far off, and the inverse returned is computed again with
// pivoting.
struct Drowned {
  const char* name;
  int n;
  std::vector<double> rows;
};

// Row by row, 144 small integers, many of them zero. The element in the top left corner is zero,
// so elimination cannot begin without an exchange. The exact reference is tested on this matrix as
// well.
std::vector<double> sparse_12x12() {
  return {0, 0, 7, 1, 7, 0, 0, 3, 9, 0, 0, 0, 2, 0, 0, 8, 1, 0, 0, 0, 0, 9, 0, 0, 5, 1, 0, 0, 0,
          0, 0, 0, 0, 0, 0, 4, 5, 0, 0, 6, 5, 0, 1, 0, 2, 7, 0, 0, 8, 2, 0, 0, 1, 0, 5, 0, 6, 0,
          0, 1, 0, 0, 0, 0, 7, 0, 5, 0, 3, 6, 0, 0, 0, 2, 8, 0, 6, 8, 0, 2, 0, 0, 0, 0, 5, 8, 0,
          0, 0, 2, 0, 6, 0, 5, 0, 0, 0, 0, 0, 1, 9, 0, 0, 0, 0, 0, 4, 6, 0, 0, 7, 9, 0, 2, 0, 0,
          0, 5, 0, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0, 5, 0, 2, 0, 5, 0, 9, 1, 0, 4, 0, 0, 0, 0, 0};
}

class MatrixZevaRecomputes : public ::testing::TestWithParam<Drowned> {};

TEST_P(MatrixZevaRecomputes, GivesTheExactInverseRounded) {
  const Drowned& c = GetParam();
  const int count = c.n * c.n;
  test::Owned eliminated(test::literal_zeva(c.rows.data(), c.n, false));
  ASSERT_NE(eliminated, nullptr);
  // The fixture does what it is for: the elimination's inverse does not
  // stand beside the pivoted one.
  std::vector<double> y;
  // The pivoted solution y serves twice: here to show that the plain elimination went astray, and
  // at the end as the bits the call must return.
  ASSERT_TRUE(test::literal_pivoted(c.rows.data(), c.n, &y));
  ASSERT_FALSE(test::literal_stands(eliminated.get(), y, c.n));
  auto matr = matrix_of(c.n, c.n, c.rows);
  double* inverse = nullptr;
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(matr.get(), c.n, c.n); }), "");
  test::Owned owned(inverse);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(test::elements(matr.get(), count), c.rows);
  const test::ExactInverse exact = test::exact_inverse(c.rows.data(), c.n);
  for (int k = 0; k < count; ++k)
    EXPECT_TRUE(test::within_relative(inverse[k], exact, k, 1e-12))
        << "element " << k << ": " << inverse[k] << " for "
        << exact.scaled[k].approximate() / exact.divisor.approximate();
  // The tolerance of 1e-12 above would admit many slightly different answers. This line fixes that
  // the result is the pivoted solution itself, not merely something close to it.
  EXPECT_EQ(test::bits(inverse, count), test::bits(y.data(), count));
}

// In the first case the factor is 1 / 1e-20 = 1e20, and 1 - 1e20 rounds to -1e20, so the lower
// right 1 is lost. The true determinant is about -1 and the inverse about (-1, 1, 1, -1e-20),
// which shows that the matrix itself is harmless.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZevaRecomputes,
    ::testing::Values(
        Drowned{"tiny_leading_2x2", 2, {1e-20, 1, 1, 1}},
        Drowned{"tiny_leading_2x2_doubles",
                2,
                {5.3916370345246197e-15, 0.01984151118857036, -0.14180369762968204, 0.21954540753546614}},
        Drowned{"tiny_leading_4x4", 4, {1e-14, 2, 3, 1, 4, 5, 6, 2, 7, 8, 10, 3, 1, 1, 1, 5}},
        Drowned{"integers_3x3", 3, {-6, -2, -1, 7, -9, 0, 9, 3, -4}},
        Drowned{"integers_3x3_b", 3, {3, -7, -2, -8, -2, -4, 3, -7, 0}},
        Drowned{"decimals_3x3", 3, {0.48, 0.64, 0.45, 0.45, -0.63, 0.45, 0.24, 0.32, -0.1}},
        Drowned{"decimals_4x4",
                4,
                {0.5, -0.4, 0.15, 0.08, 0.64, 0.76, 0.51, 0.81, -0.68, -0.16, 0.39, 0.31, -0.9, 0.72, -0.41,
                 0.99}},
        Drowned{"decimals_6x6", 6, {-0.44, 0.28,  -0.28, 0.21,  0.66,  0.23, 0.89,  0.69, 0.17,
                                    0.96,  -0.13, -0.82, -0.93, 0.64,  0.59, 0.98,  0.81, -0.77,
                                    -0.27, -0.09, -0.51, 0.4,   0.52,  0.55, -0.87, 0.95, -0.91,
                                    -0.16, -0.07, 0.01,  0.55,  -0.35, 0.68, 0.09,  0.73, 0.74}},
        Drowned{"sparse_12x12", 12, sparse_12x12()}),
    [](const ::testing::TestParamInfo<Drowned>& info) { return std::string(info.param.name); });

TEST(ExactInverse, TimesTheMatrixIsTheDivisorTimesTheIdentity) {
  // The reference itself, on a matrix with a known inverse and on one of the
  // table's: A·B = c·I exactly.
  const test::ExactInverse small = test::exact_inverse(std::vector<double>{1, 2, 3, 4}.data(), 2);
  // The exact inverse is held as scaled elements over one common divisor, so dividing each by it
  // gives the ordinary inverse of (1 2; 3 4).
  std::vector<double> shown;
  for (const test::Exact& b : small.scaled) shown.push_back(b.approximate() / small.divisor.approximate());
  EXPECT_EQ(shown, (std::vector<double>{-2, 1, 1.5, -0.5}));
  const std::vector<double> a = sparse_12x12();
  const test::ExactInverse exact = test::exact_inverse(a.data(), 12);
  // With a divisor of zero the identity below could hold for a B of zeros, and the check would
  // prove nothing.
  ASSERT_NE(exact.divisor.sign(), 0);
  for (int i = 0; i < 12; ++i)
    for (int j = 0; j < 12; ++j) {
      // A default Exact acts as zero, both as the start of this sum and as the value expected off
      // the diagonal. The arithmetic does not round, so the comparison needs no tolerance.
      test::Exact sum;
      for (int k = 0; k < 12; ++k) sum = sum + test::Exact::of(a[i * 12 + k]) * exact.scaled[k * 12 + j];
      EXPECT_TRUE(sum == (i == j ? exact.divisor : test::Exact())) << i << " " << j;
    }
}

// Every inverse is the plain elimination's, bit for bit, or where that fails
// the residual test the pivoted one: up to 8 rows over every kind, and from 9
// rows over kinds whose determinant test is decided without the sum.
TEST(MatrixZeva, IsThePlainEliminationOrItsPivotedRecomputation) {
  int recomputed = 0;
  int compared = 0;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind) {
    const auto k = static_cast<test::matrix_kind>(kind);
    // These kinds run up to 12 rows, the others stop at 8.
    const bool decided = k == test::matrix_kind::kIntSmall || k == test::matrix_kind::kDecimal ||
                         k == test::matrix_kind::kDoubleUniform || k == test::matrix_kind::kSparse;
    for (int n = 2; n <= (decided ? 12 : 8); ++n)
      for (int index = 0; index < 12; ++index) {
        std::vector<double> a = test::kind_matrix(k, n, index);
        test::Owned inverse(nullptr);
        const std::string written = capture_stdout([&] { inverse.reset(zeva::matrix_zeva(a.data(), n, n)); });
        // Singular matrices offer nothing to compare. Other failures go on to the next check,
        // where the reference must fail as well.
        if (written == singular) continue;
        test::Owned plain(test::literal_zeva(a.data(), n));
        ASSERT_EQ(inverse == nullptr, plain == nullptr) << test::kind_name(k) << " " << n << " " << index;
        if (inverse == nullptr) continue;
        ++compared;
        test::Owned eliminated(test::literal_zeva(a.data(), n, false));
        std::vector<double> y;
        // Repeats the decision with the reference pieces: a recomputation is counted when the
        // elimination gives nothing, or when a pivoted solution exists and the eliminated one does
        // not stand beside it. The && keeps y from being read when pivoting failed.
        recomputed += eliminated == nullptr || (test::literal_pivoted(a.data(), n, &y) &&
                                                !test::literal_stands(eliminated.get(), y, n));
        EXPECT_EQ(test::value_bits(inverse.get(), n * n), test::value_bits(plain.get(), n * n))
            << test::kind_name(k) << " " << n << " " << index;
      }
  }
  // Both paths are taken.
  EXPECT_GT(recomputed, 0);
  // Skipped matrices could empty the loop without a failure, so a minimum number of plain results
  // is demanded too.
  EXPECT_GT(compared - recomputed, 1000);
}

}  // namespace

// Matrices B of small integers, or of random doubles, whose rows or columns
// are scaled by powers of ten or of two, and matrices whose elements span
// 10^(-6..6); rows scaled by 2^(-90..90) and columns by 2^(-9..9) keep the
// determinant's products in range. Each column of the result lies within
// what the condition number allows of the exact inverse, relative to its
// largest element: 2^-25 (what the elimination's inverse may differ from the
// pivoted one and still stand, and a little more) or 2^-50·κ₁(A) where that
// is more (numpy's LU misses 2^-25 on some of the powers of two as well).
// The plain elimination misses it on some of the rows scaled and of the
// spans.
enum class scaling { kRows, kColumns, kBoth, kSpan, kPowersOfTwo };

struct Scaled {
  const char* name;
  scaling kind;
  // When true, the plain elimination must exceed the allowed error at least once, which proves
  // that the matrices are hard enough. False demands nothing; it does not say that the elimination
  // is accurate there.
  bool plain_misses;
};

class MatrixZevaScaled : public ::testing::TestWithParam<Scaled> {};

TEST_P(MatrixZevaScaled, IsTheExactInverseColumnByColumn) {
  const scaling kind = GetParam().kind;
  // The kind is part of the seed, so each kind gets its own fixed sequence. Adding or moving a
  // draw changes every matrix that follows it.
  std::mt19937 random(11 + static_cast<unsigned>(kind));
  std::uniform_int_distribution<int> small(-9, 9);
  std::uniform_int_distribution<int> ten(-6, 6);
  std::uniform_int_distribution<int> two(-90, 90);
  std::uniform_int_distribution<int> size(2, 8);
  std::uniform_real_distribution<double> unit(-1, 1);
  int checked = 0;
  int plain_wrong = 0;
  for (int trial = 0; trial < 400; ++trial) {
    const int n = size(random);
    const int count = n * n;
    std::vector<double> b(count);
    std::vector<double> a(count);
    std::vector<double> row(n);
    std::vector<double> column(n);
    // Integers from -9 to 9 include zero, so some B are singular and are dropped below.
    for (double& x : b) x = kind == scaling::kSpan ? unit(random) : small(random);
    for (int i = 0; i < n; ++i) {
      row[i] = kind == scaling::kPowersOfTwo ? std::ldexp(1.0, two(random)) : std::pow(10.0, ten(random));
      column[i] =
          kind == scaling::kPowersOfTwo ? std::ldexp(1.0, two(random) / 2) : std::pow(10.0, ten(random));
    }
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        double x = b[i * n + j];
        // A factor multiplies a whole row or a whole column. With both in use, an element 3 under
        // a row factor of 100 and a column factor of 0.1 becomes 30.
        if (kind == scaling::kRows || kind == scaling::kBoth || kind == scaling::kPowersOfTwo) x *= row[i];
        if (kind == scaling::kColumns || kind == scaling::kBoth || kind == scaling::kPowersOfTwo)
          x *= column[j];
        // Here each element draws its own power of ten, so the spread cannot be split into row and
        // column factors.
        if (kind == scaling::kSpan) x *= std::pow(10.0, ten(random));
        a[i * n + j] = x;
      }
    // Conditioning is judged before scaling, since scaling alone can make the condition number
    // huge while the inverse stays computable column by column. The span kind has no unscaled
    // form, so it is judged as it is.
    const std::vector<double>& unscaled = kind == scaling::kSpan ? a : b;
    const test::ExactInverse exact_b = test::exact_inverse(unscaled.data(), n);
    // The divisor is tested first because a singular matrix has no inverse from which to take a
    // condition number.
    if (exact_b.divisor.sign() == 0 || test::condition_1(unscaled.data(), exact_b, n) > 1e6) continue;
    const test::ExactInverse exact = test::exact_inverse(a.data(), n);
    // 2^-25 is about 3e-8 and governs until the condition number passes 2^25, about 3.4e7. For a
    // condition number of 1e9 the second term takes over with about 8.9e-7.
    const double allowed = std::max(0x1p-25, 0x1p-50 * test::condition_1(a.data(), exact, n));
    double* inverse = nullptr;
    EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), "") << trial;
    test::Owned owned(inverse);
    ASSERT_NE(inverse, nullptr) << trial;
    ++checked;
    EXPECT_LE(test::column_error(inverse, exact, n), allowed) << "trial " << trial << ", " << n << " rows";
    test::Owned plain(test::literal_zeva(a.data(), n, false));
    // No result at all counts as a miss, and the || keeps the null pointer from being read.
    plain_wrong += plain == nullptr || test::column_error(plain.get(), exact, n) > allowed;
  }
  // Guards against the filter above discarding nearly all of the 400 trials.
  EXPECT_GT(checked, 150);
  if (GetParam().plain_misses) {
    EXPECT_GT(plain_wrong, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, MatrixZevaScaled,
    ::testing::Values(Scaled{"rows", scaling::kRows, true}, Scaled{"columns", scaling::kColumns, false},
                      Scaled{"both", scaling::kBoth, false}, Scaled{"span", scaling::kSpan, true},
                      Scaled{"powers_of_two", scaling::kPowersOfTwo, false}),
    [](const ::testing::TestParamInfo<Scaled>& info) { return std::string(info.param.name); });

// Factors and results beyond the range of doubles, and eliminations that
// meet a zero leading element: the elimination's factor overflows or
// underflows, a row's left half cancels to zero, or its inverse holds
// infinities and NaN, where the inverse has numbers (or one element beyond
// the range, which is infinity). Each element is the exact one to a few
// units in the last place.
struct Ranged {
  const char* name;
  int n;
  std::vector<double> rows;
};

std::vector<double> four_times_identity_with_a_subnormal() {
  std::vector<double> a(169, 0.0);
  for (int i = 0; i < 13; ++i) a[i * 13 + i] = 4;
  a[5 * 13 + 2] = 5e-324;
  return a;
}

class MatrixZevaRange : public ::testing::TestWithParam<Ranged> {};

TEST_P(MatrixZevaRange, GivesTheExactInverseRounded) {
  const Ranged& c = GetParam();
  std::vector<double> a = c.rows;
  double* inverse = nullptr;
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), c.n, c.n); }), "");
  test::Owned owned(inverse);
  ASSERT_NE(inverse, nullptr);
  const test::ExactInverse exact = test::exact_inverse(a.data(), c.n);
  for (int k = 0; k < c.n * c.n; ++k) {
    const double expected = ratio(exact.scaled[k], exact.divisor);
    if (std::isinf(expected))
      EXPECT_EQ(inverse[k], expected) << k;
    else
      EXPECT_LE(std::fabs(inverse[k] - expected), 1e-15 * std::fabs(expected) + 0x1p-1074)
          << k << ": " << inverse[k] << " for " << expected;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZevaRange,
    ::testing::Values(Ranged{"factor_overflows", 2, {1e-160, 1, 1e160, 2}},
                      Ranged{"factor_overflows_at_the_end", 2, {1e-300, 1, 1e300, 1}},
                      Ranged{"factor_overflows_odd", 2, {1e-170, 1, 1e170, 1}},
                      Ranged{"element_beyond_the_range", 2, {1e-310, 0, 0, 1}},
                      Ranged{"largest_elements", 2, {1e308, 1e308, 1e308, -1e308}},
                      // Y on the matrix scaled as a whole would hold 2^e·A⁻¹
                      // and overflow.
                      Ranged{"rows_of_far_scales", 2, {0x1p520, 0x1p521, 0x3p-520, 0x1p-518}},
                      Ranged{"diagonal_of_far_scales", 2, {1e10, 0, 0, 1e-300}},
                      // A factor underflows to -0 and wipes out a row.
                      Ranged{"factor_underflows", 2, {1e300, 0, 1e-30, 1}},
                      Ranged{"subnormal_below_the_diagonal", 2, {4, 0, 5e-324, 4}},
                      Ranged{"tiny_below_the_diagonal", 2, {1e30, 0, 1e-300, 1e30}},
                      Ranged{"subnormal_below_the_diagonal_13", 13, four_times_identity_with_a_subnormal()}),
    [](const ::testing::TestParamInfo<Ranged>& info) { return std::string(info.param.name); });

// The same overflow from 128 rows on, where the inverse runs on a team of
// threads: the 2 x 2 case as the first block of a block-diagonal matrix,
// the identity after it.
TEST(MatrixZevaRange, OnATeamGivesTheSmallCasesInverse) {
  const int n = 130;
  const std::vector<double> block = {1e-160, 1, 1e160, 2};
  std::vector<double> small = block;
  // The reference is the function's own answer for the small case, so this test checks that both
  // sizes agree, and the table above checks that the small answer is right.
  test::Owned small_inverse(zeva::matrix_zeva(small.data(), 2, 2));
  ASSERT_NE(small_inverse, nullptr);
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  std::vector<double> expected = a;
  for (int i = 0; i < n; ++i) a[i * n + i] = expected[i * n + i] = 1;
  for (int k = 0; k < 4; ++k) {
    // k / 2 is the row and k % 2 the column, so k = 2 lands at index 130, the start of the second
    // row.
    a[(k / 2) * n + k % 2] = block[k];
    expected[(k / 2) * n + k % 2] = small_inverse.get()[k];
  }
  double* inverse = nullptr;
  EXPECT_EQ(capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), n, n); }), "");
  test::Owned owned(inverse);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(test::value_bits(inverse, n * n), test::value_bits(expected.data(), n * n));
}

TEST(MatrixZevaRange, WithoutMemoryForTheResultSaysSo) {
  // After the overflow the result is a new block; when it cannot be had,
  // the message is create_matrix's, not the division's.
  std::vector<double> a = {1e-160, 1, 1e160, 2};
  double* inverse = nullptr;
  const std::string written = capture_stdout([&] {
    // The permutation, the augmented matrix, then the result.
    const test::FailingHeap heap(3);
    inverse = zeva::matrix_zeva(a.data(), 2, 2);
  });
  EXPECT_EQ(inverse, nullptr);
  EXPECT_EQ(written, "\nError in create_matrix: not enough memory.");
}

// The condition number against the exact one (from the exact inverse):
// within a factor of 2 wherever it is below 10^12.
TEST(MatrixCond, IsTheExactConditionNumberWithinAFactorOfTwo) {
  std::vector<std::vector<double>> matrices;
  std::vector<int> sizes;
  for (int n = 2; n <= 10; ++n) {
    // Hilbert matrices grow ill-conditioned quickly with their order, which covers a wide span of
    // condition numbers with few matrices.
    std::vector<double> hilbert(static_cast<std::size_t>(n) * n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) hilbert[i * n + j] = 1.0 / (i + j + 1);
    matrices.push_back(hilbert);
    sizes.push_back(n);
  }
  std::mt19937 random(17);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> ten(-6, 6);
  for (int n : {2, 3, 5, 8, 13, 20}) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (double& x : a) x = unit(random);
    matrices.push_back(a);
    sizes.push_back(n);
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i * n + j] *= std::pow(10.0, ten(random));
    // The list already holds a copy of the unscaled matrix, so changing a in place adds a second,
    // badly scaled case of the same order.
    matrices.push_back(a);
    sizes.push_back(n);
  }
  int compared = 0;
  for (std::size_t c = 0; c < matrices.size(); ++c) {
    const int n = sizes[c];
    const test::ExactInverse exact = test::exact_inverse(matrices[c].data(), n);
    const double truth = test::condition_1(matrices[c].data(), exact, n);
    // Written as a negation so that a NaN is skipped along with values of 1e12 and more.
    if (!(truth < 1e12)) continue;
    ++compared;
    const double kappa = zeva::matrix_cond(matrices[c].data(), n, n);
    EXPECT_LE(kappa, 2 * truth) << c << " " << n;
    EXPECT_GE(kappa, truth / 2) << c << " " << n;
  }
  // Of the 21 matrices, 9 Hilbert and 12 random, at least 16 must pass the limit above.
  EXPECT_GT(compared, 15);
}

TEST(MatrixCond, IsInfiniteWithoutAPivotedInverseAndReportsItsGuards) {
  std::vector<double> singular_rows = {1, 2, 2, 4};
  EXPECT_EQ(zeva::matrix_cond(singular_rows.data(), 2, 2), HUGE_VAL);
  std::vector<double> one = {-4};
  // For one row the condition number is |-4| * |1 / -4| = 1, whatever the element, as long as it
  // has a reciprocal.
  EXPECT_EQ(zeva::matrix_cond(one.data(), 1, 1), 1.0);
  // Starts at 1 so that the 0.0 expected after a refusal must come from the call. Refusals give 0,
  // while a singular matrix gives infinity, so a caller can tell them apart.
  double result = 1;
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_cond(nullptr, 2, 2); }),
            "\nError in matrix_cond: pointer matr=0");
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_cond(one.data(), 0, 1); }),
            "\nError in matrix_cond: incorrect bound");
  // The buffer does hold 1 * 4 elements, so it is the shape alone that is refused.
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_cond(singular_rows.data(), 1, 4); }),
            "\nError in matrix_cond: matrix is't quadratic");
  EXPECT_EQ(result, 0.0);
  // A matrix of ones is singular, so the 0.0 expected below also shows that lack of memory is not
  // passed off as an infinite condition number. The vector is built before the failing heap
  // exists, which leaves the first counted allocation to matrix_cond.
  std::vector<double> large(169, 1.0);
  EXPECT_EQ(capture_stdout([&] {
              const test::FailingHeap heap(1);
              result = zeva::matrix_cond(large.data(), 13, 13);
            }),
            "\nError in matrix_cond: not enough memory.");
  EXPECT_EQ(result, 0.0);
}
