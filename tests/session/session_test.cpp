// Whole sessions of the built program: scripted standard input, matrix files
// in a scratch directory, standard output compared byte for byte.

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <zeva/elimination/inverse.h>
#include <zeva/textio/matrix_text.h>
#include "session/program.h"
#include "support/capture.h"
#include "support/dialogue.h"
#include "support/exact.h"

namespace {

using namespace std::string_literals;
using test::exec_zeva;
using test::Files;
using test::Outcome;
using test::run_zeva;

using test::dialogue::banner;
using test::dialogue::help;
using test::dialogue::keyboard_counts;
using test::dialogue::missing;
using test::dialogue::null_screen;
using test::dialogue::prompt;
using test::dialogue::singular;
// What the dialogue adds after a reading error, when there is no matrix to show, under a name that
// reads well in the expected outputs below.
const std::string& no_matrix = test::dialogue::after_null;

// The dialogue's whole answer to a matrix it could read, without the prompt that follows. The
// second argument is not always an inverse: where there is none, the cases pass the message that
// stands in its place, or null_screen alone for the 1x1 zero.
std::string shown(const std::string& matrix, const std::string& inverse) {
  return "\nYour matrix is" + matrix + "\n\nmatrix^-1=" + inverse;
}
// The answer for a matrix that is shown but has no inverse: the message comes right after
// "matrix^-1=", then the text of a null matrix.
std::string refused(const std::string& matrix, const std::string& message) {
  return shown(matrix, message + null_screen);
}

using Element = const char* (*)(int i, int j);

// The elements follow in row order, a blank after each and no line end between rows, since the
// reader needs only white space between numbers. For n = 2 and the identity the text is "2 2", a
// line end, then "1 0 0 1 ".
std::string matrix_file(int n, Element element) {
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  // The indices passed to element start at 0, while the program's messages count rows and columns
  // from 1.
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) text += element(i, j) + " "s;
  return text;
}

// The screen form of an n x n matrix: an empty line before each row, a tab after each element, the
// last one included, and no line end at the close. The strings must match to the last tab, because
// the outputs are compared whole.
std::string matrix_screen(int n, Element element) {
  std::string text = "\nMatrix " + std::to_string(n) + "x" + std::to_string(n) + ":";
  for (int i = 0; i < n; ++i) {
    text += "\n\n";
    for (int j = 0; j < n; ++j) text += element(i, j) + "\t"s;
  }
  return text;
}

// The identity is its own inverse, so one screen text serves as both the matrix and the expected
// inverse.
const char* identity(int i, int j) { return i == j ? "1" : "0"; }
std::string identity_file(int n) { return matrix_file(n, identity); }
// Ones on the diagonal and above it. Its determinant is 1 for every n, so the inverse has whole
// elements, which print without rounding.
const char* upper_ones(int i, int j) { return j >= i ? "1" : "0"; }
// Each row of upper_ones minus the row below it leaves a single 1, which is why the inverse needs
// just 1 on the diagonal and -1 beside it. For n = 3 the row 1 1 1 times the columns (1,0,0),
// (-1,1,0) and (0,-1,1) gives 1, 0, 0.
const char* upper_ones_inverse(int i, int j) {
  if (j == i) return "1";
  return j == i + 1 ? "-1" : "0";
}
std::string identity_screen(int n) { return matrix_screen(n, identity); }

// One scripted session: what is typed, the files that lie in the working folder, and the complete
// standard output expected for them.
struct Dialogue {
  // The Hostile cases take their test names from this, so it must keep to letters, digits and
  // underscores and be unique among them, as GoogleTest requires of parameter names.
  const char* name;
  std::string input;
  // The names are relative to the scratch folder, which is the program's working folder, so the
  // input can name the files as they stand here.
  Files files;
  std::string output;
};

// One fixture for two instantiations, Dialogues and Hostile; both go through the single test body
// below.
class Session : public ::testing::TestWithParam<Dialogue> {};

// Runs the program without arguments, which starts the dialogue. Standard error is not compared
// here; the warnings that go there have tests of their own.
TEST_P(Session, WritesExactlyTheDialogue) {
  const Dialogue& d = GetParam();
  const Outcome run = run_zeva(d.input, d.files);
  EXPECT_EQ(run.out, d.output);
  // A matrix that cannot be read or inverted ends its own turn and not the session, so the status
  // is 0 in the cases full of errors too, whether the session ends by /e or by the end of the
  // input.
  EXPECT_EQ(run.status, 0);
}

// The determinant is 1*4 - 2*3 = -2, so the inverse is (4 -2; -3 1) divided by -2, that is -2 1
// and 1.5 -0.5.
const std::string two_by_two = "\nMatrix 2x2:\n\n1\t2\t\n\n3\t4\t";
const std::string two_by_two_inverse = "\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t";

