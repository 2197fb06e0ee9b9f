/*
 * Checks how matrices are read from a file or the keyboard and written to the screen or a file, by
 * the exact text on standard output, the pointer or status returned and the counts stored. Most
 * file cases go through read_file_into, which puts the contents in a scratch file and captures
 * what the reader prints; keyboard cases feed standard input first and then look at what the
 * reader left of it. Standard input, standard output and the locale belong to the whole process,
 * so no two of these tests may overlap in one process.
 */
#include <zeva/textio/matrix_text.h>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <climits>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "platform/detail/heap.h"
#include "support/capture.h"

namespace {

using test::capture_stdout;
using test::elements;

// What one call of the reader left behind. The counts start at -99, so a test that expects 2 and 3
// can't pass on counts that were never stored. The destructor frees the matrix even when a failed
// ASSERT leaves the test early, and free takes the null of a refused file. Pass it by reference: a
// copy would free the same block twice.
struct Read {
  double* matr = nullptr;
  int n = -99;
  int m = -99;
  std::string written;
  ~Read() { std::free(matr); }
};

void read_file_into(Read& read, const std::string& contents) {
  test::TempFile file(contents);
  const std::string path = file.path();
  read.written =
      capture_stdout([&] { read.matr = zeva::input_matrix_from_file(&read.n, &read.m, path.c_str()); });
  // Messages name the file: replace its scratch path with a fixed name.
  for (std::size_t at = read.written.find(path); at != std::string::npos; at = read.written.find(path))
    read.written.replace(at, path.size(), 1, 'F');
}

TEST(InputMatrixFromFile, ReadsCountsAndElementsWhateverTheLines) {
  // The same counts and elements on one line, one to a line, and indented with CR LF line ends.
  // The last text also shows that what follows the sixth element is neither stored nor reported.
  for (const char* contents :
       {"2 3 1 3 4 -1 3 2", "2\n3\n1\n3\n4\n-1\n3\n2\n", "  2 3\r\n1 3 4\r\n-1 3 2 tail text"}) {
    Read read;
    read_file_into(read, contents);
    EXPECT_EQ(read.written, "");
    ASSERT_NE(read.matr, nullptr);
    EXPECT_EQ(read.n, 2);
    EXPECT_EQ(read.m, 3);
    EXPECT_EQ(elements(read.matr, 6), (std::vector<double>{1, 3, 4, -1, 3, 2}));
  }
}

struct BadFile {
  const char* contents;
  const char* message;
};

class InputMatrixFromFileRefuses : public ::testing::TestWithParam<BadFile> {};

TEST_P(InputMatrixFromFileRefuses, WithTheMessageForTheField) {
  Read read;
  read_file_into(read, GetParam().contents);
  EXPECT_EQ(read.written, GetParam().message);
  EXPECT_EQ(read.matr, nullptr);
}

// The row count is judged before the column count is read, so "-2 -2" is refused for its rows.
// 3000000000 is above the largest int, 2147483647, and counts as unreadable. In "2.0 2" the 2 is
// taken as the rows, and the ".0" left over can't begin the columns. The last pair are valid
// counts, but about 2^62 elements of 8 bytes make 2^65 bytes, more than a 64-bit size can hold.
INSTANTIATE_TEST_SUITE_P(
    Files, InputMatrixFromFileRefuses,
    ::testing::Values(
        BadFile{"", "\nError in input_matrix_from_file: can't read dim-strok from file F"},
        BadFile{"x 2", "\nError in input_matrix_from_file: can't read dim-strok from file F"},
        BadFile{"3000000000 2", "\nError in input_matrix_from_file: can't read dim-strok from file F"},
        BadFile{"0 3", "\nError in input_matrix_from_file: dim-strok<=0 in file F"},
        BadFile{"-2 -2", "\nError in input_matrix_from_file: dim-strok<=0 in file F"},
        BadFile{"2.0 2 1 0 0 1", "\nError in input_matrix_from_file: can't read dim-stolbcov from file F"},
        BadFile{"2", "\nError in input_matrix_from_file: can't read dim-stolbcov from file F"},
        BadFile{"2 0", "\nError in input_matrix_from_file: dim-stolbcov<=0 in file F"},
        BadFile{"2147483647 2147483647", "\nError in input_matrix_from_file: not enough memory."}));

// A bad element, unlike a bad count, still gives a matrix: what was read before it, then zeros. In
// "1 3 5 x 7" the x at [1,2] ends the reading, so the 7 behind it is not stored and the result is
// 5 0 0.
TEST(InputMatrixFromFile, ReturnsWhatItReadBeforeAnElementFailed) {
  Read read;
  read_file_into(read, "2 2 1 2 3");
  EXPECT_EQ(read.written, "\nError in input_matrix_from_file: can't read matrix [2,2] from file F");
  ASSERT_NE(read.matr, nullptr);
  EXPECT_EQ(elements(read.matr, 4), (std::vector<double>{1, 2, 3, 0}));
  Read bad;
  read_file_into(bad, "1 3 5 x 7");
  EXPECT_EQ(bad.written, "\nError in input_matrix_from_file: can't read matrix [1,2] from file F");
  EXPECT_EQ(elements(bad.matr, 3), (std::vector<double>{5, 0, 0}));
}

// A FIFO whose writer keeps it open: the matrix is read as soon as its text
// is there (the line end after the last element shows where it ends),
// without waiting for more or for the end of the file.
TEST(InputMatrixFromFile, ReadsAFifoWithoutWaitingForItsEnd) {
  // Needed only for its directory, in which the FIFO is made.
  test::TempFile dir("");
  const std::string path = dir.dir() + "/fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  std::atomic<bool> read{false};
  std::atomic<bool> gave_up{false};
  std::thread writer([&] {
    // Opening a FIFO for writing blocks until a reader opens it, so the writer needs a thread of
    // its own.
    std::FILE* fifo = std::fopen(path.c_str(), "w");
    if (fifo == nullptr) return;
    (void)std::fputs("2 2 1 2\n3 4\n", fifo);
    (void)std::fflush(fifo);
    // Held open until the reader is done, or for 10 s at most.
    for (int waited = 0; !read && waited < 1000; ++waited)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // True only if the time ran out with the reader still waiting. The close that follows then
    // gives that reader its end of file, so the test fails instead of hanging.
    gave_up = !read;
    (void)std::fclose(fifo);
  });
  int n = 0;
  int m = 0;
  test::Owned matr(zeva::input_matrix_from_file(&n, &m, path.c_str()));
  // Must come before the join: the writer waits for this flag, and the other way round it would
  // wait its full time and set gave_up.
  read = true;
  writer.join();
  EXPECT_FALSE(gave_up);
  ASSERT_NE(matr, nullptr);
  EXPECT_EQ(test::elements(matr.get(), 4), (std::vector<double>{1, 2, 3, 4}));
  (void)std::remove(path.c_str());
}

TEST(InputMatrixFromFile, ReportsAMissingFileThroughTheOpen) {
  Read read;
  read.written =
      capture_stdout([&] { read.matr = zeva::input_matrix_from_file(&read.n, &read.m, "/no/such/file"); });
  EXPECT_EQ(read.written, "\nError: incorrect file name (file not found)");
  EXPECT_EQ(read.matr, nullptr);
}

// The contents are good, so the failed first allocation, the one for the matrix, is the only
// reason for null. The guard lasts until the test ends.
TEST(InputMatrixFromFile, ReportsExhaustedMemory) {
  const test::FailingHeap failing(1);
  Read read;
  read_file_into(read, "2 2 1 2 3 4");
  EXPECT_EQ(read.written, "\nError in input_matrix_from_file: not enough memory.");
  EXPECT_EQ(read.matr, nullptr);
}

// One dialogue: what is typed, what is printed, the matrix, and what must still be in standard
// input after the call. The last matters because a session takes its next answer from the same
// stream.
struct Keyboard {
  const char* input;
  const char* written;
  std::vector<double> matrix;  // empty for null
  const char* rest;
};

class InputMatrixFromKeyboard : public ::testing::TestWithParam<Keyboard> {};

TEST_P(InputMatrixFromKeyboard, PromptsReadsAndStopsAtTheFirstFailure) {
  const Keyboard& c = GetParam();
  test::feed_stdin(c.input);
  int n = -99;
  int m = -99;
  double* matr = nullptr;
  EXPECT_EQ(capture_stdout([&] { matr = zeva::input_matrix_from_keyboard(&n, &m); }), c.written);
  // Only a returned matrix makes n * m a usable size; after null the counts may still be -99 or
  // hold a refused value.
  if (c.matrix.empty()) {
    EXPECT_EQ(matr, nullptr);
  } else {
    ASSERT_NE(matr, nullptr);
    EXPECT_EQ(elements(matr, n * m), c.matrix);
  }
  EXPECT_EQ(test::rest_of_stdin(), c.rest);
  std::free(matr);
}

// Text that can't be read stays in the stream: "abc", "/e", and 4294967296, which is 2^32 and must
// not wrap to 0. A number that is read but refused, such as 0 or -1, is consumed. The line end
// after the last element is not, hence "\nnext". The second prompt appears only once the row count
// has been accepted.
INSTANTIATE_TEST_SUITE_P(
    Dialogues, InputMatrixFromKeyboard,
    ::testing::Values(
        Keyboard{"2 2\n1 2\n3 4\nnext",
                 "\nInput dim-strok: \nInput dim-stolbcov: Input matrix[1,1]: Input matrix[1,2]: "
                 "Input matrix[2,1]: Input matrix[2,2]: ",
                 {1, 2, 3, 4},
                 "\nnext"},
        Keyboard{"/e", "\nInput dim-strok: \nError: incorrect input", {}, "/e"},
        Keyboard{"", "\nInput dim-strok: \nError: incorrect input", {}, ""},
        Keyboard{"0", "\nInput dim-strok: \nError in input_matrix_from_keyboard: dim-strok<=0", {}, ""},
        Keyboard{
            "2 -1",
            "\nInput dim-strok: \nInput dim-stolbcov: \nError in input_matrix_from_keyboard: dim-stolbcov<=0",
            {},
            ""},
        Keyboard{"2 x", "\nInput dim-strok: \nInput dim-stolbcov: \nError: incorrect input", {}, "x"},
        Keyboard{"2 4294967296",
                 "\nInput dim-strok: \nInput dim-stolbcov: \nError: incorrect input",
                 {},
                 "4294967296"},
        Keyboard{"2147483647 2147483647",
                 "\nInput dim-strok: \nInput dim-stolbcov: \nError in input_matrix_from_keyboard: not enough "
                 "memory.",
                 {},
                 ""},
        Keyboard{"1 3 5 abc",
                 "\nInput dim-strok: \nInput dim-stolbcov: Input matrix[1,1]: Input matrix[1,2]: \nError: "
                 "incorrect input",
                 {5, 0, 0},
                 "abc"},
        Keyboard{"1 2 7",
                 "\nInput dim-strok: \nInput dim-stolbcov: Input matrix[1,1]: Input matrix[1,2]: \nError: "
                 "incorrect input",
                 {7, 0},
                 ""}));

// The row count reaches n although the 0 columns then make the call fail, so a caller can't count
// on n being unchanged after a failure.
TEST(InputMatrixFromKeyboard, StoresEachCountAsSoonAsItIsRead) {
  test::feed_stdin("3 0");
  int n = 0;
  int m = 0;
  capture_stdout([&] { zeva::input_matrix_from_keyboard(&n, &m); });
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 0);
}

