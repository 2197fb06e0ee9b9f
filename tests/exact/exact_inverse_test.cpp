#include "exact/detail/exact_inverse.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "exact/detail/enclosure.h"
#include "exact/detail/enclosure_stages.h"
#include "exact/detail/rational_inverse.h"
#include "support/capture.h"
#include "support/exact.h"
#include "support/matrix_kinds.h"

namespace {

using zeva::detail::exact_failure;
using zeva::detail::exact_inverse_report;

struct Freed {
  void operator()(double* block) const { std::free(block); }
};
using Block = std::unique_ptr<double, Freed>;

Block exact_of(const std::vector<double>& a, int n, exact_inverse_report* report = nullptr) {
  return Block(zeva::detail::exact_inverse_with_report(a.data(), n, n, report));
}

// Every element of the result against the exact inverse of the test
// support (Berkowitz's characteristic polynomial on exact dyadic numbers,
// no division, no modular arithmetic): the nearest double, bit for bit.
void expect_nearest(const std::vector<double>& a, int n, const std::string& name,
                    exact_inverse_report* report = nullptr) {
  const test::ExactInverse exact = test::exact_inverse(a.data(), n);
  ASSERT_NE(exact.divisor.sign(), 0) << name;
  const Block x = exact_of(a, n, report);
  ASSERT_NE(x, nullptr) << name;
  int wrong = 0;
  for (int k = 0; k < n * n; ++k)
    if (!test::is_nearest(x.get()[k], exact, k) && ++wrong <= 3)
      ADD_FAILURE() << name << ": element (" << k / n + 1 << ", " << k % n + 1 << ") is " << x.get()[k];
}

// The rounding of one fraction, where the value lies and what it gives.
TEST(NearestDouble, RoundsAFractionAsOneOperationDoes) {
  const mpz_class one = 1;
  const mpz_class three = 3;
  struct Case {
    mpz_class numerator;
    mpz_class denominator;
    long shift;
    double expected;
  };
  const mpz_class tie = (mpz_class(1) << 53) + 1;  // 1 + 2^-53 after the shift: halfway, to even
  const mpz_class past = (mpz_class(1) << 54) + 3;
  const Case cases[] = {
      {one, three, 0, 1.0 / 3.0},
      {-one, three, 0, -1.0 / 3.0},
      {mpz_class(0), three, 0, 0.0},
      {tie, one, -53, 1.0},
      {tie + 2, one, -53, 1.0 + 0x1p-51},
      {past, one, -54, 1.0 + 0x1p-52},
      {one, three, -1070, std::ldexp(1.0 / 3.0, -1070)},  // subnormal, rounded once
      {one, one, -1075, 0.0},                             // halfway to the least: to the even zero
      {-three, one, -1076, -0x1p-1074},                   // 0.75 of the least rounds up to it
      {-one, three, -1074, -0.0},
      {one, one, 1024, HUGE_VAL},
      {(mpz_class(1) << 54) - 1, one, 970, HUGE_VAL},  // halfway past the largest
      {(mpz_class(1) << 54) - 2, one, 970, 0x1.fffffffffffffp1023},
      {one, (mpz_class(1) << 2000) + 1, 2000, 1.0},  // 1 - 2^-2000 and less: nearer 1 than below
      {(mpz_class(1) << 52) + 1, mpz_class(1) << 53, 0, 0.5 + 0x1p-53},
  };
  for (const Case& c : cases) {
    const double x = zeva::detail::nearest_double(c.numerator, c.denominator, c.shift);
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x), std::bit_cast<std::uint64_t>(c.expected))
        << c.numerator.get_str() << "/" << c.denominator.get_str() << "·2^" << c.shift << " gave " << x;
  }
}

// Over every kind of matrix of the test support from 2 to 12 rows: each
// regular one bit for bit, each singular one refused.
TEST(ExactInverse, IsTheNearestDoubleOfEveryElementOverEveryKind) {
  int regular = 0;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind)
    for (int n : {2, 3, 5, 8, 12})
      for (int index = 0; index < 3; ++index) {
        const auto k = static_cast<test::matrix_kind>(kind);
        const std::vector<double> a = test::kind_matrix(k, n, index);
        const std::string name = test::kind_name(k) + " " + std::to_string(n) + " #" + std::to_string(index);
        bool finite = true;
        for (double x : a) finite = finite && std::isfinite(x);
        if (!finite) {
          exact_inverse_report report;
          (void)test::capture_stdout([&] { EXPECT_EQ(exact_of(a, n, &report), nullptr) << name; });
          EXPECT_EQ(report.failure, exact_failure::kNotFinite) << name;
          continue;
        }
        if (test::exact_inverse(a.data(), n).divisor.sign() == 0) {
          exact_inverse_report report;
          (void)test::capture_stdout([&] { EXPECT_EQ(exact_of(a, n, &report), nullptr) << name; });
          EXPECT_EQ(report.failure, exact_failure::kSingular) << name;
          continue;
        }
        expect_nearest(a, n, name);
        ++regular;
      }
  EXPECT_GT(regular, 200);
}

