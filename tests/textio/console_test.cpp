/*
 * Exercises the console and file input helpers against scripted standard input and temporary
 * files, checking return values, exact printed messages and what is left unread. An error flag
 * persists between calls: failures set it to 1, while a successful numeric read or a successful
 * close puts it back to 0. Most tests therefore read the flag straight after the call they
 * concern, before another can change it. Input is fed first, the call runs under output capture,
 * and the remaining input is examined last because that examination consumes it.
 */
#include <zeva/textio/console.h>

#include <gtest/gtest.h>

#include <limits>
#include <string>

#include "support/capture.h"

namespace {

using test::capture_stdout;

TEST(PrintError, WritesOnANewLineAndRaisesTheFlag) {
  test::feed_stdin("1");
  zeva::input_int("");  // clears the flag
  EXPECT_EQ(zeva::get_error_flag(), 0);
  EXPECT_EQ(capture_stdout([] { zeva::print_error("Error: something"); }), "\nError: something");
  EXPECT_EQ(zeva::get_error_flag(), 1);
}

// The number ends at the first character that cannot extend it, so "12abc" gives 12 and "abc"
// stays for the next reader.
TEST(InputInt, ReturnsTheNumberAndLeavesWhatFollows) {
  test::feed_stdin("12abc");
  int value = 0;
  EXPECT_EQ(capture_stdout([&] { value = zeva::input_int("\nInput dim-strok: "); }), "\nInput dim-strok: ");
  EXPECT_EQ(value, 12);
  EXPECT_EQ(zeva::get_error_flag(), 0);
  EXPECT_EQ(test::rest_of_stdin(), "abc");
}

// A text that holds no number, and what must still be unread after the refusal: leading white
// space is consumed, everything from the first other character on is kept.
struct BadInput {
  const char* text;
  const char* rest;
};

class PromptedReadRefuses : public ::testing::TestWithParam<BadInput> {};

// Runs the same text through the int, float and double readers, feeding it anew each time because
// a refused read may already have consumed its white space. The prompt comes out before the read
// is tried, so it precedes the error message.
TEST_P(PromptedReadRefuses, ReportsIncorrectInputAndLeavesTheText) {
  for (int kind = 0; kind < 3; ++kind) {
    test::feed_stdin(GetParam().text);
    const std::string written = capture_stdout([&] {
      if (kind == 0) zeva::input_int("p>");
      if (kind == 1) zeva::input_float("p>");
      if (kind == 2) zeva::input_double("p>");
    });
    EXPECT_EQ(written, "p>\nError: incorrect input") << kind;
    EXPECT_EQ(zeva::get_error_flag(), 1);
    EXPECT_EQ(test::rest_of_stdin(), GetParam().rest) << kind;
  }
}

// "-abc" must come back whole, sign included, although a minus may begin a number. Blank and empty
// texts both end with nothing unread and are still errors.
INSTANTIATE_TEST_SUITE_P(Texts, PromptedReadRefuses,
                         ::testing::Values(BadInput{"abc", "abc"}, BadInput{"-abc", "-abc"},
                                           BadInput{" /e\n", "/e\n"}, BadInput{"  \n ", ""},
                                           BadInput{"", ""}));

// 99999999999 exceeds the largest 32-bit int, 2147483647. It is neither clamped nor partly
// consumed: all its digits remain unread.
TEST(InputInt, RefusesANumberBeyondItsRange) {
  test::feed_stdin("99999999999 1");
  EXPECT_EQ(capture_stdout([] { zeva::input_int(""); }), "\nError: incorrect input");
  EXPECT_EQ(test::rest_of_stdin(), "99999999999 1");
}

TEST(InputDouble, ReadsEveryFormStrtodKnows) {
  // Three successive reads share this one feed, each skipping the blank left before its number.
  test::feed_stdin("-1.5e-3 0x10 inf");
  EXPECT_EQ(zeva::input_double(""), -1.5e-3);
  EXPECT_EQ(zeva::input_double(""), 16);
  EXPECT_EQ(zeva::input_double(""), std::numeric_limits<double>::infinity());
  EXPECT_EQ(zeva::get_error_flag(), 0);
  test::feed_stdin("0.1");
  // Compared with 0.1f because the float nearest to 0.1 differs from the double 0.1.
  EXPECT_EQ(zeva::input_float(""), 0.1f);
}

// After the good read of 7 the skip returns 0 and removes nothing. The next read passes the blank
// and fails at "x"; the skip then removes just that "x", leaving "yz", and the flag stays raised.
TEST(SkipInputSymbol, ThrowsAwayOneCharacterOnlyAfterAFailure) {
  test::feed_stdin("7 xyz");
  zeva::input_int("");
  EXPECT_EQ(zeva::skip_input_symbol(), 0);
  EXPECT_EQ(capture_stdout([] { zeva::input_int(""); }), "\nError: incorrect input");
  EXPECT_EQ(zeva::skip_input_symbol(), 1);
  EXPECT_EQ(zeva::get_error_flag(), 1);
  EXPECT_EQ(test::rest_of_stdin(), "yz");
}

TEST(OpenFile, ReportsAFileThatCannotBeOpenedInEitherMode) {
  // A non-null start value, never dereferenced, so that the null seen afterwards must come from
  // the call.
  std::FILE* file = reinterpret_cast<std::FILE*>(1);
  EXPECT_EQ(capture_stdout([&] { file = zeva::open_file("/no/such/dir/file.txt", "r"); }),
            "\nError: incorrect file name (file not found)");
  EXPECT_EQ(file, nullptr);
  EXPECT_EQ(zeva::get_error_flag(), 1);
  EXPECT_EQ(capture_stdout([&] { file = zeva::open_file("/no/such/dir/file.txt", "w"); }),
            "\nError: incorrect file name (file not found)");
  EXPECT_EQ(file, nullptr);
}

TEST(OpenFile, OpensAndCloseFileClearsTheFlag) {
  test::TempFile existing("2 2");
  std::FILE* file = zeva::open_file(existing.path(), "r");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(zeva::get_error_flag(), 0);
  // Raises the flag on purpose, so that the 0 after closing shows that the close cleared it.
  zeva::print_error("x");
  EXPECT_EQ(capture_stdout([&] { zeva::close_file(file); }), "");
  EXPECT_EQ(zeva::get_error_flag(), 0);
}

TEST(CloseFile, ReportsNull) {
  EXPECT_EQ(capture_stdout([] { zeva::close_file(nullptr); }), "\nError: file is't open");
  EXPECT_EQ(zeva::get_error_flag(), 1);
}

TEST(CloseWrittenFile, TellsWhenTheTextNeverReachedTheFile) {
  // On Linux, writes to this device fail for lack of space. The short text first sits in the stdio
  // buffer, so the failure may surface only when closing flushes it.
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  (void)std::fputs("text", full);
  EXPECT_EQ(zeva::close_written_file(full), 0);
  test::TempFile scratch("");
  std::FILE* file = std::fopen(scratch.path(), "w");
  (void)std::fputs("text", file);
  EXPECT_EQ(zeva::close_written_file(file), 1);
  EXPECT_EQ(test::read_file(scratch.path()), "text");
}

// The first line, 2000 characters, is longer than the buffer and needs several reads. Each test
// gets a fresh fixture, hence a stream at the start of the file.
class InputLineFromFile : public ::testing::Test {
 protected:
  void SetUp() override { file_ = std::fopen(lines_.path(), "r"); }
  void TearDown() override { zeva::close_file(file_); }
  test::TempFile lines_{std::string(2000, 'a') + "\nshort\n"};
  std::FILE* file_ = nullptr;
  char line_[1024] = {};
};

// Length 1023 leaves 1022 characters plus the terminator. The first line thus arrives as 1022 and
// then 2000 - 1022 = 978 characters with its newline; the fourth call meets the end of the file
// and returns null.
TEST_F(InputLineFromFile, ReadsAtMostLenMinusOneCharacters) {
  EXPECT_EQ(zeva::input_line_from_file(line_, 1023, file_), line_);
  EXPECT_EQ(std::string(line_), std::string(1022, 'a'));
  EXPECT_EQ(zeva::get_error_flag(), 0);
  EXPECT_EQ(zeva::input_line_from_file(line_, 1023, file_), line_);
  EXPECT_EQ(std::string(line_), std::string(978, 'a') + "\n");
  EXPECT_EQ(zeva::input_line_from_file(line_, 1023, file_), line_);
  EXPECT_STREQ(line_, "short\n");
  char* result = line_;
  EXPECT_EQ(capture_stdout([&] { result = zeva::input_line_from_file(line_, 1023, file_); }),
            "\nError: can't read file, it can't close");
  EXPECT_EQ(result, nullptr);
}

TEST_F(InputLineFromFile, RefusesLengthsOutsideItsBuffer) {
  char* result = line_;
  EXPECT_EQ(capture_stdout([&] { result = zeva::input_line_from_file(line_, 1024, file_); }),
            "\nError: incorrect length");
  EXPECT_EQ(result, nullptr);
  EXPECT_EQ(capture_stdout([&] { result = zeva::input_line_from_file(line_, -1, file_); }),
            "\nError: incorrect length");
  EXPECT_EQ(capture_stdout([&] { result = zeva::input_line_from_file(line_, 10, nullptr); }),
            "\nError: file is't open, it can't read");
  EXPECT_EQ(result, nullptr);
}

// Lengths 0 and 1 pass the length check but leave no room for a character beside the terminator,
// so they are reported as failed reads. The stream stays usable: length 3 then yields two
// characters.
TEST_F(InputLineFromFile, ReadsNothingWithRoomForNoCharacter) {
  for (int len : {0, 1}) {
    char* result = line_;
    EXPECT_EQ(capture_stdout([&] { result = zeva::input_line_from_file(line_, len, file_); }),
              "\nError: can't read file, it can't close")
        << len;
    EXPECT_EQ(result, nullptr);
  }
  EXPECT_EQ(zeva::input_line_from_file(line_, 3, file_), line_);
  EXPECT_STREQ(line_, "aa");
}

// A stream closed with std::fclose, and one opened after it at the same
// address, share nothing: the second reads its own line. And what the first
// read leaves is still in its stream, for stdio to read.
TEST(InputLineFromFiles, KeepNothingOfAStreamOnceTheyReturn) {
  const test::TempFile a("line of a\nrest of a\n", "a.txt");
  const test::TempFile b("line of b\n", "b.txt");
  char line[1024];
  std::FILE* first = std::fopen(a.path(), "r");
  ASSERT_NE(first, nullptr);
  ASSERT_EQ(zeva::input_line_from_file(line, 1023, first), line);
  EXPECT_STREQ(line, "line of a\n");
  char rest[64] = {};
  ASSERT_NE(std::fgets(rest, sizeof rest, first), nullptr);
  EXPECT_STREQ(rest, "rest of a\n");
  (void)std::fclose(first);
  // Opened only after the first stream is closed, since two streams open together could not have
  // the same address.
  std::FILE* second = std::fopen(b.path(), "r");
  ASSERT_NE(second, nullptr);
  // glibc's own allocator gives the closed stream's address back to the
  // next one opened (a sanitizer's holds it back a while).
  ASSERT_EQ(zeva::input_line_from_file(line, 1023, second), line);
  EXPECT_STREQ(line, "line of b\n");
  (void)std::fclose(second);
}

}  // namespace