TEST(InputMatrixFromKeyboard, ReportsExhaustedMemory) {
  test::feed_stdin("1 1 5");
  int n = 0;
  int m = 0;
  const test::FailingHeap failing(1);
  // Not null to begin with, so that the null checked below must come from the call; it is not
  // dereferenced.
  double* matr = reinterpret_cast<double*>(1);
  EXPECT_EQ(
      capture_stdout([&] { matr = zeva::input_matrix_from_keyboard(&n, &m); }),
      "\nInput dim-strok: \nInput dim-stolbcov: \nError in input_matrix_from_keyboard: not enough memory.");
  EXPECT_EQ(matr, nullptr);
}

TEST(OutputMatrixToScreen, ShowsTheScreenForm) {
  auto two = test::matrix_of(2, 2, {1, 2, 3, 4});
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(two.get(), 2, 2); }),
            "\nMatrix 2x2:\n\n1\t2\t\n\n3\t4\t");
  auto row = test::matrix_of(1, 3, {1, 0.5, -2});
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(row.get(), 1, 3); }),
            "\nMatrix 1x3:\n\n1\t0.5\t-2\t");
  // The forms of %g with six digits: -0 keeps its sign, 1234567 has exponent 6 and so turns to
  // exponent form, as does 0.000012345 for being below 1e-4. The product 1e300 * 1e300 overflows
  // to infinity, and 1e-320 is subnormal, with so few bits that its nearest double shows as
  // 9.99989e-321.
  auto kinds = test::matrix_of(1, 6, {-0.0, 1234567, 0.000012345, -1.0 / 3, 1e300 * 1e300, 1e-320});
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(kinds.get(), 1, 6); }),
            "\nMatrix 1x6:\n\n-0\t1.23457e+06\t1.2345e-05\t-0.333333\tinf\t9.99989e-321\t");
}

