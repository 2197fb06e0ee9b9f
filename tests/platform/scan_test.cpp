/*
 * Exercises the number, word and line readers on text put on standard input, in temporary files,
 * in pipes and in memory. A typical test feeds a text, calls a scan function through a reader, and
 * then compares the status, the stored value and the text still unread. That last check matters
 * because a reader looks ahead to find where a number ends and has to give back what the number
 * did not use. Reference values for the longer inputs come from strtod. Reads on one reader depend
 * on their order, since a later read starts where the earlier one stopped.
 */
#include "platform/detail/scan.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/capture.h"

namespace {

// One input with what a single read must make of it. `value` counts only when `result` is
// kScanDone; for the other results the tests expect the caller's variable to stay as it was.
// `rest` is the exact text that must remain, so it also shows how far the read went.
struct NumberCase {
  const char* input;
  int result;
  double value;  // for kScanDone
  const char* rest;
};

// GoogleTest finds this by argument-dependent lookup and uses it to name the failing parameter by
// its input text; without it the struct would be dumped as raw bytes.
void PrintTo(const NumberCase& c, std::ostream* os) { *os << '"' << c.input << '"'; }

// The parameterized tests run under the name Cases/ScanInt, so they do not clash with the plain
// TEST(ScanInt, ...) further down.
class ScanInt : public ::testing::TestWithParam<NumberCase> {};

// The variable starts at 12345, a value no row expects, so a failed read that wrote anything would
// show.
TEST_P(ScanInt, TakesTheLongestIntegerAndLeavesTheRest) {
  const NumberCase& c = GetParam();
  test::feed_stdin(c.input);
  int value = 12345;
  EXPECT_EQ(zeva::detail::scan_int(zeva::detail::stdin_reader(), &value), c.result);
  // The cast back to int is exact: a double holds every 32-bit integer without rounding.
  EXPECT_EQ(value, c.result == zeva::detail::kScanDone ? static_cast<int>(c.value) : 12345);
  EXPECT_EQ(test::rest_of_stdin(), c.rest);
}

// The rows pair each limit with its neighbour: 2147483647 converts, 2147483648 does not, and the
// overflowing digits stay unread instead of being clamped or cut. A sign without a digit behind it
// is given back too, so "+-1" remains whole. White space alone is the end of the input, not a
// failed number.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanInt,
    ::testing::Values(NumberCase{"12abc", zeva::detail::kScanDone, 12, "abc"},
                      NumberCase{" \n\t -7 x", zeva::detail::kScanDone, -7, " x"},
                      NumberCase{"+5", zeva::detail::kScanDone, 5, ""},
                      NumberCase{"2.0 2", zeva::detail::kScanDone, 2, ".0 2"},
                      NumberCase{"007", zeva::detail::kScanDone, 7, ""},
                      NumberCase{"2147483647 ", zeva::detail::kScanDone, 2147483647, " "},
                      NumberCase{"-2147483648", zeva::detail::kScanDone, -2147483648.0, ""},
                      NumberCase{"abc", zeva::detail::kScanNothing, 0, "abc"},
                      NumberCase{"-abc", zeva::detail::kScanNothing, 0, "-abc"},
                      NumberCase{"+-1", zeva::detail::kScanNothing, 0, "+-1"},
                      NumberCase{"-", zeva::detail::kScanNothing, 0, "-"},
                      NumberCase{".5", zeva::detail::kScanNothing, 0, ".5"},
                      NumberCase{"2147483648 1", zeva::detail::kScanNothing, 0, "2147483648 1"},
                      NumberCase{"-2147483649", zeva::detail::kScanNothing, 0, "-2147483649"},
                      NumberCase{"99999999999999999999999", zeva::detail::kScanNothing, 0,
                                 "99999999999999999999999"},
                      NumberCase{"", zeva::detail::kScanEnd, 0, ""},
                      NumberCase{"  \n ", zeva::detail::kScanEnd, 0, ""}));

class ScanDouble : public ::testing::TestWithParam<NumberCase> {};

