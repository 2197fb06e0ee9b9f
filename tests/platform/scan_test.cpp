#include "platform/scan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/capture.h"

namespace {

struct NumberCase {
  const char* input;
  int result;
  double value;  // for scan_done
  const char* rest;
};

void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

class ScanInt : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScanInt, TakesTheLongestIntegerAndLeavesTheRest) {
  const NumberCase& c = GetParam();
  test::feed_stdin(c.input);
  int value = 12345;
  EXPECT_EQ(zeva::scan_int(stdin, &value), c.result);
  EXPECT_EQ(value, c.result == zeva::scan_done ? static_cast<int>(c.value) : 12345);
  EXPECT_EQ(test::rest_of_stdin(), c.rest);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanInt,
    ::testing::Values(
        NumberCase{"12abc", zeva::scan_done, 12, "abc"}, NumberCase{" \n\t -7 x", zeva::scan_done, -7, " x"},
        NumberCase{"+5", zeva::scan_done, 5, ""}, NumberCase{"2.0 2", zeva::scan_done, 2, ".0 2"},
        NumberCase{"007", zeva::scan_done, 7, ""},
        NumberCase{"2147483647 ", zeva::scan_done, 2147483647, " "},
        NumberCase{"-2147483648", zeva::scan_done, -2147483648.0, ""},
        NumberCase{"abc", zeva::scan_nothing, 0, "abc"}, NumberCase{"-abc", zeva::scan_nothing, 0, "-abc"},
        NumberCase{"+-1", zeva::scan_nothing, 0, "+-1"}, NumberCase{"-", zeva::scan_nothing, 0, "-"},
        NumberCase{".5", zeva::scan_nothing, 0, ".5"},
        NumberCase{"2147483648 1", zeva::scan_nothing, 0, "2147483648 1"},
        NumberCase{"-2147483649", zeva::scan_nothing, 0, "-2147483649"},
        NumberCase{"99999999999999999999999", zeva::scan_nothing, 0, "99999999999999999999999"},
        NumberCase{"", zeva::scan_end, 0, ""}, NumberCase{"  \n ", zeva::scan_end, 0, ""}));

class ScanDouble : public ::testing::TestWithParam<NumberCase> {};

TEST_P(ScanDouble, TakesWhatStrtodTakesAndLeavesTheRest) {
  const NumberCase& c = GetParam();
  test::feed_stdin(c.input);
  double value = 12345;
  EXPECT_EQ(zeva::scan_double(stdin, &value), c.result);
  if (c.result == zeva::scan_done && std::isnan(c.value))
    EXPECT_TRUE(std::isnan(value));
  else
    EXPECT_EQ(test::bits(value), test::bits(c.result == zeva::scan_done ? c.value : 12345));
  EXPECT_EQ(test::rest_of_stdin(), c.rest);
}

constexpr double inf = std::numeric_limits<double>::infinity();
constexpr double nan = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, ScanDouble,
    ::testing::Values(
        NumberCase{"1.5 2", zeva::scan_done, 1.5, " 2"}, NumberCase{"-.5e1x", zeva::scan_done, -5, "x"},
        NumberCase{"1.", zeva::scan_done, 1, ""}, NumberCase{"-0", zeva::scan_done, -0.0, ""},
        NumberCase{"1e", zeva::scan_done, 1, "e"}, NumberCase{"1e+x", zeva::scan_done, 1, "e+x"},
        NumberCase{"2E-2;", zeva::scan_done, 0.02, ";"}, NumberCase{"0x", zeva::scan_done, 0, "x"},
        NumberCase{"-0x.p", zeva::scan_done, -0.0, "x.p"}, NumberCase{"0x1p4 ", zeva::scan_done, 16, " "},
        NumberCase{"0X1.8P+1", zeva::scan_done, 3, ""}, NumberCase{"0x1pz", zeva::scan_done, 1, "pz"},
        NumberCase{"inf", zeva::scan_done, inf, ""}, NumberCase{"-Infinity!", zeva::scan_done, -inf, "!"},
        NumberCase{"infin", zeva::scan_done, inf, "in"}, NumberCase{"NaN", zeva::scan_done, nan, ""},
        NumberCase{"nan(", zeva::scan_done, nan, "("}, NumberCase{"nan(abc_1)x", zeva::scan_done, nan, "x"},
        NumberCase{"nan(a b)", zeva::scan_done, nan, "(a b)"}, NumberCase{"1e400", zeva::scan_done, inf, ""},
        NumberCase{"1e-400", zeva::scan_done, 0, ""},
        NumberCase{"4.9406564584124654e-324", zeva::scan_done, 4.9406564584124654e-324, ""},
        NumberCase{"0.1000000000000000055511151231257827", zeva::scan_done, 0.1, ""},
        NumberCase{".", zeva::scan_nothing, 0, "."}, NumberCase{".e1", zeva::scan_nothing, 0, ".e1"},
        NumberCase{"-", zeva::scan_nothing, 0, "-"}, NumberCase{"+", zeva::scan_nothing, 0, "+"},
        NumberCase{"in", zeva::scan_nothing, 0, "in"}, NumberCase{"na", zeva::scan_nothing, 0, "na"},
        NumberCase{"-abc", zeva::scan_nothing, 0, "-abc"}, NumberCase{"/e", zeva::scan_nothing, 0, "/e"},
        NumberCase{" \r\n", zeva::scan_end, 0, ""}));