TEST(OutputMatrixToScreen, ShowsALargeMatrixAsPrintfWould) {
  std::mt19937_64 random(3);
  const int n = 150;
  const int m = 333;
  std::vector<double> rows(static_cast<std::size_t>(n) * m);
  // Integers from -10^6 to 10^6 times powers of two from 2^-40 to 2^39, so that both plain and
  // exponent forms occur. The expected text is built from these same rows.
  for (double& x : rows)
    x = std::ldexp(static_cast<double>(random() % 2000001) - 1e6, static_cast<int>(random() % 80) - 40);
  auto matr = test::matrix_of(n, m, rows);
  std::string expected = "\nMatrix 150x333:";
  char number[64];
  for (int i = 0; i < n; ++i) {
    expected += "\n\n";
    for (int j = 0; j < m; ++j) {
      (void)std::snprintf(number, sizeof number, "%g\t", rows[i * m + j]);
      expected += number;
    }
  }
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(matr.get(), n, m); }), expected);
}

TEST(OutputMatrixToScreen, ShowsOnlyTheHeadingWithoutRowsAndReportsNull) {
  // One element is enough for all these calls, since none is read where a count is 0 or less. Rows
  // without columns still print their two line ends each, so two rows give four.
  auto matr = test::matrix_of(1, 1, {1});
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(matr.get(), 0, 3); }), "\nMatrix 0x3:");
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(matr.get(), 2, 0); }),
            "\nMatrix 2x0:\n\n\n\n");
  EXPECT_EQ(capture_stdout([&] { zeva::output_matrix_to_screen(matr.get(), 2, -1); }),
            "\nMatrix 2x-1:\n\n\n\n");
  EXPECT_EQ(capture_stdout([] { zeva::output_matrix_to_screen(nullptr, 2, 2); }),
            "\nError in output_matrix_to_screen: pointer matr=0");
}

