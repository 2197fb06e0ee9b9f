#include "exact/detail/written_inverse.h"

#include <gmpxx.h>
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "exact/detail/written_number.h"
#include "platform/detail/scan.h"
#include "support/capture.h"

namespace {

using zeva::detail::written_failure;
using zeva::detail::written_kind;
using zeva::detail::written_report;

// The truth these tests hold the library to: GMP's own rationals, by
// Gauss-Jordan elimination, from values the tests build apart from any text.
using Rationals = std::vector<mpq_class>;

// The inverse of the n x n rationals, or nothing for a singular matrix.
std::optional<Rationals> rational_inverse(Rationals a, int n) {
  const auto at = [n](Rationals& m, int i, int j) -> mpq_class& {
    return m[static_cast<std::size_t>(i) * n + j];
  };
  Rationals x(a.size());
  for (int i = 0; i < n; ++i) at(x, i, i) = 1;
  for (int k = 0; k < n; ++k) {
    int pivot = k;
    while (pivot < n && at(a, pivot, k) == 0) ++pivot;
    if (pivot == n) return std::nullopt;
    for (int j = 0; j < n; ++j) {
      std::swap(at(a, k, j), at(a, pivot, j));
      std::swap(at(x, k, j), at(x, pivot, j));
    }
    const mpq_class lead = at(a, k, k);
    for (int j = 0; j < n; ++j) {
      at(a, k, j) /= lead;
      at(x, k, j) /= lead;
    }
    for (int i = 0; i < n; ++i) {
      if (i == k || at(a, i, k) == 0) continue;
      const mpq_class factor = at(a, i, k);
      for (int j = 0; j < n; ++j) {
        at(a, i, j) -= factor * at(a, k, j);
        at(x, i, j) -= factor * at(x, k, j);
      }
    }
  }
  return x;
}

// Whether x is the double nearest q, ties to even: no double lies nearer,
// and at a tie x is the even one. Beyond the doubles' range x is ±inf, and
// below half the least subnormal ±0 (+0 for an exact zero).
bool is_nearest(double x, const mpq_class& q) {
  if (std::isnan(x)) return false;
  if (q == 0) return x == 0 && !std::signbit(x);
  if ((q < 0) != std::signbit(x)) return false;
  // Halfway from the largest double to 2^1024: 2^1024 - 2^970.
  const mpq_class largest_halfway((mpz_class(1) << 1024) - (mpz_class(1) << 970));
  if (std::isinf(x)) return abs(q) >= largest_halfway;
  const mpq_class here(x);
  for (const double toward : {-HUGE_VAL, HUGE_VAL}) {
    const double next = std::nextafter(x, toward);
    const mpq_class there = std::isinf(next) ? largest_halfway * 2 - here : mpq_class(next);
    const int side = cmp(abs(q - here), abs(q - there));
    const bool even = (std::bit_cast<std::uint64_t>(x) & 1) == 0;
    if (side > 0 || (side == 0 && !even)) return false;
  }
  return true;
}

struct Freed {
  void operator()(void* block) const { std::free(block); }
};

// A matrix as texts and as the rationals they stand for, built apart.
struct Written {
  std::vector<std::string> texts;
  Rationals values;
  std::vector<const char*> pointers() const {
    std::vector<const char*> p;
    for (const std::string& t : texts) p.push_back(t.c_str());
    return p;
  }
};

// Decimal texts of `digits` places, units/10^digits for each value of units.
Written decimals(const std::vector<long long>& units, int digits) {
  Written w;
  mpz_class scale;
  mpz_ui_pow_ui(scale.get_mpz_t(), 10, static_cast<unsigned long>(digits));
  for (const long long u : units) {
    const std::string whole = std::to_string(std::llabs(u) / static_cast<long long>(scale.get_si()));
    std::string part = std::to_string(std::llabs(u) % static_cast<long long>(scale.get_si()));
    part.insert(0, static_cast<std::size_t>(digits) - part.size(), '0');
    w.texts.push_back((u < 0 ? "-" : "") + whole + "." + part);
    w.values.push_back(mpq_class(mpz_class(static_cast<long>(u)), scale));
  }
  return w;
}

void expect_nearest_inverse(const Written& w, int n, const std::string& name) {
  const std::optional<Rationals> truth = rational_inverse(w.values, n);
  ASSERT_TRUE(truth.has_value()) << name;
  const std::vector<const char*> texts = w.pointers();
  const std::unique_ptr<double, Freed> x(zeva::matrix_zeva_as_written(texts.data(), n, n));
  ASSERT_NE(x, nullptr) << name;
  int wrong = 0;
  for (int k = 0; k < n * n; ++k)
    if (!is_nearest(x.get()[k], (*truth)[static_cast<std::size_t>(k)]) && ++wrong <= 3)
      ADD_FAILURE() << name << ": element (" << k / n + 1 << ", " << k % n + 1 << ") is " << x.get()[k];
}

TEST(ReadWritten, TakesEachTextAsTheRationalItDenotes) {
  struct Case {
    const char* text;
    mpq_class value;
  };
  const std::vector<Case> cases = {{"0.1", mpq_class(1, 10)},
                                   {"1e-3", mpq_class(1, 1000)},
                                   {"0x1.8p1", mpq_class(3)},
                                   {"-2.50", mpq_class(-5, 2)},
                                   {"+.5", mpq_class(1, 2)},
                                   {"7.", mpq_class(7)},
                                   {"0x.8", mpq_class(1, 2)},
                                   {"0XAp-2", mpq_class(5, 2)},
                                   {"1E+2", mpq_class(100)},
                                   {"-0", mpq_class(0)},
                                   {"0.000", mpq_class(0)},
                                   {"125e-3", mpq_class(1, 8)},
                                   {"3.14159", mpq_class(314159, 100000)}};
  for (const Case& c : cases) {
    zeva::detail::written_number number;
    ASSERT_EQ(zeva::detail::read_written(c.text, &number), written_kind::kNumber) << c.text;
    mpq_class value(number.digits);
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 2, static_cast<unsigned long>(std::labs(number.twos)));
    value *= number.twos >= 0 ? mpq_class(power) : mpq_class(1, power);
    mpz_ui_pow_ui(power.get_mpz_t(), 5, static_cast<unsigned long>(std::labs(number.fives)));
    value *= number.fives >= 0 ? mpq_class(power) : mpq_class(1, power);
    EXPECT_TRUE(value == c.value) << c.text;
    // The digits hold no factor the exponents could take.
    EXPECT_TRUE(number.digits == 0 || (number.digits % 2 != 0 && number.digits % 5 != 0)) << c.text;
  }
}