// Each expected output is the banner and a prompt, then for each word an answer and a new prompt;
// /e and the end of the input add nothing after the last prompt. A word that fails as a count is
// not used up: after "/k x" the x is tried next as a file name, and "/k" followed by "/e" still
// quits. An element that cannot be read stays 0: "2 2 1 2 3" is inverted as 1 2 / 3 0, whose
// determinant -6 gives 0 0.333333 / 0.5 -0.166667.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, Session,
    ::testing::Values(
        Dialogue{"Exit", "/e\n", {}, banner + prompt},
        Dialogue{"HelpTwiceOnOneLine", "/h /h /e\n", {}, banner + prompt + help + prompt + help + prompt},
        Dialogue{"CommandsAreExactWords",
                 "/H /E /K /h2 help /e",
                 {},
                 banner + prompt + missing + prompt + missing + prompt + missing + prompt + missing + prompt +
                     missing + prompt},
        Dialogue{"OneByOne",
                 "one.txt\n/e\n",
                 {{"one.txt", "1 1 4"}},
                 banner + prompt + shown("\nMatrix 1x1:\n\n4\t", "\nMatrix 1x1:\n\n0.25\t") + prompt},
        Dialogue{"TwoByTwoThenEndOfInput",
                 "m.txt",
                 {{"m.txt", "2 2\n1 2\n3 4\n"}},
                 banner + prompt + shown(two_by_two, two_by_two_inverse) + prompt},
        Dialogue{"NegativeZerosOfTheInverse",
                 "m.txt /e",
                 {{"m.txt", "3 3 2 1 1 1 3 2 1 0 0"}},
                 banner + prompt +
                     shown("\nMatrix 3x3:\n\n2\t1\t1\t\n\n1\t3\t2\t\n\n1\t0\t0\t",
                           "\nMatrix 3x3:\n\n-0\t-0\t1\t\n\n-2\t1\t3\t\n\n3\t-1\t-5\t") +
                     prompt},
        // The stepped form drowns these in a factor of about 1e16 (its
        // inverses: rows -0.121212 0.0294118 0.030303, -0 -0.0882353 -0,
        // -0.272727 7.12443e-18 -0.181818; and 0 1, 1 -1e-20); what is shown
        // is the exact inverse, rounded.
        Dialogue{
            "InverseOfACancellingStepIsRecomputed",
            "c.txt t.txt /e",
            {{"c.txt", "3 3 -6 -2 -1 7 -9 0 9 3 -4"}, {"t.txt", "2 2 1e-20 1 1 1"}},
            banner + prompt +
                shown("\nMatrix 3x3:\n\n-6\t-2\t-1\t\n\n7\t-9\t0\t\n\n9\t3\t-4\t",
                      "\nMatrix 3x3:\n\n-0.0962567\t0.0294118\t0.0240642\t\n\n-0.0748663\t-0.0882353\t"
                      "0.0187166\t\n\n-0.272727\t-0\t-0.181818\t") +
                prompt +
                shown("\nMatrix 2x2:\n\n1e-20\t1\t\n\n1\t1\t", "\nMatrix 2x2:\n\n-1\t1\t\n\n1\t-1e-20\t") +
                prompt},
        // Rows or columns of very different scales, and factors beyond the
        // range: each shown inverse is the exact inverse rounded, where the
        // elimination alone gives 2.1e+06 500000 -3.55e+06 / 2 0.5 -3.25 /
        // 600 -3.55271e-13 -800, four wrong elements for the second (its
        // last row is -6 -2 -1's README neighbour times 2^40), "division by
        // 0" for the third, inf -nan / 0 1 and 1e-308 0 / 0 -0 for the last.
        Dialogue{
            "ScalesAndRangeOfTheInverse",
            "s.txt r.txt f.txt t.txt h.txt /e",
            {{"s.txt", "3 3 -8e-06 8 0.003 -5e-06 7 -0.006 -6e-06 6 0.001"},
             {"r.txt", "3 3 -6 -2 -1 7 -9 0 9895604649984 3298534883328 -4398046511104"},
             {"f.txt", "2 2 1e-160 1 1e160 2"},
             {"t.txt", "2 2 1e-310 0 0 1"},
             {"h.txt", "2 2 1e308 1e308 1e308 -1e308"}},
            banner + prompt +
                shown("\nMatrix 3x3:\n\n-8e-06\t8\t0.003\t\n\n-5e-06\t7\t-0.006\t\n\n-6e-06\t6\t0.001\t",
                      "\nMatrix "
                      "3x3:\n\n2.15e+06\t500000\t-3.45e+06\t\n\n2.05\t0.5\t-3.15\t\n\n600\t0\t-800\t") +
                prompt +
                shown(
                    "\nMatrix 3x3:\n\n-6\t-2\t-1\t\n\n7\t-9\t0\t\n\n9.8956e+12\t3.29853e+12\t-4.39805e+12\t",
                    "\nMatrix 3x3:\n\n-0.0962567\t0.0294118\t2.18862e-14\t\n\n-0.0748663\t-0.0882353\t"
                    "1.70226e-14\t\n\n-0.272727\t-0\t-1.65363e-13\t") +
                prompt +
                shown("\nMatrix 2x2:\n\n1e-160\t1\t\n\n1e+160\t2\t",
                      "\nMatrix 2x2:\n\n-2e-160\t1e-160\t\n\n1\t-9.99989e-321\t") +
                prompt +
                shown("\nMatrix 2x2:\n\n1e-310\t0\t\n\n0\t1\t", "\nMatrix 2x2:\n\ninf\t0\t\n\n0\t1\t") +
                prompt +
                shown("\nMatrix 2x2:\n\n1e+308\t1e+308\t\n\n1e+308\t-1e+308\t",
                      "\nMatrix 2x2:\n\n5e-309\t5e-309\t\n\n5e-309\t-5e-309\t") +
                prompt},
        Dialogue{"UnreadableCounts",
                 "a b c d e /e",
                 {{"a", "x"}, {"b", "0 3"}, {"c", "2"}, {"d", "2 -1"}, {"e", "2147483647 2147483647"}},
                 banner + prompt + "\nError in input_matrix_from_file: can't read dim-strok from file a" +
                     no_matrix + prompt + "\nError in input_matrix_from_file: dim-strok<=0 in file b" +
                     no_matrix + prompt +
                     "\nError in input_matrix_from_file: can't read dim-stolbcov from file c" + no_matrix +
                     prompt + "\nError in input_matrix_from_file: dim-stolbcov<=0 in file d" + no_matrix +
                     prompt + "\nError in input_matrix_from_file: not enough memory." + no_matrix + prompt},
        Dialogue{"ElementMissingShowsWhatWasRead",
                 "short.txt /e",
                 {{"short.txt", "2 2 1 2 3"}},
                 banner + prompt +
                     "\nError in input_matrix_from_file: can't read matrix [2,2] from file short.txt" +
                     shown("\nMatrix 2x2:\n\n1\t2\t\n\n3\t0\t",
                           "\nMatrix 2x2:\n\n0\t0.333333\t\n\n0.5\t-0.166667\t") +
                     prompt},
        Dialogue{"NotSquare",
                 "wide.txt /e",
                 {{"wide.txt", "2 3 1 3 4 -1 3 2"}},
                 banner + prompt +
                     refused("\nMatrix 2x3:\n\n1\t3\t4\t\n\n-1\t3\t2\t",
                             "\nError in matrix_zeva: matrix is't quadratic") +
                     prompt},
        Dialogue{"Singular",
                 "s.txt /e",
                 {{"s.txt", "3 3 1 2 3 4 5 6 7 8 9"}},
                 banner + prompt + refused("\nMatrix 3x3:\n\n1\t2\t3\t\n\n4\t5\t6\t\n\n7\t8\t9\t", singular) +
                     prompt},
        Dialogue{"OneByOneZeroHasNoMessage",
                 "z.txt /e",
                 {{"z.txt", "1 1 0"}},
                 banner + prompt + shown("\nMatrix 1x1:\n\n0\t", null_screen) + prompt},
        // The stepped form's factor -1e-30 / 1e300 underflows to -0 and
        // wipes out the upper row: the pivoted inverse stands in.
        Dialogue{"UnderflowingFactorIsInverted",
                 "d.txt /e",
                 {{"d.txt", "2 2 1e300 0 1e-30 1"}},
                 banner + prompt +
                     shown("\nMatrix 2x2:\n\n1e+300\t0\t\n\n1e-30\t1\t",
                           "\nMatrix 2x2:\n\n1e-300\t0\t\n\n-0\t1\t") +
                     prompt},
        // 13 rows: the identity, and the triangle of ones whose inverse has
        // 1 on its diagonal and -1 just above it.
        Dialogue{"ThirteenRowsAreInverted",
                 "big.txt tri.txt /e",
                 {{"big.txt", identity_file(13)}, {"tri.txt", matrix_file(13, upper_ones)}},
                 banner + prompt + shown(identity_screen(13), identity_screen(13)) + prompt +
                     shown(matrix_screen(13, upper_ones), matrix_screen(13, upper_ones_inverse)) + prompt},
        Dialogue{"Keyboard",
                 "/k\n2 2\n1 2\n3 4\n/e\n",
                 {},
                 banner + prompt + keyboard_counts +
                     "Input matrix[1,1]: Input matrix[1,2]: Input matrix[2,1]: Input matrix[2,2]: " +
                     shown(two_by_two, two_by_two_inverse) + prompt},
        Dialogue{"KeyboardCountNotANumber",
                 "/k x\n",
                 {},
                 banner + prompt + "\nInput dim-strok: \nError: incorrect input" + no_matrix + prompt +
                     missing + prompt},
        Dialogue{"ExitTypedAtTheKeyboardPrompt",
                 "/k\n/e\n",
                 {},
                 banner + prompt + "\nInput dim-strok: \nError: incorrect input" + no_matrix + prompt},
        Dialogue{"KeyboardCountsNotPositive",
                 "/k 0 /k 2 -3 /e",
                 {},
                 banner + prompt + "\nInput dim-strok: \nError in input_matrix_from_keyboard: dim-strok<=0" +
                     no_matrix + prompt + keyboard_counts +
                     "\nError in input_matrix_from_keyboard: dim-stolbcov<=0" + no_matrix + prompt},
        Dialogue{"KeyboardCountBeyondInt",
                 "/k 3000000000 /e",
                 {},
                 banner + prompt + "\nInput dim-strok: \nError: incorrect input" + no_matrix + prompt +
                     missing + prompt},
        Dialogue{"KeyboardElementFailsAndItsTextIsTheNextWord",
                 "/k 1 2 5 q.txt",
                 {{"q.txt", "1 1 -4"}},
                 banner + prompt + keyboard_counts +
                     "Input matrix[1,1]: Input matrix[1,2]: \nError: incorrect input" +
                     refused("\nMatrix 1x2:\n\n5\t0\t", "\nError in matrix_zeva: matrix is't quadratic") +
                     prompt + shown("\nMatrix 1x1:\n\n-4\t", "\nMatrix 1x1:\n\n-0.25\t") + prompt},
        Dialogue{"EndOfInputInsideTheKeyboardReader",
                 "/k 2",
                 {},
                 banner + prompt + keyboard_counts + "\nError: incorrect input" + no_matrix + prompt},
        Dialogue{"EndOfInputAtOnce", "", {}, banner + prompt},
        Dialogue{"BlankInputOnly", "  \n\t\n", {}, banner + prompt},
        Dialogue{"ALongWordIsCutAt127",
                 std::string(127, 'a') + std::string(73, 'b') + " /e",
                 {{std::string(73, 'b'), "1 1 8"}},
                 banner + prompt + missing + prompt +
                     shown("\nMatrix 1x1:\n\n8\t", "\nMatrix 1x1:\n\n0.125\t") + prompt},
        Dialogue{"ABlankSplitsAFileName",
                 "my file.txt\n/e",
                 {{"file.txt", "1 1 2"}},
                 banner + prompt + missing + prompt +
                     shown("\nMatrix 1x1:\n\n2\t", "\nMatrix 1x1:\n\n0.5\t") + prompt}));

// A word of 2^20 characters is read 127 at a time, each piece a file name.
std::string megabyte_word_output() {
  std::string out = banner + prompt;
  // Adding 126 before the division rounds it up: 1048576 characters make 8256 pieces of 127 and a
  // last one of 64, so 8257 answers. The scratch folder holds no file, so each piece is answered
  // as a missing one.
  for (int word = 0; word < ((1 << 20) + 126) / 127; ++word) out += missing + prompt;
  return out;
}

// The screen form of a single element, used for the matrix and for its inverse. The argument is
// the text the program prints, not the one in the file: 0x1p-2 is shown as 0.25 with the inverse
// 4, and 1e400 as inf with the inverse 0.
std::string one_by_one(const std::string& element) { return "\nMatrix 1x1:\n\n" + element + "\t"; }