std::vector<double> hilbert(int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = 1.0 / (i + j + 1);
  return a;
}

std::vector<double> vandermonde(int n) {
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) a[static_cast<std::size_t>(i) * n + j] = std::pow(i + 1.0, n - 1 - j);
  return a;
}

// The classic hard matrices and the ends of the range, each bit for bit.
TEST(ExactInverse, IsTheNearestDoubleForTheHardMatricesAndTheEndsOfTheRange) {
  for (int n = 2; n <= 14; ++n) expect_nearest(hilbert(n), n, "hilbert " + std::to_string(n));
  for (int n = 2; n <= 16; n += 2) expect_nearest(vandermonde(n), n, "vandermonde " + std::to_string(n));
  std::mt19937 random(24);
  for (double condition : {1e12, 1e20, 1e40})
    for (int n : {6, 13}) {
      const std::vector<double> a = test::randsvd(n, condition, random);
      expect_nearest(a, n, "randsvd " + std::to_string(n) + " cond " + std::to_string(condition));
    }
  struct Case {
    const char* name;
    int n;
    std::vector<double> a;
  };
  const double ulp = 0x1p-52;
  const Case cases[] = {
      {"overflowing inverse", 2, {1e-310, 0, 0, 1}},
      {"subnormal inverse", 2, {1e308, 1e308, 1e308, -1e308}},
      {"inverse across the range", 2, {1e-160, 1, 1e160, 2}},
      {"a tie", 3, {1, 1 + ulp, 0, 0, 1, 1.5, 0, 0, 1}},
      {"one ulp from singular", 3, {1, 2, 3, 4, 5, 6, 7, 8, 9 + 8 * ulp}},
      {"rows scaled by 2^300 and 2^-300",
       3,
       {0x1p300, 2 * 0x1p300, 0x1p300, 0x1p-300, -0x1p-300, 3 * 0x1p-300, 5, 7, 11}},
      {"1x1 least subnormal", 1, {5e-324}},
      {"1x1 one third", 1, {3}},
  };
  for (const Case& c : cases) expect_nearest(c.a, c.n, c.name);
}

// The exact element (1, 3) of the inverse of [1 a c; 0 1 b; 0 0 1] is
// a·b − c. With a = 1 + 2^-52 and b = 1.25 + 2^-52, c = 0.5, it is
// 0.75 + 4.5·2^-53 + 2^-104; with b = 1.75 − 2^-52, c = 1, it is 0.75 +
// 1.5·2^-53 − 2^-104: each 2^-104 from the point halfway between two
// doubles, 2^-103 of itself. The elimination in doubles rounds
// a·b first, to the wrong side of that point; only an enclosure far
// narrower than the distance, or the fraction, finds the right double.
TEST(ExactInverse, DecidesAnElementWithinTwoToTheMinusEightyOfHalfway) {
  struct Case {
    double b;
    double c;
    double expected;
  };
  const Case cases[] = {{1.25 + 0x1p-52, 0.5, 0.75 + 5 * 0x1p-53}, {1.75 - 0x1p-52, 1.0, 0.75 + 0x1p-53}};
  for (const Case& c : cases) {
    const std::vector<double> m = {1, 1 + 0x1p-52, c.c, 0, 1, c.b, 0, 0, 1};
    const Block x = exact_of(m, 3);
    ASSERT_NE(x, nullptr);
    EXPECT_EQ(x.get()[2], c.expected) << c.b;
    std::vector<double> copy = m;
    const Block rounded(zeva::matrix_zeva(copy.data(), 3, 3));
    ASSERT_NE(rounded, nullptr);
    EXPECT_NE(rounded.get()[2], c.expected) << "the elimination in doubles was right after all";
    expect_nearest(m, 3, "near halfway");
  }
}