// Values are compared by their bits, since == would accept 0 for the -0.0 that "-0" must give.
TEST_P(ScanDouble, TakesWhatStrtodTakesAndLeavesTheRest) {
  const NumberCase& c = GetParam();
  test::feed_stdin(c.input);
  double value = 12345;
  EXPECT_EQ(zeva::detail::scan_real<double>(zeva::detail::stdin_reader(), &value), c.result);
  // A NaN's sign and payload are left open here, so any NaN will do.
  if (c.result == zeva::detail::kScanDone && std::isnan(c.value))
    EXPECT_TRUE(std::isnan(value));
  else
    EXPECT_EQ(test::bits(value), test::bits(c.result == zeva::detail::kScanDone ? c.value : 12345));
  EXPECT_EQ(test::rest_of_stdin(), c.rest);
}

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

// Rows where the longest valid prefix is shorter than it first looks: "1e+x" is 1 with "e+x" given
// back, "0x" is 0 with "x" left, and "infin" is infinity with "in" left. Hexadecimal values work
// out as 0xa.8p1 = 10.5 * 2 = 21 and 0xFfp-4 = 255 / 16 = 15.9375. Overflow and underflow still
// count as conversions: 1e400 gives infinity and 1e-400 gives 0.
INSTANTIATE_TEST_SUITE_P(Cases, ScanDouble,
                         ::testing::Values(NumberCase{"1.5 2", zeva::detail::kScanDone, 1.5, " 2"},
                                           NumberCase{"-.5e1x", zeva::detail::kScanDone, -5, "x"},
                                           NumberCase{"1.", zeva::detail::kScanDone, 1, ""},
                                           NumberCase{"-0", zeva::detail::kScanDone, -0.0, ""},
                                           NumberCase{"1e", zeva::detail::kScanDone, 1, "e"},
                                           NumberCase{"1e+x", zeva::detail::kScanDone, 1, "e+x"},
                                           NumberCase{"2E-2;", zeva::detail::kScanDone, 0.02, ";"},
                                           NumberCase{"0x", zeva::detail::kScanDone, 0, "x"},
                                           NumberCase{"-0x.p", zeva::detail::kScanDone, -0.0, "x.p"},
                                           NumberCase{"0x1p4 ", zeva::detail::kScanDone, 16, " "},
                                           NumberCase{"0X1.8P+1", zeva::detail::kScanDone, 3, ""},
                                           NumberCase{"0x1ap0 ", zeva::detail::kScanDone, 26, " "},
                                           NumberCase{"0xa.8p1", zeva::detail::kScanDone, 21, ""},
                                           NumberCase{"0xFfp-4", zeva::detail::kScanDone, 15.9375, ""},
                                           NumberCase{"0x1pz", zeva::detail::kScanDone, 1, "pz"},
                                           NumberCase{"inf", zeva::detail::kScanDone, kInf, ""},
                                           NumberCase{"-Infinity!", zeva::detail::kScanDone, -kInf, "!"},
                                           NumberCase{"infin", zeva::detail::kScanDone, kInf, "in"},
                                           NumberCase{"NaN", zeva::detail::kScanDone, kNan, ""},
                                           NumberCase{"nan(", zeva::detail::kScanDone, kNan, "("},
                                           NumberCase{"nan(abc_1)x", zeva::detail::kScanDone, kNan, "x"},
                                           NumberCase{"nan(a b)", zeva::detail::kScanDone, kNan, "(a b)"},
                                           NumberCase{"1e400", zeva::detail::kScanDone, kInf, ""},
                                           NumberCase{"1e-400", zeva::detail::kScanDone, 0, ""},
                                           NumberCase{"4.9406564584124654e-324", zeva::detail::kScanDone,
                                                      4.9406564584124654e-324, ""},
                                           NumberCase{"0.1000000000000000055511151231257827",
                                                      zeva::detail::kScanDone, 0.1, ""},
                                           NumberCase{".", zeva::detail::kScanNothing, 0, "."},
                                           NumberCase{".e1", zeva::detail::kScanNothing, 0, ".e1"},
                                           NumberCase{"-", zeva::detail::kScanNothing, 0, "-"},
                                           NumberCase{"+", zeva::detail::kScanNothing, 0, "+"},
                                           NumberCase{"in", zeva::detail::kScanNothing, 0, "in"},
                                           NumberCase{"na", zeva::detail::kScanNothing, 0, "na"},
                                           NumberCase{"-abc", zeva::detail::kScanNothing, 0, "-abc"},
                                           NumberCase{"/e", zeva::detail::kScanNothing, 0, "/e"},
                                           NumberCase{" \r\n", zeva::detail::kScanEnd, 0, ""}));