// What a user may feed the program: none of it may crash it, hang it or get
// anything but the messages of the operations that meet it.
INSTANTIATE_TEST_SUITE_P(
    Hostile, Session,
    ::testing::Values(
        Dialogue{"BinaryFile",
                 "png zeros nul",
                 {{"png", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR\xff\xfe"s},
                  {"zeros", std::string(64, '\0')},
                  {"nul", "2 2 1\0 2 3"s}},
                 banner + prompt + "\nError in input_matrix_from_file: can't read dim-strok from file png" +
                     no_matrix + prompt +
                     "\nError in input_matrix_from_file: can't read dim-strok from file zeros" + no_matrix +
                     prompt + "\nError in input_matrix_from_file: can't read matrix [1,2] from file nul" +
                     refused("\nMatrix 2x2:\n\n1\t0\t\n\n0\t0\t", singular) + prompt},
        Dialogue{"DirectoryAndUnreadableFile",
                 "dir/.. /proc/self/mem",
                 {{"dir/file", "1 1 1"}},
                 banner + prompt +
                     "\nError in input_matrix_from_file: can't read dim-strok from file dir/.." + no_matrix +
                     prompt +
                     "\nError in input_matrix_from_file: can't read dim-strok from file /proc/self/mem" +
                     no_matrix + prompt},
        Dialogue{"AWordOfAMegabyte", std::string(1 << 20, 'a'), {}, megabyte_word_output()},
        Dialogue{"CountsBeyondMemory",
                 "huge overflow negative",
                 {{"huge", "2147483647 2147483647 1"},
                  {"overflow", "2147483647 1073741825"},
                  {"negative", "-5 3"}},
                 banner + prompt + "\nError in input_matrix_from_file: not enough memory." + no_matrix +
                     prompt + "\nError in input_matrix_from_file: not enough memory." + no_matrix + prompt +
                     "\nError in input_matrix_from_file: dim-strok<=0 in file negative" + no_matrix + prompt},
        Dialogue{"TextsThatAreNotNumbers",
                 "minus plus dot",
                 {{"minus", "1 1 -"}, {"plus", "1 1 +"}, {"dot", "1 1 ."}},
                 banner + prompt +
                     "\nError in input_matrix_from_file: can't read matrix [1,1] from file minus" +
                     shown(one_by_one("0"), null_screen) + prompt +
                     "\nError in input_matrix_from_file: can't read matrix [1,1] from file plus" +
                     shown(one_by_one("0"), null_screen) + prompt +
                     "\nError in input_matrix_from_file: can't read matrix [1,1] from file dot" +
                     shown(one_by_one("0"), null_screen) + prompt},
        Dialogue{"PrefixesOfNumbers",
                 "e x nan inf hex big small zero",
                 {{"e", "1 1 1e"},
                  {"x", "1 1 0x"},
                  {"nan", "1 1 nan("},
                  {"inf", "1 1 infinity"},
                  {"hex", "1 1 0x1p-2"},
                  {"big", "1 1 1e400"},
                  {"small", "1 1 1e-400"},
                  {"zero", "1 1 -0"}},
                 banner + prompt + shown(one_by_one("1"), one_by_one("1")) + prompt +
                     shown(one_by_one("0"), null_screen) + prompt + shown(one_by_one("nan"), null_screen) +
                     prompt + shown(one_by_one("inf"), one_by_one("0")) + prompt +
                     shown(one_by_one("0.25"), one_by_one("4")) + prompt +
                     shown(one_by_one("inf"), one_by_one("0")) + prompt +
                     shown(one_by_one("0"), null_screen) + prompt + shown(one_by_one("-0"), null_screen) +
                     prompt},
        Dialogue{
            "NaNAndInfinitiesThroughTheCycle",
            "nan inf infs mixed",
            {{"nan", "2 2 nan 1 1 1"},
             {"inf", "2 2 inf 0 0 1"},
             {"infs", "3 3 inf inf inf inf inf inf inf inf inf"},
             {"mixed", "2 2 inf 1 1 1"}},
            banner + prompt + refused("\nMatrix 2x2:\n\nnan\t1\t\n\n1\t1\t", singular) + prompt +
                shown("\nMatrix 2x2:\n\ninf\t0\t\n\n0\t1\t", "\nMatrix 2x2:\n\n0\t0\t\n\n0\t1\t") + prompt +
                refused("\nMatrix 3x3:\n\ninf\tinf\tinf\t\n\ninf\tinf\tinf\t\n\ninf\tinf\tinf\t", singular) +
                prompt +
                shown("\nMatrix 2x2:\n\ninf\t1\t\n\n1\t1\t",
                      "Error in matrix_zeva: division by 0" + null_screen) +
                prompt},
        // The name typed holds a NUL character: it names no file, not the
        // file its first characters name.
        Dialogue{"NameWithANulNamesNoFile",
                 std::string("a.txt\0zzz /e", 12),
                 {{"a.txt", "2 2 1 2 3 4"}},
                 banner + prompt + missing + prompt},
        Dialogue{"LineEnds",
                 "crlf\r\nbare",
                 {{"crlf", "2 2\r\n1 2\r\n3 4\r\n"}, {"bare", "2 2\n1 2\n3 4"}},
                 banner + prompt + shown(two_by_two, two_by_two_inverse) + prompt +
                     shown(two_by_two, two_by_two_inverse) + prompt},
        Dialogue{"WordsOf127And128Characters",
                 std::string(127, 'c') + " " + std::string(128, 'd'),
                 {{std::string(127, 'c'), "1 1 2"}, {"d", "1 1 5"}},
                 banner + prompt + shown(one_by_one("2"), one_by_one("0.5")) + prompt + missing + prompt +
                     shown(one_by_one("5"), one_by_one("0.2")) + prompt},
        Dialogue{"EndOfInputInTheMiddleOfTheElements",
                 "/k 2 2 1",
                 {},
                 banner + prompt + keyboard_counts +
                     "Input matrix[1,1]: Input matrix[1,2]: \nError: incorrect input" +
                     refused("\nMatrix 2x2:\n\n1\t0\t\n\n0\t0\t", singular) + prompt},
        Dialogue{"EndOfInputRightAfterK",
                 "/k",
                 {},
                 banner + prompt + "\nInput dim-strok: \nError: incorrect input" + no_matrix + prompt}),
    [](const ::testing::TestParamInfo<Dialogue>& info) { return std::string(info.param.name); });

// Standard output that cannot be written ends the program with status 1 and
// one line on standard error: a full disk, for the dialogue and for the
// options; a pipe whose reader has gone, with SIGPIPE ignored, however much
// input is left.
// An identity whose inverse's text fills the output's buffer many times.
std::string large_identity_file() {
  // 300 rows make 90000 elements, each a digit and a blank: about 180000 characters. The inverse
  // is as long, so writing it fails while most of it is still to come.
  constexpr int kRows = 300;
  std::string text = std::to_string(kRows) + " " + std::to_string(kRows) + "\n";
  for (int i = 0; i < kRows; ++i)
    for (int j = 0; j < kRows; ++j) text += i == j ? "1 " : "0 ";
  return text;
}

// /dev/full can be opened like any file, but each write to it fails with "No space left on
// device", so a full disk is tried without filling one.
TEST(OutputErrors, EndTheProgramWithStatusOne) {
  // The short texts fit in an output buffer and may fail only when it is flushed at the end, while
  // the large inverse fails midway. Both paths must lead to the same status and the same line.
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--help"}, std::vector<std::string>{"--version"},
        std::vector<std::string>{"a.txt"}, std::vector<std::string>{"large.txt"}}) {
    // The typed words matter for the empty argument list alone, which starts the dialogue; the
    // other lists name an option or a FILE.
    const Outcome run = run_zeva("/h /h /e", {{"a.txt", "2 2 1 2 3 4"}, {"large.txt", large_identity_file()}},
                                 arguments, "/dev/full");
    EXPECT_EQ(run.status, 1) << arguments.size();
    // Compared whole, so that the error is said once, however many writes failed.
    EXPECT_EQ(run.err, "zeva: write error: No space left on device\n");
  }
}

// Standard input closed, in every format: the reason is the system's, not a
// missing count or a missing header.
TEST(FileMode, SaysWhyStandardInputCannotBeRead) {
  // Each format is forced by --from, because "-" has no name ending to choose one by. The read
  // error has to win over what a format would say of empty input.
  for (const char* format : {"zeva", "csv", "tsv", "rows", "mtx"}) {
    // run_zeva always puts a file on standard input, so this test forks by itself and collects
    // standard error through a pipe.
    int error[2];
    ASSERT_EQ(pipe(error), 0);
    const pid_t child = fork();
    if (child == 0) {
      // With descriptor 0 closed before the exec, the program's first read of standard input fails
      // with EBADF, whose text is "Bad file descriptor".
      close(STDIN_FILENO);
      dup2(error[1], STDERR_FILENO);
      close(error[0]);
      // Descriptor 2 is now a copy of the write end, so the original is not needed in the program.
      close(error[1]);
      exec_zeva({"--from", format, "-"});
    }
    // The parent must give up its own write end before it reads: the read sees the end of the pipe
    // only when no process holds that end open.
    close(error[1]);
    // Read up to the end of the pipe, which comes when the child exits; waitpid afterwards
    // collects its status.
    const std::string said = test::read_all(error[0]);
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(said, "zeva: -: cannot be read: Bad file descriptor\n") << format;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << format << " " << status;
  }
}

// The dialogue on a standard input that cannot be read, closed or a
// folder: a read error, not the end of the input, said on standard error
// after the banner and the prompt, status 1.
TEST(Dialogue, SaysWhyStandardInputCannotBeRead) {
  // This local string holds the banner and the first prompt in one, and hides the banner of the
  // dialogue helpers within this test.
  const std::string banner = "\nMATRIX ZEVA ver 1.1 by Kestrin\n\nInput file name with matrix (/h - help) >";
  const std::string dir = PROJECT_DIR "/examples";
  // The shell's <&- starts the program with standard input closed, and echo $? puts its exit
  // status on the last line, here the 1. Both streams land in one file, so the comparison also
  // proves that the banner and the prompt were written before the error.
  EXPECT_EQ(test::run_shell("zeva <&- 2>&1; echo $?", dir).out,
            banner + "zeva: standard input cannot be read: Bad file descriptor\n1\n");
  // A folder can be opened for reading, but reading from it fails with EISDIR, so this error comes
  // from the read and not from a bad descriptor.
  const test::Outcome folder = test::run_shell("zeva < . 2>&1; echo $?", dir);
  EXPECT_EQ(folder.out, banner + "zeva: standard input cannot be read: Is a directory\n1\n");
}

