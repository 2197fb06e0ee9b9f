/*
 * Compares format_g with what printf writes for "%g", first on chosen edge values, then on ten
 * million generated doubles. Two helpers turn a double into a string, one by each route, so that a
 * comparison covers both length and characters. The generator has a fixed seed, so a mismatch
 * comes back on the next run.
 */
#include "platform/detail/format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>

namespace {

std::string printf_g(double x) {
  char text[64];
  (void)std::snprintf(text, sizeof text, "%g", x);
  return text;
}

std::string format_g(double x) {
  char text[zeva::detail::kFormatGRoom];
  // The returned length delimits the text, so no terminator is needed. Both arguments are
  // evaluated before the string is built, so it copies the buffer after format_g has filled it.
  return std::string(text, zeva::detail::format_g(text, x));
}

TEST(FormatG, WritesWhatPrintfWritesForEdgeValues) {
  // Several values sit where "%g" changes its form: 999999.5 rounds to six digits as 1e+06, while
  // 999999.4999 stays 999999.
  const double edges[] = {0.0,
                          -0.0,
                          std::numeric_limits<double>::infinity(),
                          -std::numeric_limits<double>::infinity(),
                          std::numeric_limits<double>::quiet_NaN(),
                          -std::numeric_limits<double>::quiet_NaN(),
                          std::numeric_limits<double>::denorm_min(),
                          -std::numeric_limits<double>::min(),
                          std::numeric_limits<double>::max(),
                          -std::numeric_limits<double>::max(),
                          1e-5,
                          9.999995e-5,
                          0.0001,
                          999999.5,
                          999999.4999,
                          100000,
                          1e6,
                          0.1,
                          1.0 / 3,
                          -2.5,
                          123456789};
  for (double x : edges) EXPECT_EQ(format_g(x), printf_g(x)) << printf_g(x);
}

// Ten million doubles: any bit pattern (NaNs with payloads and both signs,
// subnormals, huge magnitudes), numbers whose seventh digit is a 5 (so that
// the sixth rounds) and their neighbours, and short decimals of every size.
TEST(FormatG, WritesWhatPrintfWritesForTenMillionDoubles) {
  std::mt19937_64 random(42);
  long long mismatches = 0;
  for (int k = 0; k < 10'000'000; ++k) {
    const unsigned long long u = random();
    double x = 0;
    switch (k % 4) {
      case 0:
        std::memcpy(&x, &u, sizeof x);
        break;
      case 1:
      case 2: {
        // With u % 9000000 = 234567 this gives 1234567 / 10 * 10 + 5 = 1234565.
        const unsigned long long digits = (1000000 + u % 9000000) / 10 * 10 + 5;  // seven, the last a 5
        const double tie = static_cast<double>(digits);
        // The shift leaves 24 bits, so the cast is not negative and the exponent runs from -320 to
        // 319, far enough to reach subnormals and infinity.
        x = tie * std::pow(10.0, static_cast<int>(u >> 40) % 640 - 320);
        // Done before the sign is applied, so that stepping towards 0 makes the magnitude smaller.
        if (k % 4 == 2) x = std::nextafter(x, (u & 1) ? 0.0 : HUGE_VAL);
        if (u & 2) x = -x;
        break;
      }
      case 3:
        x = static_cast<double>(u % 1000000) * std::pow(10.0, static_cast<int>(u >> 40) % 40 - 25);
        break;
    }
    // The short circuit counts a mismatch only when the texts differ, and only the first ten are
    // printed.
    if (format_g(x) != printf_g(x) && ++mismatches <= 10)
      ADD_FAILURE() << printf_g(x) << " vs " << format_g(x);
  }
  EXPECT_EQ(mismatches, 0);
}

}  // namespace