// A tie: no enclosure of any width decides it, so it must come from the
// exact fraction, and round to even.
TEST(ExactInverse, TakesATieFromTheFraction) {
  const std::vector<double> a = {1, 1 + 0x1p-52, 0, 0, 1, 1.5, 0, 0, 1};
  exact_inverse_report report;
  const Block x = exact_of(a, 3, &report);
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(x.get()[2], 1.5 + 0x1p-51);  // 1.5 + 1.5·2^-52, halfway: the even neighbour
  EXPECT_GE(report.by_fraction, 1);
  EXPECT_EQ(report.by_pattern, 3);
}

std::vector<double> random_doubles(int n, std::mt19937& random) {
  std::uniform_real_distribution<double> uniform(-1, 1);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = uniform(random);
  return a;
}

// A 3 x 3 block beside n − 3 rows of random doubles, block-diagonal, its
// rows and columns then permuted: row i and column j of the two blocks are
// row rows[i] and column columns[j] of a.
struct Permuted {
  std::vector<double> a;
  std::vector<int> rows;
  std::vector<int> columns;
};

Permuted beside_random_doubles(const std::vector<double>& block, int n, std::mt19937& random) {
  const std::vector<double> rest = random_doubles(n - 3, random);
  Permuted p{std::vector<double>(static_cast<std::size_t>(n) * n, 0.0), std::vector<int>(n),
             std::vector<int>(n)};
  std::iota(p.rows.begin(), p.rows.end(), 0);
  std::iota(p.columns.begin(), p.columns.end(), 0);
  std::shuffle(p.rows.begin(), p.rows.end(), random);
  std::shuffle(p.columns.begin(), p.columns.end(), random);
  const auto at = [&](int i, int j) -> double& {
    return p.a[static_cast<std::size_t>(p.rows[i]) * n + p.columns[j]];
  };
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j) at(i, j) = block[static_cast<std::size_t>(i) * 3 + j];
  for (int i = 3; i < n; ++i)
    for (int j = 3; j < n; ++j) at(i, j) = rest[static_cast<std::size_t>(i - 3) * (n - 3) + j - 3];
  return p;
}

// Where the exact inverse of the test support is too slow, the inverse
// from fractions alone (fraction-free elimination of big integers, then
// each element rounded) stands for it: a method that shares nothing with
// the enclosure, itself checked against the exact inverse above.
void expect_as_fractions(const std::vector<double>& a, int n, const std::string& name,
                         exact_inverse_report* report) {
  const Block x = exact_of(a, n, report);
  ASSERT_NE(x, nullptr) << name;
  std::vector<double> fractions(static_cast<std::size_t>(n) * n);
  std::vector<int> columns(static_cast<std::size_t>(n));
  std::iota(columns.begin(), columns.end(), 0);
  ASSERT_TRUE(zeva::detail::rational_columns(a.data(), n, columns.data(), n, fractions.data()));
  int wrong = 0;
  for (int k = 0; k < n * n; ++k)
    if (std::bit_cast<std::uint64_t>(x.get()[k]) != std::bit_cast<std::uint64_t>(fractions[k]) &&
        ++wrong <= 3)
      ADD_FAILURE() << name << ": element (" << k / n + 1 << ", " << k % n + 1 << ") is " << x.get()[k]
                    << ", its fraction gives " << fractions[k];
}

TEST(ExactInverse, RandomDoublesAreDecidedByTheEnclosureAndAgreeWithTheFractions) {
  std::mt19937 random(2027);
  expect_nearest(random_doubles(13, random), 13, "random 13");
  for (int n : {30, 100}) {
    exact_inverse_report report;
    expect_as_fractions(random_doubles(n, random), n, "random " + std::to_string(n), &report);
    EXPECT_EQ(report.by_enclosure, static_cast<long long>(n) * n) << n;
  }
}

// The enclosure bounds C + C·Ĥ + (C·Ĥ)·Ĥ directly where ‖I − B·C‖ is
// below 2^-30, and refines C + C·Ĥ from a second residual otherwise: at 100
// rows, these conditions put it from about 2^-39 to 2^-13, on both sides of
// that line, and every element is decided without the fractions and agrees
// with them.
TEST(ExactInverse, AgreesWithTheFractionsOnBothSidesOfTheSeriesBound) {
  std::mt19937 random(31);
  for (const double condition : {1e3, 1e5, 1e6, 1e7, 1e9, 1e11}) {
    exact_inverse_report report;
    const std::string name = "randsvd 100 cond " + std::to_string(condition);
    expect_as_fractions(test::randsvd(100, condition, random), 100, name, &report);
    EXPECT_EQ(report.by_fraction, 0) << name;
  }
}

