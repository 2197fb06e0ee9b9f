/*
 * Checks the creation of matrices and the access to single elements through row and column numbers
 * that start at 1. Creation either gives a zeroed block, to be released with std::free, or prints
 * one message and gives null, whatever the cause. The accessors test both numbers before touching
 * the block and report a refusal through their message and return value.
 */
#include <zeva/matrix/matrix.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <tuple>

#include "platform/detail/heap.h"
#include "support/capture.h"

namespace {

TEST(CreateMatrix, GivesAZeroFilledBlockSilently) {
  double* matr = nullptr;
  EXPECT_EQ(test::capture_stdout([&] { matr = zeva::create_matrix(2, 3); }), "");
  ASSERT_NE(matr, nullptr);
  // The bits are compared because -0.0 would pass an ordinary comparison with 0.
  for (int i = 1; i <= 2; ++i)
    for (int j = 1; j <= 3; ++j) EXPECT_EQ(test::bits(zeva::get_matr(matr, 2, 3, i, j)), 0u);
  std::free(matr);
}

// The sizes fail in two ways where size_t has 64 bits: INT_MAX squared times 8 bytes is beyond
// size_t, while 2^30 * 2^30 * 8 = 2^63 still fits in it but is more than an object can hold.
class CreateMatrixRefuses : public ::testing::TestWithParam<std::tuple<int, int>> {};

TEST_P(CreateMatrixRefuses, WithTheMemoryMessage) {
  const int n = std::get<0>(GetParam());
  const int m = std::get<1>(GetParam());
  double* matr = reinterpret_cast<double*>(1);
  EXPECT_EQ(test::capture_stdout([&] { matr = zeva::create_matrix(n, m); }),
            "\nError in create_matrix: not enough memory.");
  EXPECT_EQ(matr, nullptr);
}

// Zero counts, negative counts (whose product would be positive) and sizes
// that no allocation can express.
INSTANTIATE_TEST_SUITE_P(Counts, CreateMatrixRefuses,
                         ::testing::Values(std::tuple{0, 5}, std::tuple{5, 0}, std::tuple{-2, -3},
                                           std::tuple{-1, 4}, std::tuple{INT_MAX, INT_MAX},
                                           std::tuple{1 << 30, 1 << 30}));

TEST(CreateMatrix, ReportsAnExhaustedHeap) {
  // The counts are valid here, so the message must come from the failed request itself.
  const test::FailingHeap failing(1);
  double* matr = reinterpret_cast<double*>(1);
  EXPECT_EQ(test::capture_stdout([&] { matr = zeva::create_matrix(2, 2); }),
            "\nError in create_matrix: not enough memory.");
  EXPECT_EQ(matr, nullptr);
}

// Element (i, j) lies at (i - 1) * m + (j - 1): with m = 3, (2, 1) is position 3 and (1, 2) is
// position 1. A successful set_matr returns 1.
TEST(Accessors, AddressElementsRowMajorFromOne) {
  auto matr = test::matrix_of(2, 3, {0, 1, 2, 3, 4, 5});
  EXPECT_EQ(zeva::get_matr(matr.get(), 2, 3, 2, 1), 3);
  EXPECT_EQ(zeva::get_matr(matr.get(), 2, 3, 2, 3), 5);
  EXPECT_EQ(zeva::set_matr(matr.get(), 2, 3, 1, 2, -7.5), 1);
  EXPECT_EQ(matr.get()[1], -7.5);
  auto single = test::matrix_of(1, 1, {9});
  EXPECT_EQ(zeva::get_matr(single.get(), 1, 1, 1, 1), 9);
}

class AccessorBounds : public ::testing::TestWithParam<std::tuple<int, int>> {};

// A refused read gives +0.0, which a stored zero could also give, so the message alone tells them
// apart; a refused write gives 0 and leaves the block unchanged. INT_MIN has to be refused before
// 1 is subtracted from it, since that would overflow.
TEST_P(AccessorBounds, RefuseIndicesOutsideTheRowsAndColumns) {
  const int i = std::get<0>(GetParam());
  const int j = std::get<1>(GetParam());
  auto matr = test::matrix_of(2, 3, {0, 1, 2, 3, 4, 5});
  double value = -1;
  EXPECT_EQ(test::capture_stdout([&] { value = zeva::get_matr(matr.get(), 2, 3, i, j); }),
            "\n!Error in get_matr: incorrect bound");
  EXPECT_EQ(test::bits(value), 0u);
  int stored = -1;
  EXPECT_EQ(test::capture_stdout([&] { stored = zeva::set_matr(matr.get(), 2, 3, i, j, 99); }),
            "\n!Error in set_matr: incorrect bound");
  EXPECT_EQ(stored, 0);
  EXPECT_EQ(test::elements(matr.get(), 6), (std::vector<double>{0, 1, 2, 3, 4, 5}));
}

// (1, 4) would be position 3, inside the block: the test is on row and column.
INSTANTIATE_TEST_SUITE_P(Indices, AccessorBounds,
                         ::testing::Values(std::tuple{0, 1}, std::tuple{3, 1}, std::tuple{1, 0},
                                           std::tuple{1, 4}, std::tuple{-1, -1},
                                           std::tuple{INT_MIN, INT_MAX}));

// Repeated refusals are not merged or silenced: three calls print three messages.
TEST(Accessors, ReportEachRefusedAccess) {
  auto matr = test::matrix_of(1, 1, {1});
  EXPECT_EQ(test::capture_stdout([&] {
              for (int k = 0; k < 3; ++k) zeva::get_matr(matr.get(), 1, 1, 2, 2);
            }),
            "\n!Error in get_matr: incorrect bound\n!Error in get_matr: incorrect bound"
            "\n!Error in get_matr: incorrect bound");
}

}  // namespace
