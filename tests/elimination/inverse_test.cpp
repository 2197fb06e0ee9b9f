#include "elimination/inverse.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "matrix/arithmetic.h"
#include "platform/heap.h"
#include "support/capture.h"

namespace {

using test::capture_stdout;
using test::matrix_of;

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
  ASSERT_NE(inverse, matr.get());
  EXPECT_EQ(test::bits(inverse, c.n * c.n), test::bits(c.inverse.data(), c.n * c.n));
  EXPECT_EQ(test::elements(matr.get(), c.n * c.n), c.rows);
  std::free(inverse);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZeva,
    ::testing::Values(Inverse{2, {1, 2, 3, 4}, {-2, 1, 1.5, -0.5}}, Inverse{2, {0, 1, 1, 0}, {0, 1, 1, 0}},
                      Inverse{2, {1, 0, 0, -1}, {1, 0, -0.0, -1}},
                      Inverse{3, {2, 1, 1, 1, 3, 2, 1, 0, 0}, {-0.0, -0.0, 1, -2, 1, 3, 3, -1, -5}},
                      Inverse{3, {2, 0, 0, 0, 0, 3, 0, 4, 0}, {0.5, 0, 0, 0, 0, 0.25, 0, 1.0 / 3, 0}}));

TEST(MatrixZeva, ShowsTheDesignedDigits) {
  auto matr = matrix_of(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10});
  test::Owned inverse(zeva::matrix_zeva(matr.get(), 3, 3));
  ASSERT_NE(inverse, nullptr);
  std::string shown;
  for (int k = 0; k < 9; ++k) {
    char text[32];
    (void)std::snprintf(text, sizeof text, "%g ", inverse.get()[k]);
    shown += text;
  }
  EXPECT_EQ(shown, "-0.666667 -1.33333 1 -0.666667 3.66667 -2 1 -2 1 ");
  auto four = matrix_of(2, 2, {4, 7, 2, 6});
  test::Owned small(zeva::matrix_zeva(four.get(), 2, 2));
  char text[64];
  (void)std::snprintf(text, sizeof text, "%g %g %g %g", small.get()[0], small.get()[1], small.get()[2],
                      small.get()[3]);
  EXPECT_STREQ(text, "0.6 -0.7 -0.2 0.4");
}

TEST(MatrixZeva, InvertsOneByOneInPlace) {
  auto two = matrix_of(1, 1, {2});
  EXPECT_EQ(zeva::matrix_zeva(two.get(), 1, 1), two.get());
  EXPECT_EQ(two.get()[0], 0.5);
  auto minus_three = matrix_of(1, 1, {-3});
  EXPECT_EQ(zeva::matrix_zeva(minus_three.get(), 1, 1), minus_three.get());
  EXPECT_EQ(minus_three.get()[0], 1 / -3.0);
  for (double zero : {0.0, -0.0, std::numeric_limits<double>::quiet_NaN()}) {
    auto matr = matrix_of(1, 1, {zero});
    double* result = matr.get();
    EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), 1, 1); }), "");
    EXPECT_EQ(result, nullptr);
  }
}

struct Refusal {
  int n, m;
  std::vector<double> rows;
  const char* message;
};

class MatrixZevaRefuses : public ::testing::TestWithParam<Refusal> {};

TEST_P(MatrixZevaRefuses, WithItsMessage) {
  const Refusal& c = GetParam();
  auto matr = matrix_of(std::max(c.n, 1), std::max(c.m, 1), c.rows);
  const int count = std::max(c.n, 1) * std::max(c.m, 1);
  const auto before = test::bits(matr.get(), count);
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), c.n, c.m); }), c.message);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(test::bits(matr.get(), count), before);
}

const char* const singular = "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)";

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixZevaRefuses,
    ::testing::Values(Refusal{0, 0, {}, "\nError in matrix_zeva: incorrect bound"},
                      Refusal{0, 3, {}, "\nError in matrix_zeva: incorrect bound"},
                      Refusal{2, 3, {1, 2, 3, 4, 5, 6}, "\nError in matrix_zeva: matrix is't quadratic"},
                      Refusal{1, 2, {1, 2}, "\nError in matrix_zeva: matrix is't quadratic"},
                      Refusal{13, 13, {1}, "\nError in matrix_zeva: matrix is too big (n>12)"},
                      Refusal{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, singular},
                      Refusal{2, 2, {1, 1, 1, 1}, singular},
                      Refusal{2, 2, {std::numeric_limits<double>::quiet_NaN(), 1, 1, 1}, singular},
                      // Every product underflows: the sum is 0 although the matrix is regular.
                      Refusal{2, 2, {1e-200, 0, 0, 1e-200}, singular}));

TEST(MatrixZeva, ReportsNullWhateverTheCounts) {
  EXPECT_EQ(capture_stdout([] { zeva::matrix_zeva(nullptr, -1, 5); }),
            "\nError in matrix_zeva: pointer matr=0");
}

TEST(MatrixZeva, ReportsDivisionByZeroWhenARowVanishes) {
  // The determinant is 1e300, but the stepped form's factor -1e-30 / 1e300
  // underflows to -0 and wipes out the upper row, right half included.
  auto matr = matrix_of(2, 2, {1e300, 0, 1e-30, 1});
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_zeva(matr.get(), 2, 2); }),
            "Error in matrix_zeva: division by 0");
  EXPECT_EQ(result, nullptr);
}

TEST(MatrixZeva, EndsOnValuesBeyondTheRange) {
  const double inf = std::numeric_limits<double>::infinity();
  const double kinds[] = {inf, -inf, 1e308, 1e-308, 4.9e-324, 1, -2, 0.0, -0.0, 3};
  std::mt19937 random(3);
  std::uniform_int_distribution<int> pick(0, 9);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = 2 + trial % 4;
    std::vector<double> rows(static_cast<std::size_t>(n) * n);
    for (double& x : rows) x = kinds[pick(random)];
    auto matr = matrix_of(n, n, rows);
    double* inverse = nullptr;
    const std::string written = capture_stdout([&] { inverse = zeva::matrix_zeva(matr.get(), n, n); });
    // One outcome each: an inverse, or exactly one of the messages that can
    // follow the gate.
    if (inverse != nullptr)
      EXPECT_EQ(written, "") << trial;
    else
      EXPECT_TRUE(written == singular || written == "Error in matrix_zeva: division by 0") << written;
    std::free(inverse);
  }
}

class MatrixZevaMemory : public ::testing::Test {
 protected:
  void TearDown() override { zeva::heap_fail_none(); }
  // Rows (0 1), (1 0): the stepped form exchanges them, so the inverse makes
  // four allocations: the permutation, the augmented matrix, the stepped
  // form's working row and the result.
  test::Owned matr_ = matrix_of(2, 2, {0, 1, 1, 0});
  std::string run(long long failing) {
    zeva::heap_fail_at(failing);
    double* result = matr_.get();
    std::string written = capture_stdout([&] { result = zeva::matrix_zeva(matr_.get(), 2, 2); });
    EXPECT_EQ(result, nullptr) << failing;
    EXPECT_EQ(test::elements(matr_.get(), 4), (std::vector<double>{0, 1, 1, 0}));
    return written;
  }
};

TEST_F(MatrixZevaMemory, EachAllocationFailsWithTheRightMessage) {
  EXPECT_EQ(run(1), singular);
  EXPECT_EQ(run(2), "\nError in create_matrix: not enough memory.");
  EXPECT_EQ(run(3), "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
  EXPECT_EQ(run(4), "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
}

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

}  // namespace