// A text held in memory reads as a stream reads it when the number is all of
// the text, and is no number otherwise: white space around it included.
TEST_P(ScanDouble, ReadsAWholeTextAsAStreamReadsIt) {
  // Reuses the stream table with a stricter rule. "1." is a number either way, but "1e", which a
  // stream reads as 1 with "e" left, must fail here and leave 12345 in place. An empty or blank
  // text yields kScanNothing, where a stream would report kScanEnd.
  const NumberCase& c = GetParam();
  // This reader has no stream behind it; it only lends its storage to scan_real_text.
  zeva::detail::scan_reader scratch(nullptr, false);
  double value = 12345;
  // True when the stream read converted and left nothing, which is exactly when the text as a
  // whole is a number.
  const bool whole = c.result == zeva::detail::kScanDone && std::string(c.rest).empty();
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, c.input, &value),
            whole ? zeva::detail::kScanDone : zeva::detail::kScanNothing);
  if (whole && std::isnan(c.value))
    EXPECT_TRUE(std::isnan(value));
  else
    EXPECT_EQ(test::bits(value), test::bits(whole ? c.value : 12345));
}

// One scratch reader for many texts: nothing of a longer text before stays
// to be read with a shorter one, and a text of the limit's length is no
// number, as in a stream.
TEST(ScanDouble, ReadsTextAfterTextWithOneScratchReader) {
  // The order of the texts matters: "2" comes right after "123456789", so digits left over from
  // the longer text would turn the result into something other than 2.
  zeva::detail::scan_reader scratch(nullptr, false);
  double value = 0;
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, "123456789", &value), zeva::detail::kScanDone);
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, "2", &value), zeva::detail::kScanDone);
  EXPECT_EQ(value, 2);
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, "2 ", &value), zeva::detail::kScanNothing);
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, " 2", &value), zeva::detail::kScanNothing);
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, "", &value), zeva::detail::kScanNothing);
  // One digit and kNumberTextLimit - 2 zeros make kNumberTextLimit - 1 characters, the longest
  // text accepted. The extra "0" below brings it to the limit itself, and it is refused.
  const std::string below_limit = "1" + std::string(zeva::detail::kNumberTextLimit - 2, '0');
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, below_limit, &value), zeva::detail::kScanDone);
  EXPECT_EQ(value, std::strtod(below_limit.c_str(), nullptr));
  EXPECT_EQ(zeva::detail::scan_real_text(scratch, below_limit + "0", &value), zeva::detail::kScanNothing);
}

