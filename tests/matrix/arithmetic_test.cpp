/*
 * Checks scaling, product, sum and transposition of matrices stored row by row. Scaling, sum and
 * transposition write into their first argument and return it, while the product is a new block
 * that the caller owns. Refused calls are run under a capture of standard output, so that the
 * message and the null result are checked together, as is the order in which faults are looked
 * for. Random products are compared with a literal sum, which fixes the order of additions as part
 * of the contract.
 */
#include <zeva/matrix/arithmetic.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <limits>
#include <random>
#include <vector>

#include "platform/detail/heap.h"
#include "support/capture.h"
#include "support/heap_seam.h"
#include "support/literal.h"

namespace {

using test::capture_stdout;
using test::elements;
using test::matrix_of;

TEST(MatrixXNumber, ScalesEveryElementInPlace) {
  auto matr = matrix_of(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(zeva::matrix_x_number(matr.get(), 2, 2, 2.5), matr.get());
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{2.5, 5, 7.5, 10}));
  EXPECT_EQ(zeva::matrix_x_number(matr.get(), 2, 2, 0), matr.get());
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{0, 0, 0, 0}));
}

// A count below 1 is no error here: the call prints nothing, changes nothing and returns the
// matrix. Null is the one input in this test that gives a message and a null result.
TEST(MatrixXNumber, IgnoresCountsBelowOneAndReportsNull) {
  auto matr = matrix_of(1, 1, {3});
  double* result = nullptr;
  EXPECT_EQ(capture_stdout([&] {
              result = zeva::matrix_x_number(matr.get(), 0, 1, 2);
              zeva::matrix_x_number(matr.get(), 1, -1, 2);
            }),
            "");
  EXPECT_EQ(result, matr.get());
  EXPECT_EQ(matr.get()[0], 3);
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_x_number(nullptr, 1, 1, 2); }),
            "\nError in matrix_x_number: pointer matr=0");
  EXPECT_EQ(result, nullptr);
}