// The enclosure's loops, each run where the processor has it.
constexpr zeva::detail::instruction_set kLoops[] = {zeva::detail::instruction_set::kBaseline,
                                                    zeva::detail::instruction_set::kAvx2,
                                                    zeva::detail::instruction_set::kAvx512};

// The bounds take each element of the enclosure's products within
// γ_n·Σ_k |a_ik|·|b_kj| of the exact sum: checked with exact rationals, for
// both loops, a width for each of their column panels and tails, and rows
// that leave a short group, on magnitudes from 2^-20 to 2^20.
TEST(ExactInverse, ProductsStayWithinTheirBound) {
  constexpr int kRows = 41;
  std::mt19937 random(11);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-20, 20);
  const auto draw = [&](std::size_t count) {
    std::vector<double> values(count);
    for (double& x : values) x = std::ldexp(unit(random), exponent(random));
    return values;
  };
  const std::vector<double> left = draw(static_cast<std::size_t>(kRows) * kRows);
  const mpq_class gamma(mpq_class(kRows, 1) / (mpq_class(mpz_class(1) << 53) - kRows));
  for (const int width : {1, 3, 4, 5, 8, 12, 13, 24, 29, 41}) {
    const std::vector<double> right = draw(static_cast<std::size_t>(kRows) * width);
    for (const bool magnitudes : {false, true})
      for (const zeva::detail::instruction_set loops : kLoops) {
        if (zeva::detail::enclosure_loops(false) < loops) continue;
        std::vector<double> out(static_cast<std::size_t>(kRows) * width);
        zeva::detail::enclosure_product(left.data(), magnitudes, right.data(), out.data(), kRows, width,
                                        nullptr, loops);
        int wrong = 0;
        for (int i = 0; i < kRows; ++i)
          for (int j = 0; j < width; ++j) {
            mpq_class sum = 0;
            mpq_class size = 0;
            for (int k = 0; k < kRows; ++k) {
              const double a = left[static_cast<std::size_t>(i) * kRows + k];
              const mpq_class term = mpq_class(magnitudes ? std::fabs(a) : a) *
                                     mpq_class(right[static_cast<std::size_t>(k) * width + j]);
              sum += term;
              size += abs(term);
            }
            const mpq_class error = abs(mpq_class(out[static_cast<std::size_t>(i) * width + j]) - sum);
            if (error > gamma * size && ++wrong <= 3)
              ADD_FAILURE() << "width " << width << (magnitudes ? " |left|" : "") << ", loops "
                            << static_cast<int>(loops) << ": element (" << i << ", " << j << ") is off by "
                            << error.get_d() << ", beyond " << mpq_class(gamma * size).get_d();
          }
      }
  }
}