TEST(OutputErrors, EndTheDialogueWhenThePipeHasNoReader) {
  // An ignored signal stays ignored across fork and exec, so this must come before the fork: the
  // program then gets EPIPE from its write instead of being killed. The feeder thread below relies
  // on it too, since it writes until its own pipe has no reader.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  // Three pipes, one per standard stream; each has an end for the child and an end for the test.
  int input[2];
  int output[2];
  int error[2];
  ASSERT_EQ(pipe(input), 0);
  ASSERT_EQ(pipe(output), 0);
  ASSERT_EQ(pipe(error), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(input[0], STDIN_FILENO);
    dup2(output[1], STDOUT_FILENO);
    dup2(error[1], STDERR_FILENO);
    // The originals must go once they are copied. Were output[0] left open in the child, the pipe
    // would still have a reader and the program's writes would fill it and block instead of
    // failing.
    for (int end : {input[0], input[1], output[0], output[1], error[0], error[1]}) close(end);
    exec_zeva({});
  }
  // Without this the test itself would remain a reader of the input pipe, and the feeder would
  // block in write for good once the program had gone.
  close(input[0]);
  close(output[1]);
  close(error[1]);
  // The reader of standard output goes at once; the writer of standard
  // input goes on until the program has gone (as yes would).
  close(output[0]);
  // A thread, because the writes block whenever the pipe is full while the test has to wait for
  // the child. It starts after the fork, so the child is not copied from a process that runs it.
  std::thread feeder([&] {
    const std::string words = "/h /h /h /h /h /h /h /h\n";
    // The loop ends when write returns -1: the program was the last reader, and its end makes the
    // next write fail with EPIPE.
    while (write(input[1], words.data(), words.size()) > 0) {
    }
    close(input[1]);
  });
  int status = 0;
  // The child is awaited before the thread, as it is the child's end that lets the feeder finish.
  waitpid(child, &status, 0);
  feeder.join();
  std::string err;
  char buffer[256];
  // Reading after the program has ended loses nothing: its one line fits in the pipe's buffer, and
  // read returns 0 after it, since the test closed its own write end above.
  for (ssize_t got; (got = read(error[0], buffer, sizeof buffer)) > 0;)
    err.append(buffer, static_cast<std::size_t>(got));
  close(error[0]);
  (void)std::signal(SIGPIPE, previous);
  // An ASSERT, because WEXITSTATUS has a meaning only for a process that exited; a death by
  // SIGPIPE would be caught here.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(err, "zeva: write error: Broken pipe\n");
}

// An element of 300 million digits, from a FIFO (no disk needed) and from a
// regular file where the disk has room: the read gives up at the bound of a
// number's text, the element counts as not read, and the program holds a
// few megabytes (the whole text would take 300).
class LongElement : public ::testing::TestWithParam<bool> {};

// The parameter chooses the source: true for a FIFO fed by a thread, false for a regular file
// written beforehand. The session and the expected output are the same for both.
TEST_P(LongElement, FailsAsAnElementNotReadWithinBoundedMemory) {
  const bool fifo = GetParam();
  constexpr std::size_t kDigits = 300'000'000;
  // The digits are sent in blocks of 1 MiB. The loops stop at the first total that reaches
  // kDigits, which takes 287 blocks, or 300941312 digits.
  const std::string chunk(1 << 20, '1');
  // The program may close the FIFO long before the last digit. With SIGPIPE ignored the writer's
  // next write then fails, and the test process lives on.
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  char pattern[] = "/tmp/zeva-long-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  const std::string path = dir + "/long";
  std::thread writer;
  if (fifo) {
    ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
    // Opening a FIFO for writing waits until someone opens it for reading, which the program does
    // only further down. In the test's own thread this open would never return.
    writer = std::thread([&] {
      const int out = open(path.c_str(), O_WRONLY);
      // Stays true as long as each write takes all it is given; the first short or failed write
      // ends the sending.
      bool open_end = out >= 0 && write(out, "2 2 ", 4) == 4;
      for (std::size_t sent = 0; open_end && sent < kDigits; sent += chunk.size())
        open_end = write(out, chunk.data(), chunk.size()) == static_cast<ssize_t>(chunk.size());
      // The result does not matter here, as the reader may be gone by now; the ! keeps the
      // compiler from warning that it is ignored.
      if (open_end) (void)!write(out, " 2 3 4\n", 7);
      if (out >= 0) close(out);
    });
  } else {
    struct statvfs disk {};
    // f_bavail counts the blocks an unprivileged user may still take, each of f_frsize bytes. Four
    // times the digits, 1.2 GB, is asked for a file of 300 MB, so the test does not bring the disk
    // close to full.
    if (statvfs(dir.c_str(), &disk) != 0 || disk.f_bavail * disk.f_frsize < 4 * kDigits) {
      // GTEST_SKIP returns from the test at once, so the folder has to be removed before it.
      std::filesystem::remove_all(dir);
      GTEST_SKIP() << "the disk has no room for a file of 300 MB";
    }
    // The stream is closed at the end of this block, so the whole file is on disk before the
    // program starts.
    std::ofstream file(path, std::ios::binary);
    file << "2 2 ";
    for (std::size_t sent = 0; sent < kDigits; sent += chunk.size()) file << chunk;
    file << " 2 3 4\n";
  }
  // The path is absolute because the program runs in a scratch folder of its own, not in the one
  // made here.
  const Outcome run = run_zeva(path + " /e");
  // In the FIFO case the writer is joined once the program has ended, and before the folder with
  // the FIFO is removed. For a regular file there is no thread, and joining an empty one would
  // throw.
  if (writer.joinable()) writer.join();
  (void)std::signal(SIGPIPE, previous);
  std::filesystem::remove_all(dir);
  // After the first element fails the rest are not read either: 2, 3 and 4 do not appear, all four
  // elements are 0, and the matrix is refused as singular.
  EXPECT_EQ(run.out, banner + prompt +
                         "\nError in input_matrix_from_file: can't read matrix [1,1] from file " + path +
                         refused("\nMatrix 2x2:\n\n0\t0\t\n\n0\t0\t", singular) + prompt);
  EXPECT_EQ(run.status, 0);
  // Under a launcher (valgrind) the peak is the launcher's.
  if (std::getenv("ZEVA_SESSION_LAUNCHER") == nullptr) {
    // 64 MiB in KiB, the unit of peak_kib. It leaves room for the program itself, yet is far below
    // the 300 million bytes the element's text would take.
    EXPECT_LT(run.peak_kib, 64 * 1024);
  }
}

INSTANTIATE_TEST_SUITE_P(Sources, LongElement, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           // Gives the two cases readable names instead of numbers.
                           return std::string(info.param ? "Fifo" : "RegularFile");
                         });

// The README's example session: on a terminal, what the user types after each
// prompt is echoed with its line end. Without those echoes the transcript must
// be exactly what the program writes for the same input.
TEST(Readme, ExampleSessionIsWhatTheProgramWrites) {
  const std::string readme = test::read_file(PROJECT_DIR "/README.md");
  const std::size_t section = readme.find("## An example session");
  // If the heading is renamed in the README, the test stops here instead of searching from a
  // position that does not exist.
  ASSERT_NE(section, std::string::npos);
  // The 4 steps over the three backticks and the line end, so start is the first character inside
  // the block.
  const std::size_t start = readme.find("```\n", section) + 4;
  const std::size_t end = readme.find("```", start);
  ASSERT_LT(start, end);
  // The block starts after the banner's leading line end, which shows as
  // nothing on a terminal.
  const std::string transcript = std::string("\n").append(readme, start, end - start);
  // The end of each prompt in the transcript. What stands between it and the line end was typed by
  // the user; the rest was written by the program.
  const std::string prompt_end = "(/h - help) >";
  std::string input;
  std::string output;
  std::size_t at = 0;
  // Splits the transcript at each prompt. For "... help) >/e" and a line end, all up to the ">"
  // goes to output, "/e" with its line end goes to input, and the search goes on after that line
  // end, which was the terminal's echo.
  for (std::size_t found; (found = transcript.find(prompt_end, at)) != std::string::npos;) {
    const std::size_t typed = found + prompt_end.size();
    const std::size_t line_end = transcript.find('\n', typed);
    output += transcript.substr(at, typed - at);
    input += transcript.substr(typed, line_end - typed) + "\n";
    at = line_end + 1;
  }
  // A transcript without a single prompt would compare an empty session, so it counts as a
  // failure.
  ASSERT_FALSE(input.empty());
  // The last prompt's echoed line end closes the block.
  EXPECT_EQ(at, transcript.size());
  // The files the example session asks for. A new file in the README's session has to be added
  // here, or the program will answer that it is missing.
  const std::string files[] = {"inverse_2x2.txt", "inverse_3x3.txt", "singular_3x3.txt", "help_2x3.txt"};
  // Stored under examples/ in the scratch folder, so that the names typed in the README work as
  // they stand.
  Files examples;
  for (const std::string& name : files)
    examples.emplace_back("examples/" + name, test::read_file(PROJECT_DIR "/examples/" + name));
  const Outcome run = run_zeva(input, examples);
  EXPECT_EQ(run.out, output);
  EXPECT_EQ(run.status, 0);
}

// The README's console examples: each command, run by the shell in a
// folder that holds the examples, writes what the README shows after it.
TEST(Readme, ConsoleExamplesWriteWhatTheyShow) {
  const std::string readme = test::read_file(PROJECT_DIR "/README.md");
  char pattern[] = "/tmp/zeva-readme-XXXXXX";
  const std::string dir = mkdtemp(pattern);
  // Without further options this copies the files directly in examples but not those in folders
  // below it.
  std::filesystem::copy(PROJECT_DIR "/examples", dir + "/examples");
  std::vector<std::pair<std::string, std::string>> commands;  // each with what it writes
  const std::string fence = "```console\n";
  // Goes from one console block to the next. Setting the position to the closing fence below is
  // enough to move on, since that fence is not followed by "console".
  for (std::size_t at = readme.find(fence); at != std::string::npos; at = readme.find(fence, at)) {
    at += fence.size();
    const std::size_t end = readme.find("```", at);
    ASSERT_NE(end, std::string::npos);
    std::istringstream block(readme.substr(at, end - at));
    for (std::string line; std::getline(block, line);) {
      // A line that starts with "$ " opens a new command; each other line is output of the latest
      // one, with the line end that getline removed put back. "$ zeva a.txt" followed by "2 2"
      // gives the pair "zeva a.txt" and "2 2" with a line end. Lines before the first command have
      // no owner and are dropped.
      if (line.rfind("$ ", 0) == 0)
        commands.emplace_back(line.substr(2), "");
      else if (!commands.empty())
        commands.back().second += line + "\n";
    }
    at = end;
  }
  // Guards against a test that checks nothing: if the fences or the "$ " marks changed, the list
  // would be short or empty and the loop below would pass.
  EXPECT_GE(commands.size(), 9U);
  // The commands run in README order in one shared folder, so a file that one of them writes is
  // there for those after it.
  for (const auto& [command, written] : commands)
    EXPECT_EQ(test::run_shell(command, dir).out, written) << command;
  std::filesystem::remove_all(dir);
}

