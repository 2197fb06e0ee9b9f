/*
 * Checks the determinant as a signed sum over permutations, together with the permutation helpers
 * it can be built from: the walk from one permutation to the next by single swaps, the factorial,
 * the inversion parity, the swap and the printing. Values are compared with an integer elimination
 * that does not round, with a literal form of the sum bit by bit, and with determinants known by
 * hand. Refusals are checked by the text captured from standard output and by the returned 0, and
 * several cases break more than one rule at once to pin which test comes first.
 */
#include <zeva/elimination/determinant.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "elimination/detail/determinant.h"
#include "platform/detail/heap.h"
#include "support/capture.h"
#include "support/literal.h"

namespace {

using test::capture_stdout;
using test::matrix_of;

// Replays the walk on the identity 1..n and gives each arrangement as a string of its entries, at
// most `count` of them, the identity included. The walk itself only names two positions, numbered
// from 1, so the swap is done here. Entries are joined without a separator, which stays
// unambiguous only while n is at most 9.
std::vector<std::string> walk_order(int n, int count) {
  std::vector<int> perest(n);
  std::iota(perest.begin(), perest.end(), 1);
  auto text = [&] {
    std::string s;
    for (int entry : perest) s += std::to_string(entry);
    return s;
  };
  std::vector<std::string> order{text()};
  zeva::detail::perest_walk walk{};
  zeva::detail::perest_walk_start(&walk);
  int a = 0;
  int b = 0;
  // The size is tested first, so the walk is not advanced once enough arrangements are collected;
  // otherwise the loop ends when the walk has no further swap.
  while (static_cast<int>(order.size()) < count && zeva::detail::perest_walk_next(&walk, n, &a, &b)) {
    EXPECT_LT(a, b);
    std::swap(perest[a - 1], perest[b - 1]);
    order.push_back(text());
  }
  return order;
}

TEST(PerestWalk, FollowsTheMirroredHeapOrder) {
  EXPECT_EQ(walk_order(3, 100), (std::vector<std::string>{"123", "132", "231", "213", "312", "321"}));
  // Only the first 8 of the 24. Six keep 1 in front while the last three positions run through
  // their orders; then 1432 becomes 2431 by swapping positions 1 and 4.
  EXPECT_EQ(walk_order(4, 8),
            (std::vector<std::string>{"1234", "1243", "1342", "1324", "1423", "1432", "2431", "2413"}));
  EXPECT_EQ(walk_order(1, 100), (std::vector<std::string>{"1"}));
}

TEST(PerestWalk, VisitsEveryPermutationOnce) {
  for (int n = 2; n <= 8; ++n) {
    // The limit is out of reach (8! is 40320), so the walk has to end by itself. The size against
    // n! and the size of the set together rule out both omissions and repeats.
    const std::vector<std::string> order = walk_order(n, 1 << 30);
    const std::set<std::string> distinct(order.begin(), order.end());
    EXPECT_EQ(order.size(), static_cast<std::size_t>(zeva::factorial(n))) << n;
    EXPECT_EQ(distinct.size(), order.size()) << n;
  }
}

// The exact determinant of an integer matrix, by fraction-free elimination.
long long bareiss(std::vector<long long> a, int n) {
  // `previous` is the pivot of the step before, 1 at the first. Dividing by it leaves no
  // remainder, so the elements stay integers: for {1, 2, 3, 4} the last element becomes (4*1 -
  // 3*2) / 1 = -2, the determinant.
  long long sign = 1;
  long long previous = 1;
  for (int k = 0; k < n - 1; ++k) {
    // A zero pivot would give a zero divisor in the next step. A row below with a non-zero element
    // in this column is exchanged in, which flips the sign; with no such row the determinant is 0.
    if (a[k * n + k] == 0) {
      int swap_row = k + 1;
      while (swap_row < n && a[swap_row * n + k] == 0) ++swap_row;
      if (swap_row == n) return 0;
      for (int j = 0; j < n; ++j) std::swap(a[k * n + j], a[swap_row * n + j]);
      sign = -sign;
    }
    // Column k below the pivot is not cleared, as later steps do not read it.
    for (int i = k + 1; i < n; ++i)
      for (int j = k + 1; j < n; ++j)
        a[i * n + j] = (a[i * n + j] * a[k * n + k] - a[i * n + k] * a[k * n + j]) / previous;
    previous = a[k * n + k];
  }
  return sign * a[n * n - 1];
}

// Exact equality is fair here: with 7 rows the sum has 5040 products of size at most 9^7, about
// 2.4e10 in all, far below 2^53, so doubles hold every partial sum exactly.
TEST(MatrixDet, EqualsTheExactDeterminantOfSmallIntegerMatrices) {
  std::mt19937 random(11);
  std::uniform_int_distribution<int> entry(-9, 9);
  for (int n = 2; n <= 7; ++n)
    for (int trial = 0; trial < 20; ++trial) {
      std::vector<long long> exact(static_cast<std::size_t>(n) * n);
      std::vector<double> rows(static_cast<std::size_t>(n) * n);
      for (int k = 0; k < n * n; ++k) rows[k] = static_cast<double>(exact[k] = entry(random));
      if (trial == 0) std::copy(rows.begin(), rows.begin() + n, rows.begin() + n);  // a singular one
      if (trial == 0) std::copy(exact.begin(), exact.begin() + n, exact.begin() + n);
      auto matr = matrix_of(n, n, rows);
      EXPECT_EQ(zeva::matrix_det(matr.get(), n, n), static_cast<double>(bareiss(exact, n)))
          << "n=" << n << " trial " << trial;
    }
}

// The sum's last bits depend on the order of every operation: the fast sum
// must give exactly the literal algorithm's bits.
TEST(MatrixDet, GivesTheLiteralSumsBits) {
  std::mt19937 random(2024);
  std::uniform_int_distribution<int> integer(-20, 20);
  std::uniform_real_distribution<double> real(-1, 1);
  const double special[] = {0.0,
                            -0.0,
                            1e-310,
                            -1e308,
                            1e308,
                            std::numeric_limits<double>::infinity(),
                            std::numeric_limits<double>::quiet_NaN(),
                            1.0 / 3,
                            -2.5};
  std::uniform_int_distribution<int> pick(0, 8);
  for (int n = 2; n <= 10; ++n) {
    // The number of permutations grows as n!, 3628800 for 10 rows, so the larger sizes get few
    // trials.
    const int trials = n <= 7 ? 30 : (n == 8 ? 6 : 2);
    for (int trial = 0; trial < trials; ++trial) {
      std::vector<double> rows(static_cast<std::size_t>(n) * n);
      for (double& x : rows) {
        if (trial % 3 == 0) x = integer(random);
        if (trial % 3 == 1) x = real(random) * std::ldexp(1.0, integer(random));
        // Infinities and NaN among the elements make the order of operations show in the result. A
        // NaN differs from itself under ==, hence the comparison of bits below.
        if (trial % 3 == 2) x = n <= 7 ? special[pick(random)] : real(random);
      }
      auto matr = matrix_of(n, n, rows);
      EXPECT_EQ(test::value_bits(zeva::matrix_det(matr.get(), n, n)),
                test::value_bits(test::literal_det(matr.get(), n)))
          << "n=" << n << " trial " << trial;
    }
  }
}

// One square matrix, row by row, with a determinant that must come out exactly and with nothing
// printed.
struct KnownDet {
  int n;
  std::vector<double> rows;
  double det;
};

class MatrixDetKnown : public ::testing::TestWithParam<KnownDet> {};

TEST_P(MatrixDetKnown, GivesTheDeterminant) {
  const KnownDet& c = GetParam();
  auto matr = matrix_of(c.n, c.n, c.rows);
  double det = 0;
  EXPECT_EQ(capture_stdout([&] { det = zeva::matrix_det(matr.get(), c.n, c.n); }), "");
  EXPECT_EQ(det, c.det);
}

INSTANTIATE_TEST_SUITE_P(Cases, MatrixDetKnown,
                         ::testing::Values(KnownDet{1, {7}, 7}, KnownDet{1, {0}, 0},
                                           KnownDet{2, {1, 2, 3, 4}, -2}, KnownDet{2, {0, 1, 1, 0}, -1},
                                           KnownDet{3, {1, 2, 3, 4, 5, 6, 7, 8, 10}, -3},
                                           KnownDet{4, {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 4}, 24},
                                           KnownDet{4, {2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2}, 5},
                                           KnownDet{4, {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3}, 0}));

TEST(MatrixDet, TakesNoPermutationForOneRow) {
  // Built before the failing heap is set up, so that the matrix's own block is not affected by it.
  auto matr = matrix_of(1, 1, {-4.5});
  const test::FailingHeap failing(1, true);
  EXPECT_EQ(zeva::matrix_det(matr.get(), 1, 1), -4.5);
}

TEST(MatrixDet, GivesZeroSilentlyWithoutMemoryForThePermutation) {
  auto matr = matrix_of(2, 2, {1, 2, 3, 4});
  const test::FailingHeap failing(1);
  // Starts at 1 so that the 0 must come from the call. A caller cannot tell this 0 from that of a
  // singular matrix, which is silent too.
  double det = 1;
  EXPECT_EQ(capture_stdout([&] { det = zeva::matrix_det(matr.get(), 2, 2); }), "");
  EXPECT_EQ(det, 0);
}

// `null` passes a null pointer in place of the matrix; `n` and `m` are passed as they stand, valid
// or not.
struct DetRefusal {
  bool null;
  int n, m;
  const char* message;
};

class MatrixDetRefuses : public ::testing::TestWithParam<DetRefusal> {};

TEST_P(MatrixDetRefuses, InTheOrderOfItsTests) {
  const DetRefusal& c = GetParam();
  // Large enough for the dimensions of every case, the 13 x 13 one included.
  auto matr = matrix_of(13, 13, {});
  double det = 1;
  EXPECT_EQ(capture_stdout([&] { det = zeva::matrix_det(c.null ? nullptr : matr.get(), c.n, c.m); }),
            c.message);
  EXPECT_EQ(det, 0);
}

// The first case is null, has a bound of 0 and is not square, yet only the pointer is reported. 3
// x 0 is not square either, but the bound is reported first.
INSTANTIATE_TEST_SUITE_P(
    Cases, MatrixDetRefuses,
    ::testing::Values(DetRefusal{true, 0, 3, "\nError in matrix_det: pointer matr=0"},
                      DetRefusal{false, 0, 0, "\nError in matrix_det: incorrect bound"},
                      DetRefusal{false, 3, 0, "\nError in matrix_det: incorrect bound"},
                      DetRefusal{false, 2, 3, "\nError in matrix_det: matrix is't quadratic"},
                      DetRefusal{false, 13, 13, "\nError in matrix_det: matrix is too big (n>12)"}));

TEST(Factorial, CountsUpToTwelve) {
  EXPECT_EQ(zeva::factorial(1), 1);
  EXPECT_EQ(zeva::factorial(5), 120);
  // The largest factorial a 32-bit int holds: 13! is 6227020800, so 13 is refused below.
  EXPECT_EQ(zeva::factorial(12), 479001600);
  int result = 1;
  for (int x : {0, -3}) {
    EXPECT_EQ(capture_stdout([&] { result = zeva::factorial(x); }), "\nError in factorial: parametr x<1");
    EXPECT_EQ(result, 0);
  }
  EXPECT_EQ(capture_stdout([&] { result = zeva::factorial(13); }), "\nError in factorial: parametr x>12");
  EXPECT_EQ(result, 0);
}

TEST(GetZnPerest, GivesTheParityOfTheInversions) {
  // An even number of inversions gives 1, an odd one -1. {2, 3, 1} has two, (2,1) and (3,1); {3,
  // 2, 1} has three. Equal entries, as in {2, 2}, count as no inversion.
  const std::vector<std::pair<std::vector<int>, int>> cases = {
      {{1, 2, 3}, 1}, {{2, 1, 3}, -1}, {{2, 3, 1}, 1}, {{3, 2, 1}, -1}, {{5}, 1}, {{2, 2}, 1}};
  for (const auto& [perest, sign] : cases)
    EXPECT_EQ(zeva::get_zn_perest(perest.data(), static_cast<int>(perest.size())), sign);
  // 65537 entries in reverse order: 2147516416 inversions, beyond a 32-bit
  // count (the sanitizer build catches a count that overflows).
  std::vector<int> reversed(65537);
  // Filled from the back, so the first entry is 65537 and the last 1. The count of inversions is
  // even, hence the expected 1.
  std::iota(reversed.rbegin(), reversed.rend(), 1);
  EXPECT_EQ(zeva::get_zn_perest(reversed.data(), 65537), 1);
}

TEST(GetZnPerest, RefusesNullAndEmpty) {
  int perest[1] = {1};
  int result = 1;
  EXPECT_EQ(capture_stdout([&] { result = zeva::get_zn_perest(nullptr, 0); }),
            "\nError in get_zn_perest: pointer perest=0");
  EXPECT_EQ(result, 0);
  EXPECT_EQ(capture_stdout([&] { result = zeva::get_zn_perest(perest, 0); }),
            "\nError in get_zn_perest: incorrect bound");
  EXPECT_EQ(result, 0);
}

TEST(PerestSwap, ExchangesTwoEntriesOrRefuses) {
  std::vector<int> perest{1, 2, 3};
  EXPECT_EQ(zeva::perest_swap(perest.data(), 3, 1, 3), 1);
  EXPECT_EQ(perest, (std::vector<int>{3, 2, 1}));
  // Swapping a position with itself is accepted and changes nothing.
  EXPECT_EQ(zeva::perest_swap(perest.data(), 3, 2, 2), 1);
  EXPECT_EQ(perest, (std::vector<int>{3, 2, 1}));
  // The last entry is inside the bound on either side.
  EXPECT_EQ(zeva::perest_swap(perest.data(), 3, 3, 2), 1);
  EXPECT_EQ(perest, (std::vector<int>{3, 1, 2}));
  EXPECT_EQ(zeva::perest_swap(perest.data(), 3, 2, 3), 1);
  EXPECT_EQ(perest, (std::vector<int>{3, 2, 1}));
  int result = 1;
  // One pair is below the range at its first position, the other above it at its second, so both
  // limits and both arguments are tried.
  for (const auto& positions : {std::pair{0, 2}, std::pair{3, 4}}) {
    EXPECT_EQ(capture_stdout(
                  [&] { result = zeva::perest_swap(perest.data(), 3, positions.first, positions.second); }),
              "\nError in perest_swap: incorrect bound");
    EXPECT_EQ(result, 0);
  }
  // A refused swap must leave the entries untouched.
  EXPECT_EQ(perest, (std::vector<int>{3, 2, 1}));
  EXPECT_EQ(capture_stdout([&] { result = zeva::perest_swap(nullptr, 3, 1, 2); }),
            "\nError in perest_swap: pointer perest=0");
  EXPECT_EQ(result, 0);
}

TEST(PrintPerest, WritesTheEntries) {
  const int perest[3] = {1, 2, 3};
  EXPECT_EQ(capture_stdout([&] { zeva::print_perest(perest, 3); }), "\nperest  1 2 3");
  EXPECT_EQ(capture_stdout([&] { zeva::print_perest(perest, 0); }),
            "\nError in print_perest: incorrect bound");
  // Both the pointer and the count are wrong here, and the pointer is reported.
  EXPECT_EQ(capture_stdout([&] { zeva::print_perest(nullptr, 0); }),
            "\nError in print_perest: pointer perest=0");
}

}  // namespace