// The residual of two terms, X₁ and X₂, carried from one to the next and
// precise of both at once, with each of the loops the processor runs: the
// same sums to the bit, and each R̂ within its bound of the exact
// I − B·(X₁ + X₂), by fractions. Sizes below one vector, with a group of
// rows and a vector of columns left over, and across two tiles of columns;
// B with zeros, magnitudes from 2^-20 to 2^20.
TEST(ExactInverse, ResidualsAreAlikeWithEveryLoopAndWithinTheirBounds) {
  using zeva::detail::instruction_set;
  std::mt19937 random(13);
  std::uniform_real_distribution<double> unit(-1, 1);
  std::uniform_int_distribution<int> exponent(-20, 20);
  for (const int n : {3, 37, 70}) {
    const auto count = static_cast<std::size_t>(n) * n;
    const auto draw = [&](bool zeros) {
      std::vector<double> values(count);
      for (std::size_t k = 0; k < count; ++k)
        values[k] = zeros && k % 5 == 0 ? 0.0 : std::ldexp(unit(random), exponent(random));
      return values;
    };
    const std::vector<double> b = draw(true);
    const std::vector<double> x[2] = {draw(false), draw(false)};
    std::vector<int> columns(static_cast<std::size_t>(n));
    std::iota(columns.begin(), columns.end(), 0);
    const double* terms[2] = {x[0].data(), x[1].data()};
    // The carried residual's sums, value and bound, then the precise one's
    // value and bound: every array of the first loops, to compare.
    std::vector<std::vector<double>> first;
    for (const instruction_set loops : kLoops) {
      if (zeva::detail::enclosure_loops(false) < loops) continue;
      std::vector<std::vector<double>> arrays(7, std::vector<double>(count));
      for (int t = 0; t < 2; ++t) {
        const zeva::detail::Residual w{b.data(),
                                       x[t].data(),
                                       n,
                                       n,
                                       2.0 * n * (t + 1),
                                       arrays[0].data(),
                                       arrays[1].data(),
                                       arrays[2].data(),
                                       arrays[3].data(),
                                       arrays[4].data(),
                                       t == 0};
        for (int i0 = 0; i0 < n; i0 += 8) zeva::detail::carried_rows(w, i0, std::min(8, n - i0), loops);
      }
      const zeva::detail::PreciseResidual precise{b.data(),         terms,           2, columns.data(), n, n,
                                                  arrays[5].data(), arrays[6].data()};
      for (int i0 = 0; i0 < n; i0 += zeva::detail::kEnclosureBlockRows)
        zeva::detail::precise_rows(precise, i0, loops);
      if (first.empty()) {
        first = arrays;
      } else {
        for (std::size_t a = 0; a < arrays.size(); ++a)
          EXPECT_EQ(test::bits(arrays[a].data(), static_cast<int>(count)),
                    test::bits(first[a].data(), static_cast<int>(count)))
              << n << " rows, array " << a << ", loops " << static_cast<int>(loops);
      }
    }
    int wrong = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) {
        mpq_class residual = i == j ? 1 : 0;
        for (int k = 0; k < n; ++k)
          for (const std::vector<double>& term : x)
            residual -= mpq_class(b[static_cast<std::size_t>(i) * n + k]) *
                        mpq_class(term[static_cast<std::size_t>(k) * n + j]);
        const std::size_t at = static_cast<std::size_t>(i) * n + j;
        for (const std::size_t value : {3, 5}) {
          const mpq_class error = abs(mpq_class(first[value][at]) - residual);
          if (error > mpq_class(first[value + 1][at]) && ++wrong <= 3)
            ADD_FAILURE() << n << " rows, " << (value == 3 ? "carried" : "precise") << ": R(" << i << ", "
                          << j << ") is off by " << error.get_d() << ", beyond its bound "
                          << first[value + 1][at];
        }
      }
  }
}

// The enclosure's loops with AVX2 and FMA, and as plain loops: every
// element either way decides agrees with the fractions, and both decide
// every element of these matrices (by the series at 41 rows, whose width
// leaves a short panel, a group of four and a single column; by a second
// residual at 100 rows).
TEST(ExactInverse, EnclosesAlikeWithVectorAndPlainLoops) {
  std::mt19937 random(5);
  struct Case {
    std::vector<double> a;
    int n;
  };
  const Case cases[] = {{random_doubles(41, random), 41}, {test::randsvd(100, 1e9, random), 100}};
  for (const Case& c : cases) {
    const auto count = static_cast<std::size_t>(c.n) * c.n;
    std::vector<double> fractions(count);
    std::vector<int> columns(static_cast<std::size_t>(c.n));
    std::iota(columns.begin(), columns.end(), 0);
    ASSERT_TRUE(zeva::detail::rational_columns(c.a.data(), c.n, columns.data(), c.n, fractions.data()));
    for (const bool plain : {false, true}) {
      std::vector<double> inverse(count);
      std::vector<std::uint8_t> decided(count, 0);
      zeva::detail::enclosure_report report;
      bool no_memory = false;
      ASSERT_TRUE(zeva::detail::enclosed_inverse(c.a.data(), c.n, nullptr, inverse.data(), decided.data(),
                                                 &report, &no_memory, plain));
      EXPECT_TRUE(report.regular);
      EXPECT_EQ(report.decided, static_cast<long long>(count)) << c.n << (plain ? " plain" : "");
      int wrong = 0;
      for (std::size_t k = 0; k < count; ++k)
        if (decided[k] != 0 &&
            std::bit_cast<std::uint64_t>(inverse[k]) != std::bit_cast<std::uint64_t>(fractions[k]) &&
            ++wrong <= 3)
          ADD_FAILURE() << c.n << (plain ? " plain" : "") << ": element " << k << " is " << inverse[k]
                        << ", its fraction gives " << fractions[k];
    }
  }
}