// Many numbers of every form, in a file large enough that numbers straddle
// the blocks it is read in: each must read exactly as strtod reads it.
TEST(ScanDouble, ReadsAFileOfEveryFormAsStrtodDoes) {
  // Forms the random cases rarely or never produce: a bare leading or trailing point, overflow and
  // underflow, signed NaN, the smallest subnormal in hexadecimal and decimal, and a decimal just
  // below the smallest normal double.
  const char* const edge_cases[] = {"1e+5", "-.5",  "5.",        "1e400",    "-1e-400",
                                    "inf",  "-nan", "0x1p-1074", "4.9e-324", "2.2250738585072011e-308"};
  // The fixed seed gives the same tokens on every run, so a failure can be repeated.
  std::mt19937_64 random(17);
  std::vector<std::string> tokens;
  char text[128];
  for (int k = 0; k < 60000; ++k) {
    // The random bits are taken directly as a double, which spreads the values over all exponents
    // and lets subnormals, infinities and NaNs turn up. A uniform distribution would hardly reach
    // the small ones.
    const unsigned long long u = random();
    double x = 0;
    std::memcpy(&x, &u, sizeof x);
    switch (k % 8) {
      // Seventeen significant digits are enough to identify any finite double.
      case 0:
        (void)std::snprintf(text, sizeof text, "%.17g", x);
        break;
      // Moderate values: an integer below 100000 scaled by a power of two from -40 to 39.
      case 1:
        (void)std::snprintf(text, sizeof text, "%g",
                            std::ldexp(static_cast<double>(u % 100000), static_cast<int>(u % 80) - 40));
        break;
      case 2:
        (void)std::snprintf(text, sizeof text, "%a", x);
        break;
      // Up to 40 digits before the point and 20 after it, far more than a double can hold, so
      // rounding has to take the distant digits into account. Exponents run from -350 to 349 and
      // reach both underflow and overflow. At most 67 characters result, which fits `text`.
      case 3: {
        std::string digits = std::to_string(u) + std::to_string(random()) + "." + std::to_string(random());
        (void)std::snprintf(text, sizeof text, "%s%se%+d", u % 2 ? "-" : "+", digits.c_str(),
                            static_cast<int>(u % 700) - 350);
        break;
      }
      case 4:
        (void)std::snprintf(text, sizeof text, "%s", edge_cases[u % 10]);
        break;
      // Remainders 5, 6 and 7 all land here: scientific notation with 0 to 19 digits after the
      // point.
      default:
        (void)std::snprintf(text, sizeof text, "%.*e", static_cast<int>(u % 20), x);
        break;
    }
    tokens.emplace_back(text);
  }
  // White space follows the last token as well, so the read after it must find the end of the
  // input and not another number.
  std::string contents;
  for (std::size_t k = 0; k < tokens.size(); ++k) contents += tokens[k] + (k % 7 == 0 ? "\n" : " ");
  test::TempFile file(contents);
  std::FILE* stream = std::fopen(file.path(), "r");
  zeva::detail::scan_reader reader(stream);
  for (const std::string& token : tokens) {
    double value = 0;
    ASSERT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanDone) << token;
    // NaNs are held to strtod's bits here, sign included, which is stricter than the table test
    // above.
    EXPECT_EQ(test::bits(value), test::bits(std::strtod(token.c_str(), nullptr))) << token;
  }
  double value = 0;
  EXPECT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanEnd);
  // All of them again in one read, each followed by white space.
  std::rewind(stream);
  // A new reader is needed after the rewind, because the first one has its own position and has
  // already met the end.
  zeva::detail::scan_reader again(stream);
  // One place more than there are tokens: the read has to look for another number and report
  // kScanEnd. With an exact fit it would stop at kScanDone without meeting the end.
  std::vector<double> values(tokens.size() + 1);
  std::size_t done = 0;
  EXPECT_EQ(zeva::detail::scan_reals(again, values.data(), values.size(), true, &done),
            zeva::detail::kScanEnd);
  ASSERT_EQ(done, tokens.size());
  for (std::size_t k = 0; k < tokens.size(); ++k)
    ASSERT_EQ(test::bits(values[k]), test::bits(std::strtod(tokens[k].c_str(), nullptr))) << tokens[k];
  (void)std::fclose(stream);
}

// Several numbers in one read stop at the first that is none, or, when
// each must be whole, at the first with text glued to it: what a read of
// each in turn would take is taken, and the rest left for the next read.
TEST(ScanDouble, ReadsSeveralUpToTheFirstThatFails) {
  // `whole` asks that each number be followed by white space or the end of the input; `done` is
  // how many numbers were stored before the read stopped.
  struct Case {
    const char* input;
    bool whole;
    int result;
    std::size_t done;
    const char* rest;
  };
  // The two "1 2.5x 3" rows show the difference. Without `whole`, 2.5 is stored and "x 3" remains,
  // so two are done. With it, 2.5 is not stored, yet "2.5x" is consumed as one piece, leaving " 3"
  // and one done. White space before a failure is consumed in both modes, as the tab row shows.
  const Case cases[] = {
      {"1 2.5 -3", false, zeva::detail::kScanDone, 3, ""},
      {"1 2.5 -3", true, zeva::detail::kScanDone, 3, ""},
      {"1 2.5x 3", false, zeva::detail::kScanNothing, 2, "x 3"},
      {"1 2.5x 3", true, zeva::detail::kScanNothing, 1, " 3"},
      {"1 2.5\tx", true, zeva::detail::kScanNothing, 2, "x"},
      {"1 -x 3", false, zeva::detail::kScanNothing, 1, "-x 3"},
      {"1 2.5", true, zeva::detail::kScanEnd, 2, ""},
      {"  \n", false, zeva::detail::kScanEnd, 0, ""},
  };
  for (const Case& c : cases) {
    test::TempFile file(c.input);
    std::FILE* stream = std::fopen(file.path(), "r");
    zeva::detail::scan_reader reader(stream);
    // The -7 marks places the read must not touch, and the 9 below shows that `done` is set even
    // when it is 0.
    double values[3] = {-7, -7, -7};
    std::size_t done = 9;
    EXPECT_EQ(zeva::detail::scan_reals(reader, values, 3, c.whole, &done), c.result) << c.input;
    EXPECT_EQ(done, c.done) << c.input;
    const double expected[3] = {1, 2.5, -3};
    // Places from `done` on must still hold -7: a number refused for the text glued to it may not
    // appear in the array either.
    for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(values[k], k < done ? expected[k] : -7) << c.input;
    // Starts empty because scan_line returns nullptr when nothing is left, and the comparison
    // still needs a valid string.
    char rest[16] = "";
    (void)zeva::detail::scan_line(rest, sizeof rest, reader);
    EXPECT_STREQ(rest, c.rest) << c.input;
    (void)std::fclose(stream);
  }
}