// The first element is 1*7 + 2*9 + 3*11 = 58. Both operands are read again afterwards because the
// product must leave them as they were.
TEST(MatrixXMatrix, FormsTheProductAsANewMatrix) {
  auto a = matrix_of(2, 3, {1, 2, 3, 4, 5, 6});
  auto b = matrix_of(3, 2, {7, 8, 9, 10, 11, 12});
  test::Owned product(zeva::matrix_x_matrix(a.get(), 2, 3, b.get(), 3, 2));
  ASSERT_NE(product, nullptr);
  EXPECT_EQ(elements(product.get(), 4), (std::vector<double>{58, 64, 139, 154}));
  EXPECT_EQ(elements(a.get(), 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(elements(b.get(), 6), (std::vector<double>{7, 8, 9, 10, 11, 12}));

  // The same two vectors in either order give a 1x1 and a 3x3 result, so the result's size has to
  // come from strok1 and stolbcov2.
  auto row = matrix_of(1, 3, {1, 2, 3});
  auto column = matrix_of(3, 1, {4, 5, 6});
  test::Owned dot(zeva::matrix_x_matrix(row.get(), 1, 3, column.get(), 3, 1));
  EXPECT_EQ(elements(dot.get(), 1), (std::vector<double>{32}));
  test::Owned outer(zeva::matrix_x_matrix(column.get(), 3, 1, row.get(), 1, 3));
  EXPECT_EQ(elements(outer.get(), 9), (std::vector<double>{4, 8, 12, 5, 10, 15, 6, 12, 18}));
}

// Rounding makes the order visible: doubles near 1e16 lie 2 apart, so the 1 is lost when added to
// 1e16, whereas (1e16 - 1e16) + 1 would give 1. A faster loop may not regroup the terms of an
// element.
TEST(MatrixXMatrix, SumsEachElementInOrderFromZero) {
  // (1e16 + 1) - 1e16 is 0 in doubles when summed left to right from 0.
  auto row = matrix_of(1, 3, {1e16, 1, -1e16});
  auto ones = matrix_of(3, 1, {1, 1, 1});
  test::Owned sum(zeva::matrix_x_matrix(row.get(), 1, 3, ones.get(), 3, 1));
  EXPECT_EQ(sum.get()[0], 0);
  // -0 * 1 summed from +0 gives +0.
  auto negative_zero = matrix_of(1, 1, {-0.0});
  test::Owned zero(zeva::matrix_x_matrix(negative_zero.get(), 1, 1, ones.get(), 1, 1));
  // An ordinary comparison takes -0 and +0 as equal, so the bits are compared; a sum started from
  // the first term instead of +0 would leave the sign bit set.
  EXPECT_EQ(test::bits(zero.get()[0]), 0u);
}

TEST(MatrixXMatrix, GivesTheLiteralSumsBits) {
  std::mt19937 random(8);
  std::uniform_real_distribution<double> real(-1, 1);
  std::uniform_int_distribution<int> size(1, 300);
  const double special[] = {-0.0, 1e308, std::numeric_limits<double>::infinity(), 1e-310};
  for (int trial = 0; trial < 12; ++trial) {
    const int strok1 = size(random);
    const int stolbcov1 = size(random);
    // The random sizes end at 300, so the wide case is forced in the first trial and not left to
    // chance.
    const int stolbcov2 = trial == 0 ? 600 : size(random);  // more than one slice of columns
    std::vector<double> a(static_cast<std::size_t>(strok1) * stolbcov1);
    std::vector<double> b(static_cast<std::size_t>(stolbcov1) * stolbcov2);
    // About one element in fifty is special. With the second matrix scaled by 1e3, a 1e308 in the
    // first can overflow to infinity, and infinities of opposite sign can meet in one sum.
    for (double& x : a) x = random() % 50 == 0 ? special[random() % 4] : real(random);
    for (double& x : b) x = random() % 50 == 0 ? special[random() % 4] : real(random) * 1e3;
    test::Owned fast(zeva::matrix_x_matrix(a.data(), strok1, stolbcov1, b.data(), stolbcov1, stolbcov2));
    test::Owned reference(test::literal_product(a.data(), strok1, stolbcov1, b.data(), stolbcov2));
    const int count = strok1 * stolbcov2;
    EXPECT_EQ(test::value_bits(fast.get(), count), test::value_bits(reference.get(), count)) << trial;
  }
}

// The first pointer is tested before the second, and both before the counts: two nulls name matr1
// alone. Counts that match but are below 1, such as 2x0 by 0x2, get the same bound message as
// counts that differ.
TEST(MatrixXMatrix, RefusesInTheOrderOfItsTests) {
  auto a = matrix_of(2, 3, {});
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_x_matrix(nullptr, 2, 3, nullptr, 2, 3); }),
            "\nError in matrix_x_matrix: pointer matr1=0");
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_x_matrix(a.get(), 2, 3, nullptr, 2, 3); }),
            "\nError in matrix_x_matrix: pointer matr2=0");
  const long long before = zeva::detail::heap_requests();
  // A non-null marker that is not dereferenced; it proves that the call itself returned the null.
  double* result = reinterpret_cast<double*>(1);
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_x_matrix(a.get(), 2, 3, a.get(), 2, 3); }),
            "\nError in matrix_x_matrix: incorrect bound (stolbcov1!=strok2)");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_x_matrix(a.get(), 2, 0, a.get(), 0, 2); }),
            "\nError in matrix_x_matrix: incorrect bound (stolbcov1!=strok2)");
  // Only the second matrix's column count below 1: still the bound message,
  // not the memory one.
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_x_matrix(a.get(), 2, 2, a.get(), 2, 0); }),
            "\nError in matrix_x_matrix: incorrect bound (stolbcov1!=strok2)");
  // The refusals come before the result's block is asked for, so the counter has not moved.
  EXPECT_EQ(zeva::detail::heap_requests(), before);
}

TEST(MatrixXMatrix, ReportsMemoryWithItsOwnMessage) {
  auto a = matrix_of(1, 1, {2});
  // The first request made while this guard lives is the one for the product.
  const test::FailingHeap failing(1);
  double* result = reinterpret_cast<double*>(1);
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_x_matrix(a.get(), 1, 1, a.get(), 1, 1); }),
            "Error in matrix_x_matrix: not enough memory.");
  EXPECT_EQ(result, nullptr);
  // strok1 * stolbcov2 * 8 bytes cannot be expressed: refused before any element is touched.
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_x_matrix(a.get(), INT_MAX, 1, a.get(), 1, INT_MAX); }),
            "Error in matrix_x_matrix: not enough memory.");
  EXPECT_EQ(result, nullptr);
}