// Higham's well-conditioned test matrices (Octave's gallery), on whose
// inverses the elimination keeps 8 to 11 digits: by their formulas, in
// doubles, against the exact inverse up to 20 rows and the fractions at 32.
TEST(ExactInverse, IsTheNearestDoubleForWellConditionedGalleryMatrices) {
  const auto gallery = [](int n, double (*element)(int i, int j, int n)) {
    std::vector<double> a(static_cast<std::size_t>(n) * n);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) a[static_cast<std::size_t>(i - 1) * n + j - 1] = element(i, j, n);
    return a;
  };
  const auto kms = [](int i, int j, int) { return std::pow(0.5, std::abs(i - j)); };
  const auto ris = [](int i, int j, int n) { return 0.5 / (n - i - j + 1.5); };
  const auto parter = [](int i, int j, int) { return 1.0 / (i - j + 0.5); };
  const auto orthog = [](int i, int j, int n) {
    return std::sqrt(2.0 / (n + 1)) * std::sin(i * j * std::acos(-1.0) / (n + 1));
  };
  expect_nearest(gallery(20, kms), 20, "kms 20");
  expect_nearest(gallery(16, ris), 16, "ris 16");
  expect_nearest(gallery(12, parter), 12, "parter 12");
  exact_inverse_report report;
  expect_as_fractions(gallery(32, orthog), 32, "orthog 32", &report);
  EXPECT_EQ(report.by_fraction, 0);
}

// Beyond the exact inverse's reach, every kind of matrix at 13 to 30 rows
// against the fractions alone: the ends of the exponent range, sparse and
// scaled rows and columns.
TEST(ExactInverse, AgreesWithTheFractionsOverEveryKindBeyondTwelveRows) {
  int regular = 0;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind)
    for (int n : {13, 30})
      for (int index = 0; index < 2; ++index) {
        const auto k = static_cast<test::matrix_kind>(kind);
        const std::vector<double> a = test::kind_matrix(k, n, index);
        bool finite = true;
        for (double x : a) finite = finite && std::isfinite(x);
        if (!finite) continue;
        exact_inverse_report report;
        double* x = nullptr;
        (void)test::capture_stdout(
            [&] { x = zeva::detail::exact_inverse_with_report(a.data(), n, n, &report); });
        std::free(x);
        if (x == nullptr) {
          EXPECT_EQ(report.failure, exact_failure::kSingular);
          continue;
        }
        expect_as_fractions(a, n, test::kind_name(k) + " " + std::to_string(n) + " #" + std::to_string(index),
                            &report);
        ++regular;
      }
  EXPECT_GT(regular, 40);
}

// Inverses at the ends of the range, decided by the enclosure without the
// fractions: random doubles times 2^1022, whose inverse is subnormal or
// near it, and times 2^-1028 (the elements subnormal themselves), whose
// inverse overflows to inf or lies in the last binade.
TEST(ExactInverse, DecidesSubnormalAndOverflowingInversesByTheEnclosure) {
  std::mt19937 random(1022);
  for (int power : {1022, -1028}) {
    std::vector<double> a = random_doubles(60, random);
    for (double& x : a) x = std::ldexp(x, power);
    exact_inverse_report report;
    expect_as_fractions(a, 60, "random 60 times 2^" + std::to_string(power), &report);
    EXPECT_EQ(report.by_fraction, 0) << power;
  }
}

// On a large matrix, a tie and a zero by cancellation, which no enclosure
// decides, by the exact verdict instead of the fractions: the 3 x 3 tie
// above, and a dense 3 x 3 whose inverse's element (1, 3) is 1·2 − 2·1 = 0
// over its determinant 18, each beside 57 rows of random doubles, the rows
// and columns then permuted.
TEST(ExactInverse, ProvesATieAndAZeroByTheExactVerdictOnALargeMatrix) {
  struct Case {
    std::vector<double> block;
    double expected;  // element (1, 3) of the block's inverse
  };
  const Case cases[] = {{{1, 1 + 0x1p-52, 0, 0, 1, 1.5, 0, 0, 1}, 1.5 + 0x1p-51},
                        {{1, 1, 2, 3, 1, 2, 1, 5, 1}, 0.0}};
  std::mt19937 random(60);
  for (const Case& c : cases) {
    const int n = 60;
    const Permuted p = beside_random_doubles(c.block, n, random);
    const std::vector<double>& a = p.a;
    exact_inverse_report report;
    expect_as_fractions(a, n, "block " + std::to_string(c.expected), &report);
    EXPECT_EQ(report.by_fraction, 0) << c.expected;
    EXPECT_GE(report.by_verdict, 1) << c.expected;
    // Element (1, 3) of the block's inverse is (column 1, row 3) of A's.
    const Block x = exact_of(a, n);
    const double element = x.get()[static_cast<std::size_t>(p.columns[0]) * n + p.rows[2]];
    EXPECT_EQ(std::bit_cast<std::uint64_t>(element), std::bit_cast<std::uint64_t>(c.expected));
  }
}