// One command line and all it must produce: both streams in full and the exit status.
struct CommandLine {
  std::vector<std::string> arguments;
  std::string out;
  std::string err;
  // 0 for an option that was answered and 2 for a usage error; status 1, for a FILE that fails,
  // does not occur among these cases.
  int status;
};

// These cases need no files: they end before a FILE is opened, or name no FILE at all.
class Options : public ::testing::TestWithParam<CommandLine> {};

// Options are answered without the dialogue (nothing is read); no argument
// at all starts it.
TEST_P(Options, AreAnsweredWithoutTheDialogue) {
  const CommandLine& c = GetParam();
  // The input is there for the one case without arguments, where /e quits the dialogue at once. A
  // wrongly started dialogue would show up as a banner in the output of the other cases.
  const Outcome run = run_zeva("/e\n", {}, c.arguments);
  EXPECT_EQ(run.out, c.out);
  // The streams are compared apart, so a usage error printed on standard output, or help printed
  // on standard error, fails the test.
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

// The full help text, compared byte for byte: a change to the program's help, even in its spacing,
// has to be made here as well.
const std::string usage =
    "Usage: zeva [OPTION]... [FILE]...\n"
    "Inverts real matrices.\n"
    "\n"
    "Without FILE, a dialogue: at its prompt, type the name of a matrix file, or\n"
    "  /k  to type a matrix in, element by element\n"
    "  /h  for help on the file format\n"
    "  /e  to quit\n"
    "It shows each matrix and its inverse, or says why there is none.\n"
    "\n"
    "With FILEs (- is standard input), no dialogue: each inverse is written to\n"
    "standard output in the format its FILE was read in, each element as the\n"
    "shortest text that reads back to the same number; a FILE that fails is\n"
    "named on standard error with the reason. The inverses of several FILEs are\n"
    "separated by an empty line, where a FILE that failed leaves its place\n"
    "empty. Exit status 0 when every inverse was written, 1 otherwise, 2 for a\n"
    "usage error.\n"
    "\n"
    "The inverses of FILEs, and of the dialogue with --exact, are exact: each\n"
    "element is the double nearest the exact inverse of the numbers read, every\n"
    "digit proven. On large matrices that costs about three times the dialogue's\n"
    "inverse, and far more on matrices near singular.\n"
    "\n"
    "Formats: zeva, the matrix file (the row and column counts, then the\n"
    "elements), for any other name and for -; csv and tsv, a row per line, for\n"
    "names ending in .csv and .tsv; rows, a row per line of numbers separated\n"
    "by blanks; mtx, MatrixMarket, for names ending in .mtx.\n"
    "\n"
    "Options (a value also as --digits=N, --from=FORMAT, ..., -oFILE):\n"
    "  --digits N          with FILEs, write N significant digits (1 to 17)\n"
    "  --from FORMAT       read every FILE in FORMAT, whatever its name\n"
    "  --to FORMAT         write the inverses in FORMAT\n"
    "  --as-written        take each number as the exact fraction its text\n"
    "                      denotes (0.1 is 1/10), not as the double nearest it\n"
    "  --fractions         write each element as its exact fraction (-2/3)\n"
    "  -o, --output FILE   write the inverse of the one FILE into FILE\n"
    "  --output-dir DIR    write the inverse of each FILE into DIR, under the\n"
    "                      FILE's own name\n"
    "  --exact             without FILE, the dialogue shows exact inverses\n"
    "  --                  end of the options: what follows are FILEs\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n";
// Follows each usage error in the cases below, not just unknown options. Its leading line end
// closes the line of the error itself.
const std::string unknown_hint = "\nTry 'zeva --help' for more information.\n";

// The cases fix which answer wins. The first of --help and --version is the one answered, but "-V
// -x" is an error, so the whole command line is checked before any option is answered. A value
// missing at the end is reported as the empty text ''. Conflicts between options, or between an
// output and a FILE, are found from the names alone, as the files a.txt and b.txt do not exist
// here.
INSTANTIATE_TEST_SUITE_P(
    CommandLines, Options,
    ::testing::Values(
        CommandLine{{"--help"}, usage, "", 0}, CommandLine{{"-h"}, usage, "", 0},
        CommandLine{{"--version"}, "zeva 1.1.0\n", "", 0}, CommandLine{{"-V"}, "zeva 1.1.0\n", "", 0},
        CommandLine{{"--help", "--version"}, usage, "", 0},
        CommandLine{{"--frobnicate"}, "", "zeva: unknown option '--frobnicate'" + unknown_hint, 2},
        CommandLine{{"-V", "-x"}, "", "zeva: unknown option '-x'" + unknown_hint, 2},
        // Usage errors come before anything is read: the file
        // named first does not exist.
        CommandLine{{"absent.txt", "--bogus"}, "", "zeva: unknown option '--bogus'" + unknown_hint, 2},
        CommandLine{{"--digits", "18", "absent.txt"},
                    "",
                    "zeva: --digits takes a number from 1 to 17, not '18'" + unknown_hint,
                    2},
        CommandLine{{"absent.txt", "--digits", "x"},
                    "",
                    "zeva: --digits takes a number from 1 to 17, not 'x'" + unknown_hint,
                    2},
        CommandLine{{"absent.txt", "--digits"},
                    "",
                    "zeva: --digits takes a number from 1 to 17, not ''" + unknown_hint,
                    2},
        // Outputs that cannot be, said before anything is read or written.
        CommandLine{{"-o", "x.txt", "a.txt", "b.txt"},
                    "",
                    "zeva: -o takes the inverse of one FILE, not of 2: give --output-dir DIR for several" +
                        unknown_hint,
                    2},
        CommandLine{{"-o", "x", "--output-dir", "d", "a.txt"},
                    "",
                    "zeva: -o and --output-dir do not go together" + unknown_hint,
                    2},
        CommandLine{{"--output-dir", "d", "a/m.txt", "b/m.txt"},
                    "",
                    "zeva: --output-dir would write the inverses of 'a/m.txt' and 'b/m.txt' into one file, "
                    "'d/m.txt'" +
                        unknown_hint,
                    2},
        CommandLine{
            {"--output-dir=d", "-"},
            "",
            "zeva: --output-dir names each inverse after its FILE, and standard input has no name: '-'" +
                unknown_hint,
            2},
        CommandLine{{"-o", PROJECT_DIR "/examples/inverse_2x2.txt", PROJECT_DIR "/examples/inverse_2x2.txt"},
                    "",
                    "zeva: the inverse of '" PROJECT_DIR
                    "/examples/inverse_2x2.txt' would replace the FILE '" PROJECT_DIR
                    "/examples/inverse_2x2.txt'" +
                        unknown_hint,
                    2},
        CommandLine{{"--fractions", "--digits=3", "a.txt"},
                    "",
                    "zeva: --digits does not go with --fractions" + unknown_hint,
                    2},
        CommandLine{{"--as-written"},
                    "",
                    "zeva: --as-written needs a FILE: none after '--as-written'" + unknown_hint,
                    2},
        CommandLine{{"--to=xls", "a.txt"},
                    "",
                    "zeva: --to takes zeva, csv, tsv, rows or mtx, not 'xls'" + unknown_hint,
                    2},
        CommandLine{{"-o"}, "", "zeva: --output takes a file name, not ''" + unknown_hint, 2},
        CommandLine{{}, banner + prompt, "", 0}));

// The file mode: each FILE's inverse on standard output in the matrix file
// format, a failing FILE's reason on standard error, the exit status.
struct Script {
  // Becomes part of the test's name through the generator at the end of the cases, so it must be
  // unique and made of letters, digits and underscores.
  const char* name;
  // The words after the program's name, options and FILEs mixed as a user might type them.
  std::vector<std::string> arguments;
  Files files;
  std::string input;  // standard input, for "-"
  std::string out;
  std::string err;
  // 1 as soon as one FILE fails, even if the others were inverted; a warning alone leaves it 0.
  int status;
};

// The fixture of the table of file mode cases. GoogleTest lists those as Cases/FileMode, apart
// from the plain tests that carry the same suite name.
class FileMode : public ::testing::TestWithParam<Script> {};

// Standard output holds the inverses and standard error the reasons and warnings; both are
// compared in full, so a message on the wrong stream fails.
TEST_P(FileMode, WritesEachInverseOrSaysWhyNot) {
  const Script& c = GetParam();
  const Outcome run = run_zeva(c.input, c.files, c.arguments);
  EXPECT_EQ(run.out, c.out);
  EXPECT_EQ(run.err, c.err);
  EXPECT_EQ(run.status, c.status);
}

// One folder of inputs for nearly all the cases, each of which names the files it needs. The text
// of nul.txt is given with its length, 13, as a plain literal would end at the NUL. The sizes of
// vast.txt and vast.mtx, 17 and 53 bytes, are quoted in the expected messages, so changing their
// text changes those too. In ill.txt the determinant is 10^12 - (10^12 - 1) = 1, which gives an
// inverse of whole numbers near a million.
const Files script_files = {{"a.txt", "2 2 1 2 3 4"},
                            {"one.txt", "1 1 4"},
                            {"zeros.txt", "3 3 2 1 1 1 3 2 1 0 0"},
                            {"thirds.txt", "3 3 1 2 3 4 5 6 7 8 10"},
                            {"-m.txt", "1 1 -8"},
                            {"empty.txt", ""},
                            {"x.txt", "x 2"},
                            {"zero.txt", "0 3"},
                            {"rows.txt", "2"},
                            {"columns.txt", "2 x"},
                            {"short.txt", "2 2 1 2 3"},
                            {"damaged.txt", "2 2 1 2 3 x"},
                            {"comma.txt", "2 2 1 2 3 4,5"},
                            {"glued.txt", "2 2 1 2 3x 4"},
                            {"decimal_comma.txt", "2 2 1,5 2 3 4"},
                            {"two_points.txt", "2 2 4.5.6 2 3 4"},
                            {"bare_exponent.txt", "2 2 1 4e 3 4"},
                            {"trailing_letter.txt", "2 2 1 2 1e5x 4"},
                            {"huge.txt", "2147483648 2 1 2"},
                            {"exponent.txt", "1e3 2 1 2"},
                            {"fraction.txt", "2 2.0 1 2 3 4"},
                            {"hexadecimal.txt", "2 0x2 1 2 3 4"},
                            {"folder/inside.txt", "1 1 1"},
                            {"nul.txt", std::string("2\0x 2 1 2 3 4", 13)},
                            {"wide.txt", "2 3 1 3 4 -1 3 2"},
                            {"singular.txt", "3 3 1 2 3 4 5 6 7 8 9"},
                            {"infinite.txt", "2 2 1 inf 3 4"},
                            {"decimals.txt", "3 3 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9"},
                            {"tenths.txt", "2 2 0.1 0.2 0.3 0.5"},
                            {"tenths.csv", "0.1,0.2\n0.3,0.5\n"},
                            {"far.txt", "2 2 1e400 0 0 1e-400"},
                            {"nan.csv", "1,2\n3,NaN\n"},
                            // Integers, and a condition number of 4e12: exact as read.
                            {"ill.txt", "2 2 1000000 1000001 999999 1000000"},
                            {"ill_decimals.txt", "2 2 0.1000000 0.1000001 0.0999999 0.1000000"},
                            {"vast.txt", "100000 100000 1 2"},
                            {"vast.mtx", "%%MatrixMarket matrix array real general\n3000 3000\n1\n"},
                            {"dlmwrite.txt", "1,2,3\n4,5,6\n7,8,10\n"}};
// The inverse of a.txt in the matrix file format: the counts on a line, then a line per row with
// blanks between the elements. This differs from the tabs and empty lines of the dialogue's screen
// form.
const std::string a_inverse = "2 2\n-2 1\n1.5 -0.5\n";

// The line on standard error for one FILE that failed. With several, the lines come in the order
// the FILEs were given, so the cases join calls with +.
std::string failure(const std::string& file, const std::string& reason) {
  return "zeva: " + file + ": " + reason + "\n";
}

// An empty line separates the places of neighbouring FILEs, and a FILE that fails leaves its place
// empty: six failures leave five line ends, and a failure between two good files leaves two in a
// row. As fractions the tenths have the determinant 0.05 - 0.06 = -1/100, so the inverse is
// exactly -50 20 / 30 -10; read as doubles they are slightly off, which shows in the last digits
// of AsReadTheTenthsAreNotTenths.
INSTANTIATE_TEST_SUITE_P(
    Cases, FileMode,
    ::testing::Values(
        Script{"TwoByTwo", {"a.txt"}, script_files, "", a_inverse, "", 0},
        Script{"OneByOne", {"one.txt"}, script_files, "", "1 1\n0.25\n", "", 0},
        // The exact inverse's zeros are exact: +0, where the elimination's are -0.
        Script{"ExactZeros", {"zeros.txt"}, script_files, "", "3 3\n0 0 1\n-2 1 3\n3 -1 -5\n", "", 0},
        Script{"ShortestText",
               {"thirds.txt"},
               script_files,
               "",
               // The doubles nearest the exact inverse, each as its shortest text.
               "3 3\n-0.6666666666666666 -1.3333333333333333 1\n-0.6666666666666666 3.6666666666666665 -2\n"
               "1 -2 1\n",
               "",
               0},
        Script{"Digits",
               {"--digits", "3", "thirds.txt"},
               script_files,
               "",
               "3 3\n-0.667 -1.33 1\n-0.667 3.67 -2\n1 -2 1\n",
               "",
               0},
        Script{"TwoFiles", {"a.txt", "one.txt"}, script_files, "", a_inverse + "\n1 1\n0.25\n", "", 0},
        Script{"StandardInput", {"-"}, {}, "2 2\n1 2\n3 4\n", a_inverse, "", 0},
        Script{"EndOfOptions", {"--", "-m.txt"}, script_files, "", "1 1\n-0.125\n", "", 0},
        Script{"CannotBeOpened",
               {"absent.txt"},
               script_files,
               "",
               "",
               failure("absent.txt", "cannot be opened: No such file or directory"),
               1},
        Script{"RowCountMissing",
               {"empty.txt"},
               script_files,
               "",
               "",
               failure("empty.txt", "the row count is missing"),
               1},
        Script{"RowCountNotANumber",
               {"x.txt"},
               script_files,
               "",
               "",
               failure("x.txt", "the row count 'x' is not a number"),
               1},
        Script{"RowCountBelowOne",
               {"zero.txt"},
               script_files,
               "",
               "",
               failure("zero.txt", "the row count '0' is below 1"),
               1},
        Script{"ColumnCountMissing",
               {"rows.txt"},
               script_files,
               "",
               "",
               failure("rows.txt", "the column count is missing"),
               1},
        Script{"ColumnCountNotANumber",
               {"columns.txt"},
               script_files,
               "",
               "",
               failure("columns.txt", "the column count 'x' is not a number"),
               1},
        Script{"ElementMissing",
               {"short.txt"},
               script_files,
               "",
               "",
               failure("short.txt", "the element at row 2, column 2 is missing"),
               1},
        // No inverse of a matrix with an element the file does not hold.
        Script{"ElementNotANumber",
               {"damaged.txt"},
               script_files,
               "",
               "",
               failure("damaged.txt", "the element at row 2, column 2 is not a number"),
               1},
        // An element's text ends at white space: a number in front of other
        // text is no element.
        Script{"ElementsEndAtWhiteSpace",
               {"comma.txt", "glued.txt", "decimal_comma.txt", "two_points.txt", "bare_exponent.txt",
                "trailing_letter.txt"},
               script_files,
               "",
               "\n\n\n\n\n",
               failure("comma.txt", "the element at row 2, column 2 is not a number") +
                   failure("glued.txt", "the element at row 2, column 1 is not a number") +
                   failure("decimal_comma.txt", "the element at row 1, column 1 is not a number") +
                   failure("two_points.txt", "the element at row 1, column 1 is not a number") +
                   failure("bare_exponent.txt", "the element at row 1, column 2 is not a number") +
                   failure("trailing_letter.txt", "the element at row 2, column 1 is not a number"),
               1},
        Script{"CountsThatAreNoWholeNumbers",
               {"huge.txt", "exponent.txt", "fraction.txt", "hexadecimal.txt", "nul.txt"},
               script_files,
               "",
               "\n\n\n\n",
               failure("huge.txt", "the row count '2147483648' is too large") +
                   failure("exponent.txt", "the row count '1e3' is not a whole number") +
                   failure("fraction.txt", "the column count '2.0' is not a whole number") +
                   failure("hexadecimal.txt", "the column count '0x2' is not a whole number") +
                   failure("nul.txt", "the row count '2\\000x' is not a number"),
               1},
        Script{"Folder", {"folder"}, script_files, "", "", failure("folder", "is a folder"), 1},
        Script{"NotSquare", {"wide.txt"}, script_files, "", "", failure("wide.txt", "not square (2x3)"), 1},
        Script{"Singular", {"singular.txt"}, script_files, "", "", failure("singular.txt", "singular"), 1},
        Script{"NotFinite",
               {"infinite.txt"},
               script_files,
               "",
               "",
               failure("infinite.txt", "an element is not finite"),
               1},
        // As written, 0.1 ... 0.9 is singular, and the tenths' inverse is of integers.
        Script{"AsWritten",
               {"--as-written", "decimals.txt", "tenths.txt", "tenths.csv"},
               script_files,
               "",
               "\n2 2\n-50 20\n30 -10\n\n-50,20\n30,-10\n",
               failure("decimals.txt", "singular"),
               1},
        Script{"AsReadTheTenthsAreNotTenths",
               {"tenths.txt"},
               script_files,
               "",
               "2 2\n-50.00000000000001 20.000000000000004\n30.000000000000004 -10.000000000000002\n",
               "",
               0},
        Script{"AsWrittenBeyondTheDoubles",
               {"--as-written", "far.txt", "nan.csv"},
               script_files,
               "",
               "2 2\n0 0\n0 inf\n\n",
               "zeva: far.txt: warning: the inverse's elements exceed the largest double\n" +
                   failure("nan.csv", "the element at row 2, column 2 is not finite"),
               1},
        Script{"Fractions",
               {"--fractions", "a.txt", "tenths.txt", "--as-written", "--to=csv", "decimals.txt"},
               script_files,
               "",
               "-2,1\n3/2,-1/2\n\n-50,20\n30,-10\n\n",
               failure("decimals.txt", "singular"),
               1},
        // Without --as-written the fractions are those of the doubles read.
        Script{"FractionsOfTheDoubles",
               {"--fractions", "--to", "rows", "tenths.txt"},
               script_files,
               "",
               "-162259276829213363391578010288128/3245185536584266727399604921303 "
               "18014398509481984/900719925474099\n"
               "97355566097528014432067104276480/3245185536584266727399604921303 "
               "-9007199254740992/900719925474099\n",
               "",
               0},
        Script{"ValuesAfterAnEqualsSign",
               {"--digits=3", "--from=csv", "--to=mtx", "tenths.csv"},
               script_files,
               "",
               "%%MatrixMarket matrix array real general\n2 2\n-50\n30\n20\n-10\n",
               "",
               0},
        Script{"WarningsSayWhatIsExact",
               {"ill.txt"},
               script_files,
               "",
               "2 2\n1e+06 -1000001\n-999999 1e+06\n",
               "zeva: ill.txt: warning: condition number 4e+12: exact for the numbers read, each exactly a "
               "double\n",
               0},
        Script{
            "WarningsSayWhatIsExactAsWritten",
            {"--as-written", "ill_decimals.txt", "-"},
            script_files,
            "2 2 0.1000000 0.1000001 0.0999999 0.1000000",
            "2 2\n1e+13 -1.000001e+13\n-9.99999e+12 1e+13\n\n2 2\n1e+13 -1.000001e+13\n-9.99999e+12 1e+13\n",
            "zeva: ill_decimals.txt: warning: condition number 4e+12: exact for the numbers as written\n"
            "zeva: -: warning: condition number 4e+12: exact for the numbers as written\n",
            0},
        // Counts no file of that size can hold are refused before anything
        // is allocated for them.
        Script{
            "CountsBeyondTheFile",
            {"vast.txt", "vast.mtx"},
            script_files,
            "",
            "\n",
            failure("vast.txt", "the counts ask for 10000000000 elements, more than its 17 bytes can hold") +
                failure("vast.mtx", "the counts ask for 9000000 elements, more than its 53 bytes can hold"),
            1},
        Script{
            "CommaSeparatedTableWithoutCounts",
            {"dlmwrite.txt"},
            script_files,
            "",
            "",
            failure(
                "dlmwrite.txt",
                "the row count '1,2,3' is not a number (a table of 3x3 numbers separated by commas without "
                "counts? try --from csv)"),
            1},
        Script{"FailureBetweenTwoGoodFiles",
               {"a.txt", "singular.txt", "one.txt"},
               script_files,
               "",
               a_inverse + "\n\n1 1\n0.25\n",
               failure("singular.txt", "singular"),
               1}),
    [](const ::testing::TestParamInfo<Script>& info) { return std::string(info.param.name); });

// The dialogue reads matrix files only: a file whose name chooses another
// format in the file mode gets a line on standard error that says so, after
// the dialogue's own messages.
TEST(Dialogue, SaysWhereAFileOfAnotherFormatIsRead) {
  // Two names that end like other formats, of which just m.csv exists.
  const Outcome run = run_zeva("m.csv\nabsent.mtx\n/e\n", {{"m.csv", "1,2\n3,4\n"}});
  // The whole of standard error: the hint is given for the file that was there but could not be
  // read as a matrix file, and not for absent.mtx, which the file mode could not read either.
  EXPECT_EQ(run.err, "zeva: m.csv: the dialogue reads matrix files only; 'zeva m.csv' reads it as CSV\n");
  // The hint comes in addition to the dialogue's own messages on standard output, which stay as
  // they are for any unreadable matrix.
  EXPECT_NE(run.out.find("Error in output_matrix_to_screen: pointer matr=0"), std::string::npos);
  EXPECT_EQ(run.status, 0);
}

// A named pipe is read once: the warning, which would read a regular file
// again for its texts, keeps to what the doubles say.
TEST(FileMode, ReadsANamedPipeOnce) {
  // Made for the folder it provides; the empty file in it plays no part.
  const test::TempFile a("", "unused.txt");
  // The printf in the background waits until the program opens the pipe, then writes its text a
  // single time. A second opening for reading would find no writer and wait for ever, so the test
  // would hang instead of merely failing.
  const test::Outcome run = test::run_shell(
      "mkfifo pipe && { printf '2 2 1000000 1000001 999999 1000000' > pipe & } && zeva pipe 2>&1; echo $?",
      a.dir());
  // The same numbers as ill.txt, for which the warning can say that each is exactly a double. Here
  // the texts are gone after the one read, so the warning speaks of the doubles and their possible
  // rounding.
  EXPECT_EQ(run.out,
            "2 2\n1e+06 -1000001\n-999999 1e+06\n"
            "zeva: pipe: warning: condition number 4e+12: exact for the doubles read, but their rounding may "
            "change it completely\n0\n");
}

// -o and --output-dir: each inverse into a file of its own, written whole
// or not at all, an old file keeping its mode; a failed FILE leaves the
// old output as it was.
TEST(FileMode, WritesEachInverseIntoItsOwnFile) {
  const test::TempFile a("2 2 1 2 3 4", "a.txt");
  // A reference into the TempFile, valid for as long as a lives, which is to the end of the test.
  const std::string& dir = a.dir();
  // One script whose steps build on each other: inverse.txt is created, then replaced after its
  // mode was set to 600, then kept when singular.txt fails. Each echo $? puts an exit status into
  // the output. The listings use ls -A, which shows hidden names too, so a temporary file left
  // behind would break the comparison.
  const std::string script =
      "printf '1 1 4' > one.txt; printf '2 2 1 2 2 4' > singular.txt; mkdir out; "
      "zeva -o inverse.txt a.txt; echo $?; cat inverse.txt; "
      "chmod 600 inverse.txt; zeva -oinverse.txt --to=csv one.txt; echo $?; cat inverse.txt; "
      "stat -c %a inverse.txt; "
      "zeva --output inverse.txt singular.txt 2>&1; echo $?; cat inverse.txt; "
      "zeva --output-dir=out a.txt singular.txt one.txt 2>&1; echo $?; ls -A out; cat out/a.txt out/one.txt; "
      "zeva --output-dir out/ -- one.txt; echo $?; ls -A out; "
      "zeva -o /nonexistent/x a.txt 2>&1; echo $?; ls -A; "
      // Through a symbolic link into the file it names; into a device as
      // it stands.
      "echo old > real.txt; ln -s real.txt link.txt; zeva -o link.txt one.txt; test -L link.txt && cat "
      "real.txt; "
      "zeva -o /dev/stdout one.txt | cat";
  // In the order of the script. The second inverse is the bare 0.25, because CSV has no line of
  // counts, and 600 is the mode that survived the replacement. After the failure the file still
  // holds 0.25, and out has no singular.txt. The last two matrices are the one that reached
  // real.txt through the link, and the one written to /dev/stdout and passed on by cat.
  EXPECT_EQ(test::run_shell(script, dir).out,
            "0\n2 2\n-2 1\n1.5 -0.5\n"
            "0\n0.25\n600\n"
            "zeva: singular.txt: singular\n1\n0.25\n"
            "zeva: singular.txt: singular\n1\na.txt\none.txt\n2 2\n-2 1\n1.5 -0.5\n1 1\n0.25\n"
            "0\na.txt\none.txt\n"
            "zeva: a.txt: cannot write /nonexistent/x: No such file or directory\n1\n"
            "a.txt\ninverse.txt\none.txt\nout\nsingular.txt\n"
            "1 1\n0.25\n1 1\n0.25\n");
}

// A 12x12 inverse written by the file mode reads back, with the library's
// reader, as the very doubles the exact inverse has; inverted again, it gives the
// matrix back within what two inversions allow, against the exact inverse.
TEST(FileMode, WritesDoublesThatReadBackAndInvertBack) {
  const std::string a_text = test::read_file(PROJECT_DIR "/examples/well_conditioned_12x12.txt");
  // The file mode's output is itself a matrix file, so the inverse can be given back to the
  // program, or to the library, without any change.
  const Outcome first = run_zeva("", {{"a.txt", a_text}}, {"a.txt"});
  ASSERT_EQ(first.status, 0) << first.err;
  // The library's reader takes a path, so the program's output is put into a file first.
  const test::TempFile written(first.out);
  int n = 0;
  int m = 0;
  test::Owned b(zeva::input_matrix_from_file(&n, &m, written.path()));
  // The checks on the pointer and the counts come first, since the comparisons below read 144
  // elements from it.
  ASSERT_NE(b, nullptr);
  ASSERT_EQ(n, 12);
  const test::TempFile original(a_text);
  int rows = 0;
  int columns = 0;
  test::Owned a(zeva::input_matrix_from_file(&rows, &columns, original.path()));
  // The expected inverse is computed by the library from the same text, not stored in the test.
  test::Owned inverse(zeva::matrix_zeva_exact(a.get(), 12, 12));
  // All 12 * 12 = 144 elements must be the very same doubles, with no tolerance: the shortest text
  // the program writes has to read back to the number it came from.
  EXPECT_EQ(test::bits(b.get(), 144), test::bits(inverse.get(), 144));

  // The second inversion starts from the written inverse, so its result should be close to the
  // matrix of the first.
  const Outcome second = run_zeva("", {{"b.txt", first.out}}, {"b.txt"});
  ASSERT_EQ(second.status, 0) << second.err;
  const test::TempFile back_file(second.out);
  // Reuses n and m for the counts of the second result.
  test::Owned back(zeva::input_matrix_from_file(&n, &m, back_file.path()));
  ASSERT_NE(back, nullptr);
  // A is the exact inverse of B up to the first inversion's error; the
  // second's result lies as close to B's exact inverse.
  const test::ExactInverse exact = test::exact_inverse(b.get(), 12);
  // Both the original matrix and the one that came back are measured against the same reference,
  // the exact inverse of b. Measuring them against each other would not tell which of the two is
  // off.
  EXPECT_LE(test::column_error(a.get(), exact, 12), 1e-12);
  EXPECT_LE(test::column_error(back.get(), exact, 12), 1e-12);
}

// The Hilbert matrix, with 1 / (i + j + 1) at indices counted from 0; for n = 2 it is 1 1/2 / 1/2
// 1/3. Its condition number grows very fast with n, so the size alone decides on which side of the
// warning's bound a file falls.
std::string hilbert_file(int n) {
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  // The longest texts for the sizes used, such as 0.066666666666666666, have 20 characters; with
  // the blank and the final NUL they fit. The 17 digits are enough for each double to read back
  // unchanged.
  char element[32];
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) {
      (void)std::snprintf(element, sizeof element, "%.17g ", 1.0 / (i + j + 1));
      text += element;
    }
  return text;
}