// The number has nine characters and is split at each inner position in turn. With `cut` at 6, the
// first block ends in "-12.5e" and the next begins with "+17", so a reader that decided at the
// block's end would stop at -12.5.
TEST(ScanDouble, ReadsANumberCutByTheEndOfABlock) {
  const std::string number = "-12.5e+17";
  for (std::size_t cut = 1; cut < number.size(); ++cut) {
    // Files are taken in blocks of 64 KiB: the number starts `cut` characters
    // before the end of the first.
    test::TempFile file(std::string(65536 - cut, ' ') + number + " 7");
    std::FILE* stream = std::fopen(file.path(), "r");
    zeva::detail::scan_reader reader(stream);
    double value = 0;
    EXPECT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanDone);
    EXPECT_EQ(value, -12.5e17) << cut;
    // The 7 behind it shows that the position is right after the crossing too.
    EXPECT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanDone);
    EXPECT_EQ(value, 7);
    (void)std::fclose(stream);
  }
}

// 1e39 is finite as a double but above the largest float, about 3.4e38, so it has to become
// infinity.
TEST(ScanFloat, RoundsToSinglePrecision) {
  test::feed_stdin("0.1 1e39 x");
  float value = 0;
  EXPECT_EQ(zeva::detail::scan_real<float>(zeva::detail::stdin_reader(), &value), zeva::detail::kScanDone);
  EXPECT_EQ(value, 0.1f);
  EXPECT_EQ(zeva::detail::scan_real<float>(zeva::detail::stdin_reader(), &value), zeva::detail::kScanDone);
  EXPECT_EQ(value, std::numeric_limits<float>::infinity());
  // The white space before a failed number is consumed; the text is not.
  EXPECT_EQ(zeva::detail::scan_real<float>(zeva::detail::stdin_reader(), &value), zeva::detail::kScanNothing);
  EXPECT_EQ(test::rest_of_stdin(), "x");
}

// The width leaves out the terminating zero, hence 127 for a buffer of 128. The 200 letters come
// back in two reads, 127 and then the remaining 73; a word that is cut continues in the next read.
TEST(ScanWord, StopsAtWhiteSpaceOrTheWidth) {
  const std::string long_word(200, 'w');
  test::feed_stdin("\n\t /h  next\n" + long_word + " ");
  char word[128];
  ASSERT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanDone);
  EXPECT_STREQ(word, "/h");
  ASSERT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanDone);
  EXPECT_STREQ(word, "next");
  ASSERT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanDone);
  EXPECT_EQ(std::string(word), long_word.substr(0, 127));
  ASSERT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanDone);
  EXPECT_EQ(std::string(word), long_word.substr(127));
  EXPECT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanEnd);
}