// What strtod takes whole is a number, and nothing else is.
TEST(ReadWritten, AgreesWithStrtodOnWhatIsANumber) {
  const std::vector<std::string> texts = {
      "1",    "1e",    "1e+",  "0x",  "0x1p", "0x1p3",         ".",  "-.",  "1.5.6",     " 1",  "1 ",
      "e5",   "0x.p1", "1e5x", "--1", "+-1",  "0x1.fffp-1074", "1d", "inf", "-Infinity", "nan", "NaN(abc_1)",
      "nan(", "infin", "0b1"};
  for (const std::string& text : texts) {
    char* stop = nullptr;
    const double value = zeva::detail::c_strtod(text.c_str(), &stop);
    const bool whole = !text.empty() && stop == text.c_str() + text.size() && text[0] != ' ';
    zeva::detail::written_number number;
    const written_kind kind = zeva::detail::read_written(text, &number);
    EXPECT_EQ(kind != written_kind::kNotANumber, whole) << text;
    if (whole) {
      EXPECT_EQ(kind == written_kind::kNotFinite, !std::isfinite(value)) << text;
    }
  }
}

// 0.1 ... 0.9 and its kin: rows in arithmetic progression, or a row the sum
// of two others, are singular as written, though their doubles are not.
TEST(WrittenInverse, DecimalsSingularAsWrittenAreRefused) {
  std::mt19937_64 random(7);
  for (int n = 3; n <= 12; ++n) {
    std::vector<long long> units(static_cast<std::size_t>(n) * n);
    for (long long& u : units) u = static_cast<long long>(random() % 1999) - 999;
    for (int j = 0; j < n; ++j) units[static_cast<std::size_t>(n - 1) * n + j] = units[j] + units[n + j];
    std::vector<long long> progression(static_cast<std::size_t>(n) * n);
    for (std::size_t k = 0; k < progression.size(); ++k) progression[k] = 1 + static_cast<long long>(k);
    const std::vector<std::pair<std::string, Written>> cases = {{"sum of rows", decimals(units, 2)},
                                                                {"progression", decimals(progression, 1)}};
    for (const auto& [name, w] : cases) {
      ASSERT_FALSE(rational_inverse(w.values, n).has_value()) << name << " " << n;
      const std::vector<const char*> texts = w.pointers();
      written_report report;
      const std::string said = test::capture_stdout([&] {
        EXPECT_EQ(zeva::detail::written_inverse_with_report(texts.data(), n, n, &report), nullptr);
      });
      EXPECT_EQ(report.failure, written_failure::kSingular) << name << " " << n;
      EXPECT_EQ(said, "\nError in matrix_zeva_as_written: detMatr=0 (matrix is vyrogdennaya)");
    }
  }
  // The doubles of 0.1 ... 0.9 are regular: the exact inverse of doubles
  // inverts them.
  std::vector<double> doubles;
  for (int k = 1; k <= 9; ++k) doubles.push_back(k / 10.0);
  const std::unique_ptr<double, Freed> regular(zeva::matrix_zeva_exact(doubles.data(), 3, 3));
  EXPECT_NE(regular, nullptr);
}