TEST(ScanFloat, RoundsToSinglePrecision) {
  test::feed_stdin("0.1 1e39 x");
  float value = 0;
  EXPECT_EQ(zeva::scan_float(stdin, &value), zeva::scan_done);
  EXPECT_EQ(value, 0.1f);
  EXPECT_EQ(zeva::scan_float(stdin, &value), zeva::scan_done);
  EXPECT_EQ(value, std::numeric_limits<float>::infinity());
  // The white space before a failed number is consumed; the text is not.
  EXPECT_EQ(zeva::scan_float(stdin, &value), zeva::scan_nothing);
  EXPECT_EQ(test::rest_of_stdin(), "x");
}

TEST(ScanWord, StopsAtWhiteSpaceOrTheWidth) {
  const std::string long_word(200, 'w');
  test::feed_stdin("\n\t /h  next\n" + long_word + " ");
  char word[128];
  ASSERT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_done);
  EXPECT_STREQ(word, "/h");
  ASSERT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_done);
  EXPECT_STREQ(word, "next");
  ASSERT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_done);
  EXPECT_EQ(std::string(word), long_word.substr(0, 127));
  ASSERT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_done);
  EXPECT_EQ(std::string(word), long_word.substr(127));
  EXPECT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_end);
}

TEST(ScanWord, SeesWhatAFailedNumberLeft) {
  test::feed_stdin("-abc def");
  int value = 0;
  EXPECT_EQ(zeva::scan_int(stdin, &value), zeva::scan_nothing);
  double real = 0;
  EXPECT_EQ(zeva::scan_double(stdin, &real), zeva::scan_nothing);
  char word[128];
  ASSERT_EQ(zeva::scan_word(stdin, word, 127), zeva::scan_done);
  EXPECT_STREQ(word, "-abc");
}

TEST(ScanLine, ReadsUpToAndIncludingTheLineEnd) {
  test::TempFile file("first line\nsecond");
  std::FILE* stream = std::fopen(file.path(), "r");
  char line[1024];
  ASSERT_NE(zeva::scan_line(line, 1024, stream), nullptr);
  EXPECT_STREQ(line, "first line\n");
  ASSERT_NE(zeva::scan_line(line, 4, stream), nullptr);
  EXPECT_STREQ(line, "sec");
  ASSERT_NE(zeva::scan_line(line, 1024, stream), nullptr);
  EXPECT_STREQ(line, "ond");
  EXPECT_EQ(zeva::scan_line(line, 1024, stream), nullptr);
  zeva::scan_forget(stream);
  std::fclose(stream);
}

TEST(ScanStreams, KeepTheirUnreadTextApart) {
  test::TempFile file("1e+x");
  std::FILE* stream = std::fopen(file.path(), "r");
  test::feed_stdin("-y");
  double value = 0;
  EXPECT_EQ(zeva::scan_double(stream, &value), zeva::scan_done);
  EXPECT_EQ(zeva::scan_double(stdin, &value), zeva::scan_nothing);
  char line[16];
  ASSERT_NE(zeva::scan_line(line, 16, stream), nullptr);
  EXPECT_STREQ(line, "e+x");
  EXPECT_EQ(test::rest_of_stdin(), "-y");
  zeva::scan_forget(stream);
  std::fclose(stream);
}

}  // namespace