// A word of the full width, typed into a pipe that stays open: the read
// returns without waiting for the character after it.
TEST(ScanWord, ReturnsAFullWordWithoutLookingFurther) {
  // The pipe's writing end stays open after the word, so a read asking for one more character
  // would block instead of seeing the end of the input.
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  std::FILE* stream = fdopen(ends[0], "r");
  ASSERT_NE(stream, nullptr);
  zeva::detail::scan_reader reader(stream);
  const std::string word_typed(127, 'a');
  ASSERT_EQ(write(ends[1], word_typed.data(), word_typed.size()), 127);
  std::atomic<bool> read{false};
  std::atomic<bool> gave_up{false};
  // Waits up to ten seconds (1000 times 10 ms) for the read to return. If it has not, the space
  // and the close release it, so the test fails rather than hangs.
  std::thread watchdog([&] {
    for (int waited = 0; !read && waited < 1000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    gave_up = !read;
    (void)write(ends[1], " ", 1);
    close(ends[1]);
  });
  char word[128];
  const int result = zeva::detail::scan_word(reader, word, 127);
  // Set before the join, since the watchdog's loop ends early only on this flag.
  read = true;
  // The join comes before the stream is closed: the watchdog still writes to the pipe, and a write
  // with no reading end left would raise SIGPIPE.
  watchdog.join();
  EXPECT_FALSE(gave_up);
  EXPECT_EQ(result, zeva::detail::kScanDone);
  EXPECT_EQ(std::string(word), word_typed);
  (void)std::fclose(stream);
}

// Two failed reads in a row, of an int and of a double, must each give back the sign they took;
// otherwise the word would come out as "abc".
TEST(ScanWord, SeesWhatAFailedNumberLeft) {
  test::feed_stdin("-abc def");
  int value = 0;
  EXPECT_EQ(zeva::detail::scan_int(zeva::detail::stdin_reader(), &value), zeva::detail::kScanNothing);
  double real = 0;
  EXPECT_EQ(zeva::detail::scan_real<double>(zeva::detail::stdin_reader(), &real), zeva::detail::kScanNothing);
  char word[128];
  ASSERT_EQ(zeva::detail::scan_word(zeva::detail::stdin_reader(), word, 127), zeva::detail::kScanDone);
  EXPECT_STREQ(word, "-abc");
}

// Follows the contract of fgets: a size of 4 allows three characters and the terminating zero, so
// "second" arrives as "sec" and "ond". The last line has no line end and is still returned;
// nullptr comes only once nothing is left.
TEST(ScanLine, ReadsUpToAndIncludingTheLineEnd) {
  test::TempFile file("first line\nsecond");
  std::FILE* stream = std::fopen(file.path(), "r");
  zeva::detail::scan_reader reader(stream);
  char line[1024];
  ASSERT_NE(zeva::detail::scan_line(line, 1024, reader), nullptr);
  EXPECT_STREQ(line, "first line\n");
  ASSERT_NE(zeva::detail::scan_line(line, 4, reader), nullptr);
  EXPECT_STREQ(line, "sec");
  ASSERT_NE(zeva::detail::scan_line(line, 1024, reader), nullptr);
  EXPECT_STREQ(line, "ond");
  EXPECT_EQ(zeva::detail::scan_line(line, 1024, reader), nullptr);
  (void)std::fclose(stream);
}

// Both readers hold looked-ahead text at the same moment, "e+x" from the file and "-y" from
// standard input, before either is read again. Storage shared between them would mix the two.
TEST(ScanStreams, KeepTheirUnreadTextApart) {
  test::TempFile file("1e+x");
  std::FILE* stream = std::fopen(file.path(), "r");
  zeva::detail::scan_reader reader(stream);
  test::feed_stdin("-y");
  double value = 0;
  EXPECT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanDone);
  EXPECT_EQ(zeva::detail::scan_real<double>(zeva::detail::stdin_reader(), &value),
            zeva::detail::kScanNothing);
  char line[16];
  ASSERT_NE(zeva::detail::scan_line(line, 16, reader), nullptr);
  EXPECT_STREQ(line, "e+x");
  EXPECT_EQ(test::rest_of_stdin(), "-y");
  (void)std::fclose(stream);
}