TEST(WrittenInverse, EachElementIsNearestTheInverseAsWritten) {
  std::mt19937_64 random(11);
  for (int n = 1; n <= 9; ++n) {
    std::vector<long long> units(static_cast<std::size_t>(n) * n);
    for (long long& u : units) u = static_cast<long long>(random() % 2000001) - 1000000;
    expect_nearest_inverse(decimals(units, 3 + n % 4), n, "random decimals " + std::to_string(n));
  }
  // Hilbert matrices with 1/k typed as its decimal of 20 places.
  for (const int n : {4, 8, 12}) {
    Written w;
    mpz_class scale;
    mpz_ui_pow_ui(scale.get_mpz_t(), 10, 20);
    for (int i = 1; i <= n; ++i)
      for (int j = 1; j <= n; ++j) {
        const mpz_class digits = scale / (i + j - 1);
        std::string text = digits.get_str();
        text.insert(0, 21 - text.size(), '0');
        text.insert(1, ".");
        w.texts.push_back(text);
        w.values.push_back(mpq_class(digits, scale));
      }
    expect_nearest_inverse(w, n, "hilbert " + std::to_string(n));
  }
}

TEST(WrittenInverse, ReachesBeyondTheDoublesOnTheWay) {
  // Elements far outside the doubles as written, and hexadecimal beside
  // decimal: the inverse's elements inside the range are still nearest,
  // and those outside are ±inf and ±0.
  Written w;
  const auto add = [&w](const char* text, const mpq_class& value) {
    w.texts.emplace_back(text);
    w.values.push_back(value);
  };
  mpz_class big;
  mpz_ui_pow_ui(big.get_mpz_t(), 10, 400);
  add("1e400", mpq_class(big));
  add("0x1p-3", mpq_class(1, 8));
  add("0", mpq_class(0));
  add("0", mpq_class(0));
  add("-1e-400", mpq_class(-1, big));
  add("3.5", mpq_class(7, 2));
  add("1e-400", mpq_class(1, big));
  add("0.1", mpq_class(1, 10));
  add("2", mpq_class(2));
  expect_nearest_inverse(w, 3, "beyond the range");
  // Reciprocals near the ends of the doubles: above 2^1000, in the
  // subnormals, at and beyond their least.
  for (const int exponent : {-305, -307, 308, 310, 320, 323, 324, 330}) {
    Written one;
    mpz_class power;
    mpz_ui_pow_ui(power.get_mpz_t(), 10, static_cast<unsigned long>(std::abs(exponent)));
    one.texts.push_back("3e" + std::to_string(exponent));
    one.values.push_back(exponent >= 0 ? mpq_class(3 * power) : mpq_class(3, power));
    expect_nearest_inverse(one, 1, "3e" + std::to_string(exponent));
  }
  // A value whose power of ten alone is larger than memory: decided by its
  // size, never formed.
  const char* huge[] = {"1e-1000000000000"};
  const std::unique_ptr<double, Freed> x(zeva::matrix_zeva_as_written(huge, 1, 1));
  ASSERT_NE(x, nullptr);
  EXPECT_EQ(*x, HUGE_VAL);
  const char* tiny[] = {"-1e1000000000000"};
  const std::unique_ptr<double, Freed> y(zeva::matrix_zeva_as_written(tiny, 1, 1));
  ASSERT_NE(y, nullptr);
  EXPECT_TRUE(*y == 0 && std::signbit(*y));
}