// Beyond 10^10, a warning on standard error after the inverse, in both
// modes; the dialogue's standard output is what it is without one.
TEST(Warning, FollowsAnInverseWhoseConditionNumberExceedsTenToTheTen) {
  // Chosen around the bound of 10^10: h8.txt lies just above it at 3.4e+10 and h6.txt below,
  // near.txt is singular but for the rounding of its decimals, and well.txt is far from singular.
  const Files files = {{"h8.txt", hilbert_file(8)},
                       {"h6.txt", hilbert_file(6)},
                       {"near.txt", "3 3 0.1 0.2 0.3 0.4 0.5 0.6 0.7 0.8 0.9"},
                       {"well.txt", "3 3 2 1 1 1 3 2 1 0 0"}};
  const Outcome h8 = run_zeva("", files, {"h8.txt"});
  // A warning is no failure: the inverse was written, so the status stays 0.
  EXPECT_EQ(h8.status, 0);
  EXPECT_EQ(
      h8.err,
      "zeva: h8.txt: warning: condition number 3.4e+10: exact for the doubles read, but their rounding may "
      "change it completely\n");
  // Two files in one run, neither of which may cause a warning.
  EXPECT_EQ(run_zeva("", files, {"h6.txt", "well.txt"}).err, "");
  const Outcome near = run_zeva("", files, {"near.txt"});
  // Only the start of the warning is compared, as the number after it comes from the rounding
  // errors of the decimals and is not worth fixing in a test.
  EXPECT_NE(near.err.find("near.txt: warning: condition number "), std::string::npos) << near.err;
  EXPECT_EQ(near.status, 0);

  // The dialogue: standard output is the matrix and the inverse as the
  // library shows them, byte for byte, and the warning is on standard error.
  const Outcome dialogue = run_zeva("h8.txt /e", files);
  // The dialogue's warning differs from the file mode's: it names no file, calls the inverse
  // possibly inaccurate, since it comes from the elimination, and points to --exact.
  EXPECT_EQ(
      dialogue.err,
      "zeva: warning: condition number 3.4e+10, the inverse may be inaccurate (zeva --exact gives every "
      "digit)\n");
  // The expected screen is built with the library from the same text, rather than written out as
  // 128 numbers.
  const test::TempFile h8_file(hilbert_file(8));
  int n = 0;
  int m = 0;
  test::Owned a(zeva::input_matrix_from_file(&n, &m, h8_file.path()));
  // matrix_zeva and not matrix_zeva_exact, because the dialogue without --exact shows the former's
  // result.
  test::Owned inverse(zeva::matrix_zeva(a.get(), 8, 8));
  // output_matrix_to_screen writes to standard output, so its text is captured there and becomes
  // part of the expected dialogue.
  const std::string matrix = test::capture_stdout([&] { zeva::output_matrix_to_screen(a.get(), 8, 8); });
  const std::string inverted =
      test::capture_stdout([&] { zeva::output_matrix_to_screen(inverse.get(), 8, 8); });
  // A warning that slipped into standard output would show up here as a difference.
  EXPECT_EQ(dialogue.out, banner + prompt + shown(matrix, inverted) + prompt);
  EXPECT_EQ(run_zeva("h6.txt /e", files).err, "");
}

