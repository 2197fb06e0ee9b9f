/*
 * Checks operations on the rows of a matrix of doubles stored row after row: copying out a block,
 * adding one row to another, scaling a row and swapping two. The tests build a small matrix, call
 * an operation and compare the returned pointer, the elements and, where it refuses, the exact
 * text on standard output. Rows and columns count from 1. A wrong bound or a failed allocation
 * gives null and leaves the matrix as it was; a row operation that succeeds returns the very
 * pointer it was given. FailingHeap is set up after the matrices, so that the request it fails is
 * the one under test.
 */
#include <zeva/matrix/rows.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <vector>

#include "platform/detail/heap.h"
#include "support/capture.h"
#include "support/heap_seam.h"

namespace {

using test::capture_stdout;
using test::elements;
using test::matrix_of;

// The 3 x 4 matrix whose element (i, j) holds 10 i + j.
test::Owned tens() { return matrix_of(3, 4, {11, 12, 13, 14, 21, 22, 23, 24, 31, 32, 33, 34}); }

TEST(GetSubMatrix, CopiesABlockIntoANewMatrix) {
  auto matr = tens();
  double* sub = nullptr;
  EXPECT_EQ(capture_stdout([&] { sub = zeva::get_sub_matrix(matr.get(), 3, 4, 2, 3, 2, 2); }), "");
  ASSERT_NE(sub, nullptr);
  // The block starts at row 2, column 3, so its first element is at offset (2-1)*4 + (3-1) = 6,
  // which holds 23. The copy is packed: its rows are 2 long, not 4.
  EXPECT_EQ(elements(sub, 4), (std::vector<double>{23, 24, 33, 34}));
  // The caller owns the returned block, and free is what releases it.
  std::free(sub);
  test::Owned whole(zeva::get_sub_matrix(matr.get(), 3, 4, 1, 1, 3, 4));
  // Even a block that covers the whole source is a fresh copy. The same pointer here would give
  // one block two owners.
  ASSERT_NE(whole.get(), matr.get());
  EXPECT_EQ(elements(whole.get(), 12), elements(matr.get(), 12));
}

// The source is n x m, (i, j) is the block's top left corner counted from 1, and n2 x m2 is the
// block's size.
struct SubCase {
  int n, m, i, j, n2, m2;
};

class GetSubMatrixBounds : public ::testing::TestWithParam<SubCase> {};

TEST_P(GetSubMatrixBounds, RefusesBlocksOutsideTheSource) {
  const SubCase c = GetParam();
  auto matr = tens();
  // A non-null start value, not dereferenced here, so that the null found below must come from the
  // call.
  double* sub = reinterpret_cast<double*>(1);
  // For {3, 4, 2, 3, 2, 3} the last column would be 3+3-1 = 5, beyond 4; for {3, 4, 3, 1, 2, 1}
  // the last row would be 3+2-1 = 4, beyond 3.
  EXPECT_EQ(capture_stdout([&] { sub = zeva::get_sub_matrix(matr.get(), c.n, c.m, c.i, c.j, c.n2, c.m2); }),
            "\nError in get_sub_matrix: incorrect bound "
            "(n<1||m<1||i>n||j>m||i<1||j<1||i+n2-1>n||j+m2-1>m)");
  EXPECT_EQ(sub, nullptr);
}

// The last rows: sizes below 1, and sums that would wrap in 32 bits.
INSTANTIATE_TEST_SUITE_P(Cases, GetSubMatrixBounds,
                         ::testing::Values(SubCase{3, 4, 2, 3, 2, 3}, SubCase{3, 4, 0, 1, 1, 1},
                                           SubCase{3, 4, 1, 0, 1, 1}, SubCase{3, 4, 4, 1, 1, 1},
                                           SubCase{3, 4, 1, 5, 1, 1}, SubCase{0, 4, 1, 1, 1, 1},
                                           SubCase{3, 0, 1, 1, 1, 1}, SubCase{3, 4, 3, 1, 2, 1},
                                           SubCase{3, 4, 2, 2, INT_MAX, 1}, SubCase{3, 4, 2, 2, 1, INT_MAX},
                                           SubCase{3, 4, 1, 1, 0, 2}, SubCase{3, 4, 1, 1, 2, -1},
                                           SubCase{3, 4, 1, 1, -2, -2}));

// The sizes are wrong too, yet the text names only the pointer: null is checked before the bounds.
TEST(GetSubMatrix, ReportsNullFirst) {
  EXPECT_EQ(capture_stdout([] { zeva::get_sub_matrix(nullptr, 0, 0, 0, 0, 0, 0); }),
            "\nError in get_sub_matrix: pointer matr=0");
}

TEST(GetSubMatrix, ReportsMemoryInWholeKilobytes) {
  // 1024 * 1024 doubles of 8 bytes are 8388608 bytes, or 8192 kb. The row of 100 takes 800 bytes,
  // which whole division by 1024 turns into 0 kb.
  auto big = matrix_of(1024, 1024, {});
  auto row = matrix_of(1, 100, {});
  double* sub = reinterpret_cast<double*>(1);
  const test::FailingHeap failing(1);
  EXPECT_EQ(capture_stdout([&] { sub = zeva::get_sub_matrix(big.get(), 1024, 1024, 1, 1, 1024, 1024); }),
            "Error in get_sub_matrix: not enough memory for sub matrix (8192 kb).");
  EXPECT_EQ(sub, nullptr);
  const test::FailingHeap failing_again(1);
  EXPECT_EQ(capture_stdout([&] { sub = zeva::get_sub_matrix(row.get(), 1, 100, 1, 1, 1, 100); }),
            "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
}

TEST(MatrixSumString, AddsTheSecondRowIntoTheFirst) {
  auto matr = matrix_of(2, 2, {1, 2, 3, 4});
  // The row named first receives the sum and the other keeps its values: row 2 becomes 3+1, 4+2.
  EXPECT_EQ(zeva::matrix_sum_string(matr.get(), 2, 2, 2, 1), matr.get());
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{1, 2, 4, 6}));
  // Naming one row twice is allowed and doubles it: 1, 2 becomes 2, 4.
  EXPECT_EQ(zeva::matrix_sum_string(matr.get(), 2, 2, 1, 1), matr.get());
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{2, 4, 4, 6}));
}

