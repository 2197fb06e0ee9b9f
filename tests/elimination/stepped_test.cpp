/*
 * Checks the ordering of rows, the test for stepped form, the elimination and the row count that
 * follows from it, first on small matrices with written-out answers, then on random ones against a
 * literal reference algorithm. The operations build on one another: the count leaves the matrix
 * eliminated, the elimination reorders rows, and the order rests on the column where a row first
 * differs from zero. They work in place, so a comparison of two algorithms needs two matrices made
 * from the same values. Failed allocations come from a guard object that must be alive during the
 * call under test.
 */
#include <zeva/elimination/stepped.h>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "elimination/detail/stepped.h"
#include "elimination/detail/zero.h"
#include "platform/detail/heap.h"
#include "platform/detail/team.h"
#include "support/capture.h"
#include "support/heap_seam.h"
#include "support/literal.h"

namespace {

using test::capture_stdout;
using test::elements;
using test::matrix_of;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// There is no tolerance: 4.9e-324, the smallest positive double, still counts as non-zero. NaN
// counts as zero, so a search for a row's first non-zero element passes over it.
TEST(IsZero, CountsBothZerosAndNaN) {
  EXPECT_TRUE(zeva::detail::is_zero(0.0));
  EXPECT_TRUE(zeva::detail::is_zero(-0.0));
  EXPECT_TRUE(zeva::detail::is_zero(kNan));
  EXPECT_FALSE(zeva::detail::is_zero(4.9e-324));
  EXPECT_FALSE(zeva::detail::is_zero(-kInf));
}

// A row of zeros gives n + 1, a number taken from the rows and not from the columns. In the 2x4
// matrix the zero row gives 3 while the row whose 7 stands in column 4 gives 4, so a zero row can
// rank before a row that starts late. The ordering cases below depend on this.
TEST(GetNz, GivesTheFirstNonZeroColumnOrRowsPlusOne) {
  auto square = matrix_of(3, 3, {0, 0, 5, 0, 0, 0, 1, 1, 1});
  EXPECT_EQ(zeva::get_nz(square.get(), 3, 3, 1), 3);
  EXPECT_EQ(zeva::get_nz(square.get(), 3, 3, 2), 4);
  EXPECT_EQ(zeva::get_nz(square.get(), 3, 3, 3), 1);
  auto wide = matrix_of(2, 4, {0, 0, 0, 0, 0, 0, 0, 7});
  EXPECT_EQ(zeva::get_nz(wide.get(), 2, 4, 1), 3);
  EXPECT_EQ(zeva::get_nz(wide.get(), 2, 4, 2), 4);
  auto signed_zero = matrix_of(1, 3, {-0.0, kNan, 2});
  EXPECT_EQ(zeva::get_nz(signed_zero.get(), 1, 3, 1), 3);
}

// Rows count from 1, so 0 and n + 1 = 3 are the nearest values outside. The null call also passes
// a row and counts of 0, yet prints the pointer message alone: the pointer is tested before the
// bounds.
TEST(GetNz, RefusesRowsOutsideAndNull) {
  auto matr = matrix_of(2, 2, {1, 2, 3, 4});
  int result = 0;
  for (int row : {0, 3}) {
    EXPECT_EQ(capture_stdout([&] { result = zeva::get_nz(matr.get(), 2, 2, row); }),
              "\nError in get_nz: incorrect bound");
    EXPECT_EQ(result, -1);
  }
  EXPECT_EQ(capture_stdout([&] { result = zeva::get_nz(nullptr, 0, 0, 0); }),
            "\nError in get_nz: pointer matr=0");
  EXPECT_EQ(result, -1);
}

// A matrix before and after a call, each stored row by row as n * m elements.
struct Rows {
  int n, m;
  std::vector<double> before, after;
};

class MatrixSort : public ::testing::TestWithParam<Rows> {};

// Rows with equal keys keep their order. In the 3x2 case the keys 2, 2, 1 become 1, 2, 2 with {0,
// 2} still ahead of {0, 3}; swapping the first and last rows alone would reverse those two. In the
// last case n + 1 is 4, so the zero row ties with the row starting in column 4 and stays ahead of
// it.
TEST_P(MatrixSort, OrdersRowsByFirstNonZeroColumnKeepingTies) {
  const Rows& c = GetParam();
  auto matr = matrix_of(c.n, c.m, c.before);
  EXPECT_EQ(zeva::matrix_sort(matr.get(), c.n, c.m), matr.get());
  EXPECT_EQ(elements(matr.get(), c.n * c.m), c.after);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixSort,
    ::testing::Values(Rows{3, 3, {0, 0, 1, 0, 1, 0, 1, 0, 0}, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
                      Rows{3, 2, {0, 2, 0, 3, 1, 0}, {1, 0, 0, 2, 0, 3}},
                      Rows{2, 4, {0, 0, 0, 7, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 7}},
                      Rows{
                          3, 4, {0, 0, 0, 0, 0, 0, 0, 7, 0, 1, 0, 0}, {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 7}}));

TEST(MatrixSort, OneRowNeedsNoLookAtAll) {
  auto matr = matrix_of(1, 2, {0, 1});
  // Read after matrix_of has built the matrix, so that a change in the counter could come just
  // from the sort.
  const long long before = zeva::detail::heap_requests();
  EXPECT_EQ(zeva::matrix_sort(matr.get(), 1, 2), matr.get());
  EXPECT_EQ(zeva::detail::heap_requests(), before);
}

// Exchanging rows needs a buffer, and its failed request speaks through get_sub_matrix's own
// message. The unchanged elements at the end show that the failure comes before a row is
// overwritten.
TEST(MatrixSort, GivesUpWithNullWhenAnExchangeFindsNoMemory) {
  auto matr = matrix_of(2, 2, {0, 1, 1, 0});
  const test::FailingHeap failing(1, true);
  double* result = matr.get();
  EXPECT_EQ(capture_stdout([&] { result = zeva::matrix_sort(matr.get(), 2, 2); }),
            "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{0, 1, 1, 0}));
}

// A matrix and the integer expected for it: a yes or no as 1 or 0 for is_matrix_stup, a count of
// rows for matrix_rang.
struct StupAnswer {
  int n, m;
  std::vector<double> rows;
  int answer;
};

class IsMatrixStup : public ::testing::TestWithParam<StupAnswer> {};

// Two rows that start in the same column n or earlier give 0, as {0, 1, 0} and {0, 1, 5} do. Zero
// rows may repeat, and so may starts beyond column n: the 2x4 case has two rows starting in column
// 4 and still gives 1.
TEST_P(IsMatrixStup, AnswersAfterOrdering) {
  const StupAnswer& c = GetParam();
  auto matr = matrix_of(c.n, c.m, c.rows);
  EXPECT_EQ(zeva::is_matrix_stup(matr.get(), c.n, c.m), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, IsMatrixStup,
                         ::testing::Values(StupAnswer{2, 2, {0, 1, 1, 0}, 1},
                                           StupAnswer{2, 2, {1, 2, 3, 4}, 0},
                                           StupAnswer{3, 2, {1, 2, 0, 0, 0, 0}, 1},
                                           StupAnswer{2, 2, {0, 0, 1, 2}, 1}, StupAnswer{1, 1, {0}, 1},
                                           StupAnswer{2, 4, {0, 0, 0, 1, 0, 0, 0, 2}, 1},
                                           StupAnswer{2, 3, {0, 1, 0, 0, 1, 5}, 0}));

// Asking the question changes the matrix: the rows stay in the sorted order afterwards.
TEST(IsMatrixStup, LeavesTheRowsOrdered) {
  auto matr = matrix_of(2, 2, {0, 0, 1, 2});
  zeva::is_matrix_stup(matr.get(), 2, 2);
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{1, 2, 0, 0}));
}

// Failure is -1, apart from both answers; a caller that takes the result as a plain truth value
// would read it as yes.
TEST(IsMatrixStup, FailsWhenTheOrderingFails) {
  auto matr = matrix_of(2, 2, {0, 1, 1, 0});
  const test::FailingHeap failing(1, true);
  int result = 0;
  capture_stdout([&] { result = zeva::is_matrix_stup(matr.get(), 2, 2); });
  EXPECT_EQ(result, -1);
}

class MatrixStup : public ::testing::TestWithParam<Rows> {};

// The upper row is scaled by minus the quotient of the leading elements, then added to the lower:
// for {1, 2} and {3, 4} the factor is -3, giving {-3, -6} and {0, -2}. In the 3x3 case the first
// step leaves {0, -3, -6}, which moves below {7, 8, 9} before the next step. The last pair is then
// {0, -6, -12} over {0, -3, -6} with factor -0.5, hence the row {-0.0, 3, 6}. Comparing bits keeps
// the sign of that zero in the test.
TEST_P(MatrixStup, EliminatesPairsMultiplyingTheUpperRow) {
  const Rows& c = GetParam();
  auto matr = matrix_of(c.n, c.m, c.before);
  EXPECT_EQ(zeva::matrix_stup(matr.get(), c.n, c.m), matr.get());
  EXPECT_EQ(test::bits(matr.get(), c.n * c.m), test::bits(c.after.data(), c.n * c.m));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixStup,
    ::testing::Values(Rows{2, 2, {1, 2, 3, 4}, {-3, -6, 0, -2}}, Rows{2, 2, {2, 4, 1, 3}, {-1, -2, 0, 1}},
                      Rows{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {-7, -14, -21, -0.0, 3, 6, 0, 0, 0}},
                      Rows{2, 2, {0, 0, 0, 0}, {0, 0, 0, 0}}, Rows{2, 2, {1, 2, 0, 3}, {1, 2, 0, 3}}));

TEST(MatrixStup, EndsOnNaNAndInfinities) {
  // Every kind of element that leaves the range: each run must end.
  const double kinds[] = {kNan, kInf, -kInf, 1e308, -1e-308, 4.9e-324, 0.0, -0.0, 1, -3};
  std::mt19937 random(7);
  // The range is the index range of kinds and has to follow its length.
  std::uniform_int_distribution<int> pick(0, 9);
  for (int trial = 0; trial < 300; ++trial) {
    const int n = 2 + trial % 5;
    std::vector<double> rows(static_cast<std::size_t>(n) * n);
    for (double& x : rows) x = kinds[pick(random)];
    auto matr = matrix_of(n, n, rows);
    // A run that does not end shows up as a hang, not as a failed expectation; the check on the
    // text catches an unexpected error message.
    const std::string written = capture_stdout([&] { zeva::matrix_stup(matr.get(), n, n); });
    EXPECT_EQ(written, "") << trial;
  }
}

TEST(MatrixStup, ReturnsNullWhenAnExchangeFindsNoMemory) {
  auto matr = matrix_of(2, 2, {0, 1, 1, 0});
  const test::FailingHeap failing(1, true);
  // Starts as the matrix's own pointer, the value a successful call returns, so the null below
  // must come from the call.
  double* result = matr.get();
  capture_stdout([&] { result = zeva::matrix_stup(matr.get(), 2, 2); });
  EXPECT_EQ(result, nullptr);
}

class MatrixRang : public ::testing::TestWithParam<StupAnswer> {};

// Counting stops at a row whose first non-zero column is greater than n. So {5, 0} as a single row
// counts 1 but {0, 5} counts 0, since column 2 is beyond n = 1; likewise the second row of the 2x3
// case starts in column 3 and is left out.
TEST_P(MatrixRang, CountsRowsBeforeTheFirstBeyondColumnN) {
  const StupAnswer& c = GetParam();
  auto matr = matrix_of(c.n, c.m, c.rows);
  EXPECT_EQ(zeva::matrix_rang(matr.get(), c.n, c.m), c.answer);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixRang,
                         ::testing::Values(StupAnswer{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 9}, 2},
                                           StupAnswer{3, 3, {1, 2, 3, 4, 5, 6, 7, 8, 10}, 3},
                                           StupAnswer{3, 2, {1, 2, 3, 4, 5, 6}, 2},
                                           StupAnswer{2, 2, {0, 0, 0, 0}, 0}, StupAnswer{1, 2, {5, 0}, 1},
                                           StupAnswer{1, 2, {0, 5}, 0},
                                           StupAnswer{2, 3, {1, 0, 0, 0, 0, 1}, 1}));

// The factor is -2, so the upper row becomes {-2, -4} and cancels the lower one. A caller that
// still needs the original values has to copy them first.
TEST(MatrixRang, LeavesTheMatrixReduced) {
  auto matr = matrix_of(2, 2, {1, 2, 2, 4});
  EXPECT_EQ(zeva::matrix_rang(matr.get(), 2, 2), 1);
  EXPECT_EQ(elements(matr.get(), 4), (std::vector<double>{-2, -4, 0, 0}));
}

// The order of the calls is the order of the expected text. Null or -1 tells the caller of a
// refusal, depending on the return type, and the message names the function that was called.
TEST(SteppedForm, ReportsNullAndBoundsInItsOwnWords) {
  auto matr = matrix_of(1, 1, {1});
  std::vector<double*> pointers;
  std::vector<int> answers;
  EXPECT_EQ(capture_stdout([&] {
              pointers.push_back(zeva::matrix_sort(nullptr, 1, 1));
              pointers.push_back(zeva::matrix_sort(matr.get(), 0, 1));
              answers.push_back(zeva::is_matrix_stup(nullptr, 1, 1));
              answers.push_back(zeva::is_matrix_stup(matr.get(), 1, 0));
              pointers.push_back(zeva::matrix_stup(nullptr, 1, 1));
              pointers.push_back(zeva::matrix_stup(matr.get(), -1, 1));
              answers.push_back(zeva::matrix_rang(nullptr, 1, 1));
              answers.push_back(zeva::matrix_rang(matr.get(), 1, -5));
            }),
            "\nError in matrix_sort: pointer matr=0\nError in matrix_sort: incorrect bound"
            "\nError in is_matrix_stup: pointer matr=0\nError in is_matrix_stup: incorrect bound"
            "\nError in matrix_stup: pointer matr=0\nError in matrix_stup: incorrect bound"
            "\nError in matrix_rang: pointer matr=0\nError in matrix_rang: incorrect bound");
  EXPECT_EQ(pointers, std::vector<double*>(4, nullptr));
  EXPECT_EQ(answers, std::vector<int>(4, -1));
}

}  // namespace