// An exact inverse beyond the largest double is written as inf, as the
// library's rule has it; the warning says so, not that the decimals'
// rounding may have changed it, in the file mode and in the exact
// dialogue.
TEST(Warning, SaysWhenTheExactInverseExceedsTheLargestDouble) {
  // The inverse's first element is 1 / 1e-310 = 1e310, while the largest double is about 1.8e308,
  // so it becomes inf. The matrix is diagonal, so the other elements are not affected.
  const Files files = {{"tiny.txt", "2 2 1e-310 0 0 1"}};
  const Outcome file = run_zeva("", files, {"tiny.txt"});
  // The inverse is written all the same, with inf as the element's text, and the status below is
  // 0.
  EXPECT_EQ(file.out, "2 2\ninf 0\n0 1\n");
  EXPECT_EQ(file.err, "zeva: tiny.txt: warning: the inverse's elements exceed the largest double\n");
  EXPECT_EQ(file.status, 0);
  // The same warning without the file's name, as the dialogue's warnings have it.
  EXPECT_EQ(run_zeva("tiny.txt /e", files, {"--exact"}).err,
            "zeva: warning: the inverse's elements exceed the largest double\n");
}

// zeva --exact: the dialogue with the exact inverse, in its screen form and
// with its messages, and its own warning; with FILEs it changes nothing.
TEST(ExactDialogue, ShowsTheExactInverse) {
  // A matrix with zeros in its inverse, a singular one and one with a large condition number: one
  // file for each thing the exact dialogue does differently.
  const Files files = {
      {"zeros.txt", "3 3 2 1 1 1 3 2 1 0 0"}, {"singular.txt", "2 2 1 2 2 4"}, {"h8.txt", hilbert_file(8)}};
  const std::string zeros = "\nMatrix 3x3:\n\n2\t1\t1\t\n\n1\t3\t2\t\n\n1\t0\t0\t";
  // The exact zeros are +0, where the elimination's are -0.
  const std::string exact = "\nMatrix 3x3:\n\n0\t0\t1\t\n\n-2\t1\t3\t\n\n3\t-1\t-5\t";
  // Two matrices in one session, so that a refusal is seen not to end it.
  const Outcome run = run_zeva("zeros.txt singular.txt /e", files, {"--exact"});
  EXPECT_EQ(run.status, 0);
  // The refusal names matrix_zeva_exact, the function that found the matrix singular.
  EXPECT_EQ(run.out, banner + prompt + shown(zeros, exact) + prompt +
                         refused("\nMatrix 2x2:\n\n1\t2\t\n\n2\t4\t",
                                 "\nError in matrix_zeva_exact: detMatr=0 (matrix is vyrogdennaya)") +
                         prompt);
  // Refusing a singular matrix is part of the dialogue and goes to standard output; standard error
  // is left to warnings.
  EXPECT_EQ(run.err, "");
  // The wording is that of the file mode, since the inverse is exact here too, but without a
  // file's name.
  EXPECT_EQ(run_zeva("h8.txt /e", files, {"--exact"}).err,
            "zeva: warning: condition number 3.4e+10: exact for the doubles read, but their rounding may "
            "change it completely\n");
  // With a FILE the output is the same as in the ExactZeros case, which runs without --exact.
  const Outcome script = run_zeva("", files, {"--exact", "zeros.txt"});
  EXPECT_EQ(script.out, "3 3\n0 0 1\n-2 1 3\n3 -1 -5\n");
  EXPECT_EQ(script.status, 0);
}