TEST(MatrixSum, AddsTheSecondIntoTheFirst) {
  auto a = matrix_of(2, 2, {1, 2, 3, 4});
  auto b = matrix_of(2, 2, {10, 20, 30, 40});
  EXPECT_EQ(zeva::matrix_sum(a.get(), 2, 2, b.get(), 2, 2), a.get());
  EXPECT_EQ(elements(a.get(), 4), (std::vector<double>{11, 22, 33, 44}));
  EXPECT_EQ(elements(b.get(), 4), (std::vector<double>{10, 20, 30, 40}));
  // Both operands may be the same matrix: the elements double, so 10 becomes 20.
  EXPECT_EQ(zeva::matrix_sum(b.get(), 2, 2, b.get(), 2, 2), b.get());
  EXPECT_EQ(elements(b.get(), 4), (std::vector<double>{20, 40, 60, 80}));
}

// Both matrices hold six elements, so comparing totals would not tell 2x3 from 3x2; rows and
// columns are compared separately. Equal shapes with a count of 0 are refused with the same
// message, and the first matrix keeps its values.
TEST(MatrixSum, RefusesNullsAndShapesThatDiffer) {
  auto a = matrix_of(2, 3, {1, 2, 3, 4, 5, 6});
  auto b = matrix_of(3, 2, {1, 1, 1, 1, 1, 1});
  double* result = a.get();
  const char* bound = "\nError in matrix_sum: incorrect bound (strok1!=strok2||stolbcov1!=stolbcov2)";
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_sum(a.get(), 2, 3, b.get(), 3, 2); }), bound);
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_sum(a.get(), 0, 3, b.get(), 0, 3); }), bound);
  EXPECT_EQ(elements(a.get(), 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_sum(nullptr, 2, 3, nullptr, 2, 3); }),
            "\nError in matrix_sum: pointer matr1=0");
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_sum(a.get(), 2, 3, nullptr, 2, 3); }),
            "\nError in matrix_sum: pointer matr2=0");
}

// Transposing twice must restore the matrix, which fails if a pair of mirrored elements is swapped
// twice or missed in one pass.
TEST(MatrixTransp, TransposesASquareMatrixInPlace) {
  auto matr = matrix_of(3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9});
  int n = 3;
  int m = 3;
  EXPECT_EQ(zeva::matrix_transp(matr.get(), &n, &m), matr.get());
  EXPECT_EQ(elements(matr.get(), 9), (std::vector<double>{1, 4, 7, 2, 5, 8, 3, 6, 9}));
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 3);
  zeva::matrix_transp(matr.get(), &n, &m);
  EXPECT_EQ(elements(matr.get(), 9), (std::vector<double>{1, 2, 3, 4, 5, 6, 7, 8, 9}));
  auto single = matrix_of(1, 1, {5});
  int one = 1;
  // Both count pointers may refer to the same variable.
  EXPECT_EQ(zeva::matrix_transp(single.get(), &one, &one), single.get());
  EXPECT_EQ(single.get()[0], 5);
}

// The tests run in the order pointer, bounds, square shape. A null matrix with zero counts gives
// the pointer message, and 0x3 gives the bound message although it is not square either. A 2x3
// matrix passes those two tests and gets null without a word, with the elements and counts
// untouched.
TEST(MatrixTransp, RefusesNullBoundsAndSilentlyANonSquareMatrix) {
  auto matr = matrix_of(2, 3, {1, 2, 3, 4, 5, 6});
  int n = 2;
  int m = 3;
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_transp(matr.get(), &n, &m); }), "");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(elements(matr.get(), 6), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(n, 2);
  EXPECT_EQ(m, 3);
  int zero = 0;
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_transp(matr.get(), &zero, &m); }),
            "\nError in matrix_transp: incorrect bound");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(capture_stdout([&] { zeva::matrix_transp(nullptr, &zero, &zero); }),
            "\nError in matrix_transp: pointer matr=0");
}

}  // namespace