namespace {

// Matrices of every shape the stepped form meets: dense reals (whose
// eliminations leave residues), small integers (exact cancellations), zero
// rows, rows that start beyond column n, repeated rows, and elements beyond
// the range of doubles.
std::vector<double> structured(int n, int m, int kind, std::mt19937& random) {
  std::uniform_real_distribution<double> real(-1, 1);
  std::uniform_int_distribution<int> small(-3, 3);
  std::uniform_int_distribution<int> percent(0, 99);
  const double special[] = {kNan, kInf, -kInf, 1e308, 1e-310, -0.0};
  // The elements start as zeros, so those skipped in the loop below stay +0.0.
  std::vector<double> rows(static_cast<std::size_t>(n) * m);
  for (int i = 0; i < n; ++i) {
    // The remainder reaches m + 1 and is capped at m - 1, so late starts gather in the last
    // column. A row of this kind keeps at least one column to fill, unless it is drawn as a zero
    // row.
    const int start = kind == 2 ? std::min(m - 1, percent(random) % (m + 2)) : 0;
    // For kinds 0 and 1 the short circuit draws no number here, so the kind also decides how far
    // the generator advances.
    const bool zero_row = kind >= 2 && percent(random) < 20;
    for (int j = 0; j < m; ++j) {
      double& x = rows[static_cast<std::size_t>(i) * m + j];
      if (zero_row || j < start) continue;
      x = kind == 1 || kind == 3 ? small(random) : real(random);
      if (kind == 4 && percent(random) < 10) x = special[percent(random) % 6];
    }
    // Copies the finished row above, so a run of such draws repeats one row several times.
    if (kind == 3 && i > 0 && percent(random) < 30)
      std::copy_n(rows.begin() + static_cast<std::ptrdiff_t>(i - 1) * m, m,
                  rows.begin() + static_cast<std::ptrdiff_t>(i) * m);
  }
  return rows;
}

TEST(SteppedForm, GivesTheLiteralAlgorithmsBitsAndRowOrder) {
  std::mt19937 random(99);
  std::uniform_int_distribution<int> size(1, 60);
  // The kind goes by trial % 5 and the function by trial % 4, so 20 trials in a row cover the 20
  // pairings. The first 20 trials keep n at 1 to 3, where edge cases are dense.
  for (int trial = 0; trial < 400; ++trial) {
    const int n = trial < 20 ? 1 + trial % 3 : size(random);
    // A seventh of the trials are square or up to 4 columns wider than their rows.
    const int m = trial % 7 == 0 ? n + size(random) % 5 : size(random);
    const std::vector<double> rows = structured(n, m, trial % 5, random);
    const int count = n * m;
    auto fast = matrix_of(n, m, rows);
    auto reference = matrix_of(n, m, rows);
    switch (trial % 4) {
      case 0:
        ASSERT_EQ(zeva::matrix_sort(fast.get(), n, m), fast.get());
        test::literal_sort(reference.get(), n, m);
        break;
      case 1:
        ASSERT_EQ(zeva::is_matrix_stup(fast.get(), n, m), test::literal_is_stup(reference.get(), n, m));
        break;
      case 2:
        ASSERT_EQ(zeva::matrix_stup(fast.get(), n, m), fast.get());
        test::literal_stup(reference.get(), n, m);
        break;
      case 3:
        ASSERT_EQ(zeva::matrix_rang(fast.get(), n, m), test::literal_rang(reference.get(), n, m));
        break;
    }
    // The matrices are compared after the return values, because the tested functions also promise
    // the contents they leave behind, the order of rows included.
    ASSERT_EQ(test::value_bits(fast.get(), count), test::value_bits(reference.get(), count))
        << "trial " << trial << ": " << n << "x" << m;
  }
}

// On a team of threads each part eliminates in its own columns, copied
// into a panel of their own; the bits and the row order stay the literal
// algorithm's whatever the team's size, also where a part's columns are
// few or none.
TEST(SteppedForm, OnATeamGivesTheLiteralAlgorithmsBits) {
  std::mt19937 random(7);
  std::uniform_int_distribution<int> size(2, 60);
  for (int trial = 0; trial < 200; ++trial) {
    const int n = size(random);
    // Two trials in three are wider than they are tall; the third kind draws its width freely, so
    // there can be fewer columns than parts.
    const int m = trial % 3 == 0 ? size(random) : n + size(random);
    const std::vector<double> rows = structured(n, m, trial % 5, random);
    auto fast = matrix_of(n, m, rows);
    auto reference = matrix_of(n, m, rows);
    // From 2 to 10 parts.
    const int parts = 2 + trial % 9;
    ASSERT_EQ(zeva::detail::stepped_form(fast.get(), n, m, parts), fast.get());
    test::literal_stup(reference.get(), n, m);
    ASSERT_EQ(test::value_bits(fast.get(), n * m), test::value_bits(reference.get(), n * m))
        << "trial " << trial << ": " << n << "x" << m << " on " << parts;
  }
}

// A team has fewer threads than asked when the system starts no more: the
// parts asked of a team of two run as the two it has, with the same bits.
TEST(SteppedForm, OnASmallerTeamThanAskedGivesTheLiteralAlgorithmsBits) {
  std::mt19937 random(11);
  // One team serves the 20 trials, so it must also be fit for reuse after a call.
  zeva::detail::team two(2);
  for (int trial = 0; trial < 20; ++trial) {
    const int n = 20 + trial;
    const int m = 2 * n;
    const std::vector<double> rows = structured(n, m, trial % 5, random);
    auto fast = matrix_of(n, m, rows);
    auto reference = matrix_of(n, m, rows);
    ASSERT_EQ(zeva::detail::stepped_form(fast.get(), n, m, 6, &two), fast.get());
    test::literal_stup(reference.get(), n, m);
    ASSERT_EQ(test::value_bits(fast.get(), n * m), test::value_bits(reference.get(), n * m))
        << "trial " << trial << ": " << n << "x" << m;
  }
}

// Without the memory for its panels (the request after the order's own) a
// team is one thread on the rows themselves: the same bits, no message,
// nothing left held.
TEST(SteppedForm, WithoutItsPanelsEliminatesOnOneThread) {
  std::mt19937 random(3);
  const int n = 40;
  const int m = 80;
  const std::vector<double> rows = structured(n, m, 0, random);
  auto fast = matrix_of(n, m, rows);
  auto reference = matrix_of(n, m, rows);
  // The reference is computed before the counters are read, so its own work cannot enter the
  // differences checked below.
  test::literal_stup(reference.get(), n, m);
  const long long held = zeva::detail::heap_live();
  const long long asked = zeva::detail::heap_requests();
  double* result = nullptr;
  std::string said;
  {
    // The inner block ends the guard before the checks run. The refused request is counted too,
    // which is why 2 are expected: one for the order and one for the panels.
    const test::FailingHeap failing(2);
    said = capture_stdout([&] { result = zeva::detail::stepped_form(fast.get(), n, m, 4); });
  }
  EXPECT_EQ(zeva::detail::heap_requests() - asked, 2);
  EXPECT_EQ(said, "");
  EXPECT_EQ(result, fast.get());
  EXPECT_EQ(zeva::detail::heap_live(), held);
  EXPECT_EQ(test::value_bits(fast.get(), n * m), test::value_bits(reference.get(), n * m));
}

}  // namespace