TEST(OutputMatrixToFile, WritesTheFileFormatThatReadsBack) {
  // The old contents show that the writer replaces the file and does not append to it.
  test::TempFile target("old contents");
  auto matr = test::matrix_of(2, 2, {1, 2, 3, 4});
  int result = 0;
  EXPECT_EQ(capture_stdout([&] { result = zeva::output_matrix_to_file(matr.get(), 2, 2, target.path()); }),
            "");
  EXPECT_EQ(result, 1);
  EXPECT_EQ(test::read_file(target.path()), "2 2\n1 2 \n3 4 \n");
  Read back;
  read_file_into(back, test::read_file(target.path()));
  EXPECT_EQ(elements(back.matr, 4), (std::vector<double>{1, 2, 3, 4}));
}

// Six digits don't keep every double: 1/3 reads back as 0.333333. Zero counts are a success here,
// with an empty line for each row without columns, though the reader refuses a file with such
// counts.
TEST(OutputMatrixToFile, RoundsToSixDigitsAndWritesNoRowsForZeroCounts) {
  test::TempFile target("");
  auto matr = test::matrix_of(1, 2, {1.0 / 3, -2.5e-10});
  EXPECT_EQ(zeva::output_matrix_to_file(matr.get(), 1, 2, target.path()), 1);
  EXPECT_EQ(test::read_file(target.path()), "1 2\n0.333333 -2.5e-10 \n");
  EXPECT_EQ(zeva::output_matrix_to_file(matr.get(), 0, 2, target.path()), 1);
  EXPECT_EQ(test::read_file(target.path()), "0 2\n");
  EXPECT_EQ(zeva::output_matrix_to_file(matr.get(), 2, 0, target.path()), 1);
  EXPECT_EQ(test::read_file(target.path()), "2 0\n\n\n");
}