// [[1, x, 0], [0, 1, y], [0, 0, 1]] has x·y at (1, 3) of its inverse. With
// x = 0.1 and y = 10·(1 + 2^-53) as written that is 1 + 2^-53, a tie,
// which goes to the even 1; their doubles' product lies above the tie.
TEST(WrittenInverse, ATieOnlyAsWrittenGoesToEven) {
  Written w;
  const mpq_class y = mpq_class(10) * (1 + mpq_class(1, mpz_class(1) << 53));
  const std::vector<std::pair<std::string, mpq_class>> elements = {
      {"1", 1}, {"0.1", mpq_class(1, 10)},
      {"0", 0}, {"0", 0},
      {"1", 1}, {"10.0000000000000011102230246251565404236316680908203125", y},
      {"0", 0}, {"0", 0},
      {"1", 1}};
  for (const auto& [text, value] : elements) {
    w.texts.push_back(text);
    w.values.push_back(value);
  }
  expect_nearest_inverse(w, 3, "tie as written");
  const std::vector<const char*> texts = w.pointers();
  const std::unique_ptr<double, Freed> written(zeva::matrix_zeva_as_written(texts.data(), 3, 3));
  ASSERT_NE(written, nullptr);
  EXPECT_EQ(written.get()[2], 1.0);
  std::vector<double> doubles;
  for (const std::string& text : w.texts) doubles.push_back(std::strtod(text.c_str(), nullptr));
  const std::unique_ptr<double, Freed> read(zeva::matrix_zeva_exact(doubles.data(), 3, 3));
  ASSERT_NE(read, nullptr);
  EXPECT_EQ(read.get()[2], std::nextafter(1.0, 2.0));
}

TEST(WrittenInverse, DoublesAsWrittenGoTheDoublesWay) {
  const char* texts[] = {"2", "1", "0.5", "0x1p-1074", "3", "1", "4", "0", "-1.25"};
  written_report report;
  const std::unique_ptr<double, Freed> x(zeva::detail::written_inverse_with_report(texts, 3, 3, &report));
  ASSERT_NE(x, nullptr);
  EXPECT_TRUE(report.all_doubles);
  const double doubles[] = {2, 1, 0.5, 0x1p-1074, 3, 1, 4, 0, -1.25};
  const std::unique_ptr<double, Freed> y(zeva::matrix_zeva_exact(doubles, 3, 3));
  ASSERT_NE(y, nullptr);
  for (int k = 0; k < 9; ++k)
    EXPECT_EQ(std::bit_cast<std::uint64_t>(x.get()[k]), std::bit_cast<std::uint64_t>(y.get()[k]));
  const char* decimal[] = {"0.1"};
  const std::unique_ptr<double, Freed> z(zeva::detail::written_inverse_with_report(decimal, 1, 1, &report));
  ASSERT_NE(z, nullptr);
  EXPECT_FALSE(report.all_doubles);
  EXPECT_EQ(*z, 10.0);
}