namespace bounded {

using zeva::detail::kNumberTextLimit;

// A number's text up to the limit reads as strtod reads it; from the limit on
// it converts nothing and stays unread, as any failed number does.
struct LongNumber {
  // Becomes part of the test's name, so it may hold only letters, digits and underscores.
  const char* name;
  std::string text;
  bool converts;
};

// Builds a text of exactly `length` characters: a length of 6 with "5" gives "0.0005". `length`
// must be at least 2 plus the size of `end`, because the unsigned subtraction would wrap
// otherwise.
std::string zeros_then(std::size_t length, const std::string& end) {
  return "0." + std::string(length - 2 - end.size(), '0') + end;
}

class ScanLongNumber : public ::testing::TestWithParam<LongNumber> {};

TEST_P(ScanLongNumber, ReadsUpToTheLimitAndRefusesFromIt) {
  const LongNumber& c = GetParam();
  test::feed_stdin(c.text + " 7");
  double value = 12345;
  if (c.converts) {
    EXPECT_EQ(zeva::detail::scan_real<double>(zeva::detail::stdin_reader(), &value), zeva::detail::kScanDone);
    EXPECT_EQ(test::bits(value), test::bits(std::strtod(c.text.c_str(), nullptr)));
    EXPECT_EQ(test::rest_of_stdin(), " 7");
  } else {
    EXPECT_EQ(zeva::detail::scan_real<double>(zeva::detail::stdin_reader(), &value),
              zeva::detail::kScanNothing);
    EXPECT_EQ(value, 12345);
    // A refusal has to give back everything it looked at, so the full text is expected again,
    // however long it is.
    EXPECT_EQ(test::rest_of_stdin(), c.text + " 7");
  }
}

// The smallest subnormal is 2 to the power -1074 and has 1074 decimals, so 1100 of them print it
// exactly. The text is 1102 characters long, and its row passes only while the limit is above
// that.
std::string smallest_subnormal_exactly() {
  char text[1200];
  (void)std::snprintf(text, sizeof text, "%.1100f", std::numeric_limits<double>::denorm_min());
  return text;
}

// Length alone decides: the "exponent" row would be 1e1, or 10, once its leading zeros are
// dropped, and it is refused all the same. The rows run past the limit in different parts of a
// number, namely fraction, integer digits, exponent, hexadecimal digits and NaN payload.
INSTANTIATE_TEST_SUITE_P(
    Cases, ScanLongNumber,
    ::testing::Values(LongNumber{"exact_smallest_subnormal", smallest_subnormal_exactly(), true},
                      LongNumber{"below_the_limit", zeros_then(kNumberTextLimit - 1, "5"), true},
                      LongNumber{"at_the_limit", zeros_then(kNumberTextLimit, "5"), false},
                      LongNumber{"digits", std::string(kNumberTextLimit + 10, '1'), false},
                      LongNumber{"exponent", "1e" + std::string(kNumberTextLimit, '0') + "1", false},
                      LongNumber{"hexadecimal", "0x" + std::string(kNumberTextLimit, 'f'), false},
                      LongNumber{"nan_payload", "nan(" + std::string(kNumberTextLimit, 'q') + ")", false}),
    [](const ::testing::TestParamInfo<LongNumber>& info) { return std::string(info.param.name); });

// Leading zeros count towards the limit: the first text has kNumberTextLimit - 1 characters and
// gives 7, while the second, one character longer, is refused although its value would be 0.
TEST(ScanInt, RefusesATextOfTheLimit) {
  const std::string zeros = std::string(kNumberTextLimit - 2, '0') + "7";
  test::feed_stdin(zeros + " " + std::string(kNumberTextLimit, '0'));
  int value = 0;
  EXPECT_EQ(zeva::detail::scan_int(zeva::detail::stdin_reader(), &value), zeva::detail::kScanDone);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(zeva::detail::scan_int(zeva::detail::stdin_reader(), &value), zeva::detail::kScanNothing);
}

// "nan(" and a megabyte of letters through a pipe: the read gives up at the
// limit and takes no more of the pipe than it looked at, so the writer is
// still blocked on most of its megabyte when the read returns.
TEST(ScanDouble, TakesNoMoreOfAPipeThanTheLimit) {
  // The writer meets the closed pipe at the end.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  const std::string text = "nan(" + std::string(1 << 20, 'a');
  std::atomic<bool> written{false};
  // A single write may take only part of the text, so the loop continues from where it stopped.
  // Once the reading end is closed, write fails and the loop ends. `written` is therefore set in
  // that case too, and means something only before the close.
  std::thread writer([&] {
    std::size_t at = 0;
    while (at < text.size()) {
      const ssize_t wrote = write(ends[1], text.data() + at, text.size() - at);
      if (wrote <= 0) break;
      at += static_cast<std::size_t>(wrote);
    }
    written = true;
    close(ends[1]);
  });
  std::FILE* stream = fdopen(ends[0], "r");
  ASSERT_NE(stream, nullptr);
  zeva::detail::scan_reader reader(stream);
  double value = 0;
  EXPECT_EQ(zeva::detail::scan_real<double>(reader, &value), zeva::detail::kScanNothing);
  // Has to be checked while the stream is open, because closing it is what releases the writer.
  EXPECT_FALSE(written);
  // What it looked at is still there for the next read.
  char line[8];
  ASSERT_NE(zeva::detail::scan_line(line, 8, reader), nullptr);
  EXPECT_STREQ(line, "nan(aaa");
  (void)std::fclose(stream);
  // Joining before the stream is closed would wait forever on a writer blocked by the full pipe.
  writer.join();
  (void)std::signal(SIGPIPE, previous);
}

}  // namespace bounded

}  // namespace