// An element so far below its row's largest that scaling the row to [1/2,
// 1) would round it away: row (R, M, t) with t = M·2^-k beside (−P, 0, Q)
// and (1, 0, 0), whose inverse's element (2, 1) is −(P·t / (Q·M) + R/M),
// −(2^800·2^-k + 2^-600) with the values below, which is −2^-600 without t.
// Alone, in a block-diagonal matrix beside random doubles with its rows and
// columns permuted (sparse), and as a row of random doubles scaled up by
// 2^200 with t in it (dense), from 3 to 40 rows; and the matrix a user met.
// Each element against the exact inverse of the test support.
TEST(ExactInverse, KeepsAnElementFarBelowItsRowsLargest) {
  struct Case {
    std::string name;
    int n;
    std::vector<double> a;
  };
  std::vector<Case> cases = {{"1e135 and 5e-324", 3, {1, 0, 0, -1e135, 0, 1e-135, 1e-270, 1, 5e-324}}};
  std::mt19937 random(1076);
  for (const int k : {1075, 1076, 1100, 1200}) {
    const double m = 0x1p200;
    const std::vector<double> core = {1, 0, 0, -0x1p400, 0, 0x1p-400, 0x1p-400, m, std::ldexp(m, -k)};
    const std::string name = "2^-" + std::to_string(k) + " of its row";
    cases.push_back({name, 3, core});
    for (const int n : {8, k == 1076 ? 40 : 20}) {
      // The exact inverse of the test support takes seconds at 40 rows:
      // the dense matrix there is of 20.
      cases.push_back({name + ", sparse " + std::to_string(n), n, beside_random_doubles(core, n, random).a});
      const int dense_rows = std::min(n, 20);
      std::vector<double> dense = random_doubles(dense_rows, random);
      const int row = dense_rows / 2;
      for (int j = 0; j < dense_rows; ++j) dense[static_cast<std::size_t>(row) * dense_rows + j] *= m;
      dense[static_cast<std::size_t>(row) * dense_rows + (row + 1) % dense_rows] = std::ldexp(m, -k);
      cases.push_back({name + ", dense " + std::to_string(dense_rows), dense_rows, dense});
    }
  }
  for (const Case& c : cases) expect_nearest(c.a, c.n, c.name);
}

// 1000 rows whose last is the one before it plus 2^-52 of another: regular
// as doubles, beyond the enclosure's reach, and with fractions of some 14
// GB. Refused for memory, at once, rather than left to GMP, which would end
// the process when memory ran out.
TEST(ExactInverse, RefusesFractionsThatCannotFitForMemory) {
  const int n = 1000;
  std::mt19937 random(1000);
  std::vector<double> a = random_doubles(n, random);
  for (int j = 0; j < n; ++j) {
    const std::size_t size = n;
    const std::size_t last = (size - 1) * size + j;
    a[last] = a[last - size] + 0x1p-52 * a[last - 2 * size];
  }
  exact_inverse_report report;
  double* x = nullptr;
  const std::string said =
      test::capture_stdout([&] { x = zeva::detail::exact_inverse_with_report(a.data(), n, n, &report); });
  EXPECT_EQ(x, nullptr);
  std::free(x);
  EXPECT_EQ(report.failure, exact_failure::kMemory);
  EXPECT_EQ(said, "\nError in matrix_zeva_exact: not enough memory.");
}

TEST(ExactInverse, ProvesTheZerosOfATriangularInverseByItsPattern) {
  const int n = 40;
  std::mt19937 random(7);
  std::vector<double> a = random_doubles(n, random);
  for (int i = 0; i < n; ++i) {
    for (int j = 0; j < i; ++j) a[static_cast<std::size_t>(i) * n + j] = 0;
    a[static_cast<std::size_t>(i) * n + i] += 4;
  }
  exact_inverse_report report;
  expect_as_fractions(a, n, "triangular", &report);
  EXPECT_EQ(report.by_pattern, n * (n - 1) / 2);
  EXPECT_EQ(report.by_fraction, 0);
}