TEST(WrittenInverse, RefusesWithTheElementNamed) {
  const char* bad_text[] = {"1", "2", "x", "4"};
  const char* infinite[] = {"1", "-inf", "3", "4"};
  const char* missing[] = {"1", "2", "3", nullptr};
  const char* nan[] = {"nan(7)"};
  const char* zero_row[] = {"1", "2", "0", "-0.0"};
  const char* vast[] = {"1e-100000000000", "1", "1", "2"};
  struct Case {
    const char* const* texts;
    int n;
    int m;
    written_failure failure;
    const char* message;
  };
  const std::vector<Case> cases = {
      {nullptr, 2, 2, written_failure::kArgument, "\nError in matrix_zeva_as_written: pointer matr=0"},
      {bad_text, 0, 2, written_failure::kArgument, "\nError in matrix_zeva_as_written: incorrect bound"},
      {bad_text, 1, 4, written_failure::kArgument,
       "\nError in matrix_zeva_as_written: matrix is't quadratic"},
      {bad_text, 2, 2, written_failure::kNotANumber,
       "\nError in matrix_zeva_as_written: element [2,1] is not a number"},
      {infinite, 2, 2, written_failure::kNotFinite,
       "\nError in matrix_zeva_as_written: element [1,2] is not finite"},
      {missing, 2, 2, written_failure::kNotANumber,
       "\nError in matrix_zeva_as_written: element [2,2] is not a number"},
      {nan, 1, 1, written_failure::kNotFinite,
       "\nError in matrix_zeva_as_written: element [1,1] is not finite"},
      {zero_row, 2, 2, written_failure::kSingular,
       "\nError in matrix_zeva_as_written: detMatr=0 (matrix is vyrogdennaya)"},
      {vast, 2, 2, written_failure::kMemory, "\nError in matrix_zeva_as_written: not enough memory."},
  };
  for (const Case& c : cases) {
    written_report report;
    const std::string said = test::capture_stdout(
        [&] { EXPECT_EQ(zeva::detail::written_inverse_with_report(c.texts, c.n, c.m, &report), nullptr); });
    EXPECT_EQ(said, c.message);
    EXPECT_EQ(report.failure, c.failure) << c.message;
    const std::string fractions_said =
        test::capture_stdout([&] { EXPECT_EQ(zeva::matrix_zeva_fractions(c.texts, c.n, c.m), nullptr); });
    EXPECT_EQ(fractions_said, std::string(c.message).replace(10, 22, "matrix_zeva_fractions"));
  }
}

// Integer matrices whose inverses' fractions the tests know from GMP's own
// rationals: each text in lowest terms, the integers without a "/1".
TEST(WrittenFractions, AreTheExactInverseInLowestTerms) {
  std::mt19937_64 random(3);
  for (int n = 2; n <= 30; n += n < 8 ? 1 : 7) {
    Written w;
    for (int k = 0; k < n * n; ++k) {
      const long value = static_cast<long>(random() % 201) - 100;
      w.texts.push_back(std::to_string(value));
      w.values.push_back(mpq_class(value));
    }
    const std::optional<Rationals> truth = rational_inverse(w.values, n);
    ASSERT_TRUE(truth.has_value()) << n;
    const std::vector<const char*> texts = w.pointers();
    const std::unique_ptr<char*, Freed> fractions(zeva::matrix_zeva_fractions(texts.data(), n, n));
    ASSERT_NE(fractions, nullptr) << n;
    for (int k = 0; k < n * n; ++k)
      ASSERT_EQ(std::string(fractions.get()[k]), (*truth)[static_cast<std::size_t>(k)].get_str())
          << n << " " << k;
  }
  // Decimals and hexadecimals, and a unimodular matrix whose inverse is of
  // integers.
  const char* mixed[] = {"0.1", "0x1p-2", "-3", "2.5e-1"};
  const std::unique_ptr<char*, Freed> m(zeva::matrix_zeva_fractions(mixed, 2, 2));
  ASSERT_NE(m, nullptr);
  // det = 0.1·0.25 + 0.75 = 0.775 = 31/40.
  EXPECT_EQ(std::string(m.get()[0]), "10/31");
  EXPECT_EQ(std::string(m.get()[1]), "-10/31");
  EXPECT_EQ(std::string(m.get()[2]), "120/31");
  EXPECT_EQ(std::string(m.get()[3]), "4/31");
  const char* unimodular[] = {"2", "3", "1", "2"};
  const std::unique_ptr<char*, Freed> u(zeva::matrix_zeva_fractions(unimodular, 2, 2));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(std::string(u.get()[0]) + " " + u.get()[1] + " " + u.get()[2] + " " + u.get()[3], "2 -3 -1 2");
}

}  // namespace