// Standard output is a pipe here, which stdio buffers fully: the prompt must
// still arrive before the program waits for its input.
TEST(SessionPrompt, IsVisibleBeforeTheProgramWaits) {
  // Two pipes in place of run_zeva's files, because this test has to see the output while the
  // program is still running.
  int to_child[2];
  int from_child[2];
  ASSERT_EQ(pipe(to_child), 0);
  ASSERT_EQ(pipe(from_child), 0);
  const pid_t child = fork();
  if (child == 0) {
    dup2(to_child[0], STDIN_FILENO);
    dup2(from_child[1], STDOUT_FILENO);
    // The child must not keep the write end of its own input: it would then never see the end of
    // the input when the test closes its end.
    close(to_child[1]);
    close(from_child[0]);
    exec_zeva({});
  }
  close(to_child[0]);
  // Left open here, this end would keep the test's reads from seeing the end of the pipe if the
  // program stopped early.
  close(from_child[1]);
  // Collects output until there is as much as expected, the pipe ends, or nothing comes for 5
  // seconds. It returns what it got, so a prompt stuck in the program's buffer appears as a short
  // string in the failure message and does not hang the test.
  auto read_until = [&](const std::string& expected) {
    std::string got;
    pollfd ready{from_child[0], POLLIN, 0};
    // The limit applies to each wait and not to the whole, so a slow program that keeps writing is
    // not cut off.
    while (got.size() < expected.size() && poll(&ready, 1, 5000) > 0) {
      char chunk[256];
      const ssize_t count = read(from_child[0], chunk, sizeof chunk);
      if (count <= 0) break;
      // A chunk may bring more than was expected; the excess is kept, so that the comparison fails
      // on it.
      got.append(chunk, static_cast<std::size_t>(count));
    }
    return got;
  };
  // Nothing has been typed yet, so the program must have flushed this by itself before it began to
  // wait.
  EXPECT_EQ(read_until(banner + prompt), banner + prompt);
  const std::string keyboard = "/k\n";
  ASSERT_EQ(write(to_child[1], keyboard.data(), keyboard.size()), static_cast<ssize_t>(keyboard.size()));
  // The question for the count ends in a blank and not in a line end, so flushing at line ends
  // alone would not bring it here.
  EXPECT_EQ(read_until("\nInput dim-strok: "), "\nInput dim-strok: ");
  // Ends the input inside the keyboard reader, after which the program finishes on its own.
  close(to_child[1]);
  int status = 0;
  // The read end of the output stays open until the child is gone: closed sooner, the program's
  // last messages would meet a pipe without a reader, and the status would not be 0.
  waitpid(child, &status, 0);
  close(from_child[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