// The result starts at 1, the value for success, so the 0 must come from the call. That stat fails
// shows that null is refused before the file is opened, which would have created it.
TEST(OutputMatrixToFile, RefusesNullWithoutCreatingAFile) {
  test::TempFile dir("");
  const std::string path = dir.dir() + "/never.txt";
  int result = 1;
  EXPECT_EQ(capture_stdout([&] { result = zeva::output_matrix_to_file(nullptr, 1, 1, path.c_str()); }),
            "\nError in output_matrix_to_file: pointer matr=0");
  EXPECT_EQ(result, 0);
  struct stat info;
  EXPECT_NE(stat(path.c_str(), &info), 0);
}

// Opening for writing would create a missing file but not a missing directory, so this open must
// fail.
TEST(OutputMatrixToFile, ReportsAFileThatCannotBeOpened) {
  auto matr = test::matrix_of(1, 1, {1});
  int result = 1;
  EXPECT_EQ(
      capture_stdout([&] { result = zeva::output_matrix_to_file(matr.get(), 1, 1, "/no/such/dir/m.txt"); }),
      "\nError: incorrect file name (file not found)");
  EXPECT_EQ(result, 0);
}

// The device /dev/full can be opened, but writes to it fail for lack of space. With buffered
// output a text this short may fail only at the flush or the close, so success can't be concluded
// from the single writes.
TEST(OutputMatrixToFile, DoesNotReportSuccessForAFullDisk) {
  auto matr = test::matrix_of(2, 2, {1, 2, 3, 4});
  int result = 1;
  EXPECT_EQ(capture_stdout([&] { result = zeva::output_matrix_to_file(matr.get(), 2, 2, "/dev/full"); }),
            "\nError in output_matrix_to_file: can't write file /dev/full");
  EXPECT_EQ(result, 0);
}

}  // namespace

// A program that links the library may set a locale whose decimal point is
// a comma: the matrix file still reads and writes as in the "C" locale, the
// numbers that strtod takes (hexadecimal, beyond the range) included, so
// that what one program wrote another reads back. (The tests run one at a
// time, on one thread, so the locale may change under none.)
// NOLINTBEGIN(concurrency-mt-unsafe)
TEST(MatrixFileUnderALocale, ReadsAndWritesAsTheCLocaleDoes) {
  // Copied into a string because a later setlocale may overwrite the text that the pointer leads
  // to.
  const std::string before = std::setlocale(LC_ALL, nullptr);
  // A setlocale that fails changes nothing, so the skip has no locale to put back.
  if (std::setlocale(LC_ALL, "de_DE.UTF-8") == nullptr) GTEST_SKIP() << "no de_DE.UTF-8 locale (locale-gen)";
  Read read;
  read_file_into(read, "2 2\n0x1.8p1 1.5e400\n-1e-400 0.5\n");
  const test::Owned matr = test::matrix_of(2, 2, {0.5, 1.25, -3e-7, 1e300});
  const test::TempFile target("");
  const int written = zeva::output_matrix_to_file(matr.get(), 2, 2, target.path());
  const std::string file = test::read_file(target.path());
  (void)std::setlocale(LC_ALL, before.c_str());
  // The checks wait until the old locale is back, since an ASSERT that left the test earlier would
  // leave the comma in force for the tests after it.
  EXPECT_EQ(read.written, "");
  ASSERT_NE(read.matr, nullptr);
  // Compared by bits because == takes 0.0 and -0.0 for equal, and -1e-400 must underflow to -0.0.
  // The first element, 0x1.8p1, is 1.5 * 2 = 3, and 1.5e400 overflows to HUGE_VAL.
  EXPECT_EQ(test::value_bits(read.matr, 4),
            test::value_bits(std::vector<double>{3, HUGE_VAL, -0.0, 0.5}.data(), 4));
  EXPECT_EQ(written, 1);
  EXPECT_EQ(file, "2 2\n0.5 1.25 \n-3e-07 1e+300 \n");
}
// NOLINTEND(concurrency-mt-unsafe)