TEST(MatrixStringXNumber, ScalesOneRow) {
  auto matr = matrix_of(2, 2, {2, 4, 3, 4});
  EXPECT_EQ(zeva::matrix_string_x_number(matr.get(), 2, 2, 1, -0.5), matr.get());
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{-1, -2, 3, 4}));
}

TEST(MatrixSwap, ExchangesTwoRowsThroughATemporaryRow) {
  auto matr = matrix_of(3, 2, {1, 2, 3, 4, 5, 6});
  // The count is a running total, so the test compares it with a reading taken beforehand.
  const long long before = zeva::detail::heap_requests();
  EXPECT_EQ(zeva::matrix_swap(matr.get(), 3, 2, 1, 3), matr.get());
  EXPECT_EQ(elements(matr.get(), 6), (std::vector<double>{5, 6, 3, 4, 1, 2}));
  EXPECT_EQ(zeva::matrix_swap(matr.get(), 3, 2, 2, 2), matr.get());
  EXPECT_EQ(elements(matr.get(), 6), (std::vector<double>{5, 6, 3, 4, 1, 2}));
  // One request for each swap: exchanging row 2 with itself still takes a temporary copy.
  EXPECT_EQ(zeva::detail::heap_requests(), before + 2);
}

// The copy is made before either row is written, so a failure there leaves both rows whole. The
// swap returns null and adds no message to the one the copy printed.
TEST(MatrixSwap, WithoutMemoryLeavesTheRowsAndSaysOnlyWhatTheCopyFailed) {
  auto matr = matrix_of(2, 100, {1, 2});
  const test::FailingHeap failing(1);
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_swap(matr.get(), 2, 100, 1, 2); }),
            "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(matr.get()[0], 1);
  // Offset 100 is the first element of row 2, which the short initial list left at 0.
  EXPECT_EQ(matr.get()[100], 0);
}

// An n x m matrix and two row numbers counted from 1.
struct RowCase {
  int n, m, string1, string2;
};

class RowOperationBounds : public ::testing::TestWithParam<RowCase> {};

TEST_P(RowOperationBounds, RefuseAndLeaveTheMatrix) {
  const RowCase c = GetParam();
  auto matr = matrix_of(2, 2, {1, 2, 3, 4});
  double* result = matr.get();
  EXPECT_EQ(
      capture_stdout([&] { result = zeva::matrix_sum_string(matr.get(), c.n, c.m, c.string1, c.string2); }),
      "\nError in matrix_sum_string: incorrect bound");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_swap(matr.get(), c.n, c.m, c.string1, c.string2); }),
            "\nError in matrix_swap: incorrect bound");
  EXPECT_EQ(result, nullptr);
  // Scaling takes a single row, so cases whose only fault is string2, such as {2, 2, 1, 3}, are
  // valid for it and would change the matrix checked at the end.
  if (c.string1 < 1 || c.string1 > c.n || c.n < 1 || c.m < 1) {
    EXPECT_EQ(
        capture_stdout([&] { result = zeva::matrix_string_x_number(matr.get(), c.n, c.m, c.string1, 2); }),
        "\nError in matrix_string_x_number: incorrect bound");
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{1, 2, 3, 4}));
}

// Row numbers just below and just above the range, in either position, then bad sizes. In {2, 0,
// 1, 1} both rows exist and the column count alone is wrong.
INSTANTIATE_TEST_SUITE_P(Cases, RowOperationBounds,
                         ::testing::Values(RowCase{2, 2, 0, 1}, RowCase{2, 2, 3, 1}, RowCase{2, 2, 1, 0},
                                           RowCase{2, 2, 1, 3}, RowCase{0, 2, 1, 1}, RowCase{2, 0, 1, 1},
                                           RowCase{-1, -1, 1, 1}));

// The sizes and row numbers are 0 as well, so these texts show that the pointer is looked at
// first. The messages begin with a line end and have none after them, hence the joined string.
TEST(RowOperations, ReportNullPointers) {
  EXPECT_EQ(capture_stdout([] {
              zeva::matrix_sum_string(nullptr, 0, 0, 0, 0);
              zeva::matrix_string_x_number(nullptr, 0, 0, 0, 1);
              zeva::matrix_swap(nullptr, 0, 0, 0, 0);
            }),
            "\nError in matrix_sum_string: pointer matr=0\nError in matrix_string_x_number: pointer "
            "matr=0\nError in matrix_swap: pointer matr=0");
}

}  // namespace