TEST(ExactInverse, RefusesWithItsMessages) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::string prefix = "\nError in matrix_zeva_exact: ";
  struct Case {
    std::vector<double> a;
    int n;
    int m;
    const char* message;
  };
  const Case cases[] = {
      {{1, 2, 3, 4}, 2, 3, "matrix is't quadratic"},
      {{1}, 0, 0, "incorrect bound"},
      {{1, inf, 3, 4}, 2, 2, "an element is not finite"},
      {{nan}, 1, 1, "an element is not finite"},
      {{1, 2, 2, 4}, 2, 2, "detMatr=0 (matrix is vyrogdennaya)"},
      {{0}, 1, 1, "detMatr=0 (matrix is vyrogdennaya)"},
  };
  for (const Case& c : cases) {
    double* result = &*std::vector<double>{1.0}.begin();
    const std::string said =
        test::capture_stdout([&] { result = zeva::matrix_zeva_exact(c.a.data(), c.n, c.m); });
    EXPECT_EQ(result, nullptr) << c.message;
    EXPECT_EQ(said, prefix + c.message) << c.message;
  }
  const std::string said =
      test::capture_stdout([] { EXPECT_EQ(zeva::matrix_zeva_exact(nullptr, 2, 2), nullptr); });
  EXPECT_EQ(said, prefix + "pointer matr=0");
}

// Exactly singular at every size: Rosser's matrix, magic(10), and products
// of 100 rows one and two ranks short, whose rounded sums are not zero.
TEST(ExactInverse, RefusesEveryExactlySingularMatrix) {
  const std::vector<double> rosser = {611, 196, -192, 407,  -8,  -52,  -49, 29,  196, 899, 113,  -192, -71,
                                      -43, -8,  -44,  -192, 113, 899,  196, 61,  49,  8,   52,   407,  -192,
                                      196, 611, 8,    44,   59,  -23,  -8,  -71, 61,  8,   411,  -599, 208,
                                      208, -52, -43,  49,   44,  -599, 411, 208, 208, -49, -8,   8,    59,
                                      208, 208, 99,   -911, 29,  -44,  52,  -23, 208, 208, -911, 99};
  const std::vector<double> magic = {
      92, 99, 1,  8,  15, 67, 74, 51, 58, 40, 98, 80, 7,  14, 16, 73, 55, 57,  64, 41, 4,  81, 88, 20, 22,
      54, 56, 63, 70, 47, 85, 87, 19, 21, 3,  60, 62, 69, 71, 28, 86, 93, 25,  2,  9,  61, 68, 75, 52, 34,
      17, 24, 76, 83, 90, 42, 49, 26, 33, 65, 23, 5,  82, 89, 91, 48, 30, 32,  39, 66, 79, 6,  13, 95, 97,
      29, 31, 38, 45, 72, 10, 12, 94, 96, 78, 35, 37, 44, 46, 53, 11, 18, 100, 77, 84, 36, 43, 50, 27, 59};
  EXPECT_EQ(test::exact_inverse(rosser.data(), 8).divisor.sign(), 0);
  EXPECT_EQ(test::exact_inverse(magic.data(), 10).divisor.sign(), 0);
  std::vector<std::pair<std::vector<double>, int>> singular = {{rosser, 8}, {magic, 10}};
  std::mt19937 random(100);
  for (int short_by : {1, 2}) {
    const int n = 100;
    const std::vector<double> left = random_doubles(n, random);
    std::vector<double> right = random_doubles(n, random);
    std::vector<double> product(static_cast<std::size_t>(n) * n, 0.0);
    // Integers, so that the product is exact and its rank is n - short_by.
    for (double& x : right) x = std::round(8 * x);
    std::vector<double> small(left.size());
    for (std::size_t k = 0; k < left.size(); ++k) small[k] = std::round(8 * left[k]);
    for (int i = 0; i < n; ++i)
      for (int k = 0; k < n - short_by; ++k)
        for (int j = 0; j < n; ++j)
          product[static_cast<std::size_t>(i) * n + j] +=
              small[static_cast<std::size_t>(i) * n + k] * right[static_cast<std::size_t>(k) * n + j];
    singular.emplace_back(product, n);
  }
  for (const auto& [matrix, rows] : singular) {
    const std::vector<double>& a = matrix;
    const int n = rows;
    exact_inverse_report report;
    (void)test::capture_stdout([&] { EXPECT_EQ(exact_of(a, n, &report), nullptr) << n; });
    EXPECT_EQ(report.failure, exact_failure::kSingular) << n;
  }
}

}  // namespace
