// Every allocation of every allocating operation, and of whole sessions, made
// to fail in turn: once failing only allocation k, once failing every
// allocation from k on, for k = 1, 2, ... until a run needs no more. At each
// k the exact output (the message of the operation whose memory failed, and
// what follows it), the failure value, the inputs unchanged where they must
// be, and nothing left allocated.

#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include <zeva/matrix/arithmetic.h>
#include <zeva/matrix/matrix.h>
#include <zeva/matrix/rows.h>
#include <zeva/textio/matrix_text.h>
#include "platform/detail/heap.h"
#include "session/file_mode.h"
#include "session/session.h"
#include "support/capture.h"
#include "support/dialogue.h"
#include "support/heap_seam.h"

namespace {

// One run of the case: what it wrote, and whether its result and its inputs
// are what they must be after that output (checked by the case itself).
struct Trial {
  std::string written;
  bool sound = true;
};

struct SweepCase {
  const char* name;
  std::function<Trial()> run;        // releases everything it obtained
  std::vector<std::string> failing;  // the output when allocation k + 1 fails
  std::string succeeding;            // the output when none fails
  // Where it differs, the output when allocation k + 1 and every later one
  // fail: an allocation whose failure the operation goes on without.
  std::vector<std::pair<long long, std::string>> failing_on = {};
};

void PrintTo(const SweepCase& c, std::ostream* os) { *os << c.name; }

class AllocationSweep : public ::testing::TestWithParam<SweepCase> {};

TEST_P(AllocationSweep, EveryFailureIsReportedAndNothingLeaks) {
  const SweepCase& c = GetParam();
  const long long live = zeva::detail::heap_live();
  const long long before = zeva::detail::heap_requests();
  const Trial clean = c.run();
  const long long needed = zeva::detail::heap_requests() - before;
  EXPECT_EQ(clean.written, c.succeeding);
  EXPECT_TRUE(clean.sound);
  ASSERT_EQ(needed, static_cast<long long>(c.failing.size())) << "allocations of a clean run";
  for (long long k = 1; k <= needed + 1; ++k)
    for (bool from_then_on : {false, true}) {
      const Trial run = [&] {
        const test::FailingHeap failing(k, from_then_on);
        return c.run();
      }();
      std::string expected = k <= needed ? c.failing[k - 1] : c.succeeding;
      for (const auto& [at, text] : c.failing_on)
        if (from_then_on && at == k) expected = text;
      EXPECT_EQ(run.written, expected) << "k=" << k << (from_then_on ? " and on" : " only");
      EXPECT_TRUE(run.sound) << "k=" << k << (from_then_on ? " and on" : " only");
      EXPECT_EQ(zeva::detail::heap_live(), live) << "k=" << k << (from_then_on ? " and on" : " only");
    }
}

const std::string no_sub_row = "Error in get_sub_matrix: not enough memory for sub matrix (0 kb).";
const std::string no_matrix = "\nError in create_matrix: not enough memory.";
const std::string no_memory = "\nError in matrix_zeva: not enough memory.";
const std::string no_exact_memory = "\nError in matrix_zeva_exact: not enough memory.";
using test::dialogue::singular;

// Runs `operation` on a copy of `rows` and checks the copy afterwards: as
// `failed_as` (by default as it was) when the operation failed (null or -1),
// or as `after` when it did not.
template <typename Operation>
Trial on_matrix(int n, int m, const std::vector<double>& rows, const std::vector<double>& after,
                Operation operation, const std::vector<double>* failed_as = nullptr) {
  test::Owned matr = test::matrix_of(n, m, rows);
  Trial run;
  bool failed = false;
  run.written = test::capture_stdout([&] { failed = operation(matr.get()); });
  run.sound = test::elements(matr.get(), n * m) == (failed ? (failed_as ? *failed_as : rows) : after);
  return run;
}

const std::vector<double> crossed = {0, 1, 1, 0};  // (0 1), (1 0): the ordering exchanges the rows
const std::vector<double> uncrossed = {1, 0, 0, 1};

std::vector<SweepCase> library_cases() {
  return {
      {"create_matrix",
       [] {
         Trial run;
         run.written = test::capture_stdout([&] {
           double* matr = zeva::create_matrix(3, 4);
           run.sound = matr == nullptr || test::elements(matr, 12) == std::vector<double>(12, 0.0);
           zeva::detail::heap_release(matr);
         });
         return run;
       },
       {no_matrix},
       ""},
      {"get_sub_matrix",
       [] {
         return on_matrix(2, 200, std::vector<double>(400, 1.0), std::vector<double>(400, 1.0),
                          [](double* matr) {
                            double* sub = zeva::get_sub_matrix(matr, 2, 200, 1, 1, 2, 200);
                            const bool failed = sub == nullptr;
                            zeva::detail::heap_release(sub);
                            return failed;
                          });
       },
       {"Error in get_sub_matrix: not enough memory for sub matrix (3 kb)."},
       ""},
      {"matrix_swap",
       [] {
         return on_matrix(2, 2, crossed, uncrossed,
                          [](double* matr) { return zeva::matrix_swap(matr, 2, 2, 1, 2) == nullptr; });
       },
       {no_sub_row},
       ""},
      {"matrix_sort",
       [] {
         return on_matrix(2, 2, crossed, uncrossed,
                          [](double* matr) { return zeva::matrix_sort(matr, 2, 2) == nullptr; });
       },
       {no_sub_row},
       ""},
      {"is_matrix_stup",
       [] {
         return on_matrix(2, 2, crossed, uncrossed,
                          [](double* matr) { return zeva::is_matrix_stup(matr, 2, 2) == -1; });
       },
       {no_sub_row},
       ""},
      // Rows that need no exchange need no memory.
      {"matrix_stup without exchanges",
       [] {
         return on_matrix(2, 2, {1, 2, 3, 4}, {-3, -6, 0, -2},
                          [](double* matr) { return zeva::matrix_stup(matr, 2, 2) == nullptr; });
       },
       {},
       ""},
      {"matrix_stup",
       [] {
         return on_matrix(2, 2, {0, 1, 1, 2}, {1, 2, 0, 1},
                          [](double* matr) { return zeva::matrix_stup(matr, 2, 2) == nullptr; });
       },
       {no_sub_row},
       ""},
      // The first elimination leaves (0 0 1) above (0 1 0): the memory is
      // asked for only then, and without it the rows stay as that step left
      // them.
      {"matrix_stup exchanging after an elimination",
       [] {
         static const std::vector<double> eliminated = {-1, -1, -1, 0, 0, 1, 0, 1, 0};
         return on_matrix(
             3, 3, {1, 1, 1, 1, 1, 2, 0, 1, 0}, {-1, -1, -1, 0, 1, 0, 0, 0, 1},
             [](double* matr) { return zeva::matrix_stup(matr, 3, 3) == nullptr; }, &eliminated);
       },
       {"Error in get_sub_matrix: not enough memory for sub matrix (0 kb)."},
       ""},
      {"matrix_rang",
       [] {
         return on_matrix(2, 2, {0, 0, 1, 2}, {1, 2, 0, 0},
                          [](double* matr) { return zeva::matrix_rang(matr, 2, 2) == -1; });
       },
       {no_sub_row},
       ""},
      {"matrix_det",
       [] {
         // Without its permutation the determinant is 0, silently.
         test::Owned matr = test::matrix_of(2, 2, {1, 2, 3, 4});
         Trial run;
         const long long before = zeva::detail::heap_requests();
         double det = 1;
         run.written = test::capture_stdout([&] { det = zeva::matrix_det(matr.get(), 2, 2); });
         const bool failed = zeva::detail::heap_requests() == before + 1 && det == 0;
         run.sound =
             (det == -2 || failed) && test::elements(matr.get(), 4) == std::vector<double>{1, 2, 3, 4};
         return run;
       },
       {""},
       ""},
      {"matrix_x_matrix",
       [] {
         const std::vector<double> rows = {1, 2, 3, 4};
         return on_matrix(2, 2, rows, rows, [](double* matr) {
           double* product = zeva::matrix_x_matrix(matr, 2, 2, matr, 2, 2);
           const bool right =
               product == nullptr || test::elements(product, 4) == std::vector<double>{7, 10, 15, 22};
           zeva::detail::heap_release(product);
           return !right;
         });
       },
       {"Error in matrix_x_matrix: not enough memory."},
       ""},
      {"matrix_zeva with exchanges",
       [] {
         // The argument never changes; the result is released here.
         const std::vector<double> rows = {0, 0, 1, 0, 1, 0, 1, 0, 0};
         return on_matrix(3, 3, rows, rows, [](double* matr) {
           double* inverse = zeva::matrix_zeva(matr, 3, 3);
           const bool right = inverse == nullptr ||
                              test::elements(inverse, 9) == std::vector<double>{0, 0, 1, 0, 1, 0, 1, 0, 0};
           zeva::detail::heap_release(inverse);
           return !right;
         });
       },
       {no_memory, no_matrix, no_sub_row, no_sub_row},
       ""},
      {"matrix_zeva at 13 rows",
       [] {
         // The exchange matrix: the exact verdict's workspace, its first try
         // without exchanges (which the verdict goes on without), the result
         // and the pivoted inverse's arrays.
         std::vector<double> rows(169, 0.0);
         for (int i = 0; i < 13; ++i) rows[i * 13 + 12 - i] = 1;
         return on_matrix(13, 13, rows, rows, [&rows](double* matr) {
           double* inverse = zeva::matrix_zeva(matr, 13, 13);
           const bool right = inverse == nullptr || test::elements(inverse, 169) == rows;
           zeva::detail::heap_release(inverse);
           return !right;
         });
       },
       {no_memory, "", no_matrix, no_memory},
       "",
       {{2, no_matrix}}},
      {"matrix_zeva at 13 rows with a zero column",
       [] {
         // The exchange matrix with its last row repeated first: the small
         // prime's kernel proves it singular in the verdict's workspace,
         // after the first try, which decides nothing.
         std::vector<double> rows(169, 0.0);
         for (int i = 0; i < 13; ++i) rows[i * 13 + 12 - (i == 0 ? 12 : i)] = 1;
         return on_matrix(13, 13, rows, rows, [](double* matr) {
           double* inverse = zeva::matrix_zeva(matr, 13, 13);
           zeva::detail::heap_release(inverse);
           return inverse == nullptr;
         });
       },
       {no_memory, singular},
       singular},
      {"matrix_zeva at 13 rows singular",
       [] {
         // A product of 13 x 12 and 12 x 13 integers in -9..9, whose kernel
         // vectors have entries too large for the small prime to find: the
         // exact verdict's workspace, its first try, then the lifting's two
         // blocks. Without
         // either of those the 62-bit primes decide, on residues of their
         // own, whose failure too is reported.
         std::mt19937 random(3);
         std::uniform_int_distribution<int> small(-9, 9);
         std::vector<double> b(156);  // 13 x 12
         std::vector<double> c(156);  // 12 x 13
         for (double& x : b) x = small(random);
         for (double& x : c) x = small(random);
         std::vector<double> rows(169, 0.0);
         for (int i = 0; i < 13; ++i)
           for (int j = 0; j < 13; ++j)
             for (int k = 0; k < 12; ++k) rows[i * 13 + j] += b[i * 12 + k] * c[k * 13 + j];
         return on_matrix(13, 13, rows, rows, [](double* matr) {
           double* inverse = zeva::matrix_zeva(matr, 13, 13);
           zeva::detail::heap_release(inverse);
           return inverse == nullptr;
         });
       },
       {no_memory, singular, singular, singular},
       singular,
       {{2, no_memory}, {3, no_memory}, {4, no_memory}}},
      {"matrix_zeva_exact at 13 rows",
       [] {
         // The exchange matrix: the result, the marks of decided elements
         // and the columns left, the pattern's integers and the reach of its
         // thirteen components, the enclosure's doubles and integers, the
         // pivoted inverse's arrays. The enclosure proves it regular: no
         // exact verdict.
         std::vector<double> rows(169, 0.0);
         for (int i = 0; i < 13; ++i) rows[i * 13 + 12 - i] = 1;
         return on_matrix(13, 13, rows, rows, [&rows](double* matr) {
           double* inverse = zeva::matrix_zeva_exact(matr, 13, 13);
           const bool right = inverse == nullptr || test::elements(inverse, 169) == rows;
           zeva::detail::heap_release(inverse);
           return !right;
         });
       },
       std::vector<std::string>(8, no_exact_memory), ""},
      {"matrix_zeva_exact at 13 rows without a perfect matching",
       [] {
         // The exchange matrix with its last row repeated first: column 13
         // is zero, and the pattern refuses it after the result, the marks,
         // the columns and its integers.
         std::vector<double> rows(169, 0.0);
         for (int i = 0; i < 13; ++i) rows[i * 13 + 12 - (i == 0 ? 12 : i)] = 1;
         return on_matrix(13, 13, rows, rows, [](double* matr) {
           double* inverse = zeva::matrix_zeva_exact(matr, 13, 13);
           zeva::detail::heap_release(inverse);
           return inverse == nullptr;
         });
       },
       std::vector<std::string>(4, no_exact_memory),
       "\nError in matrix_zeva_exact: detMatr=0 (matrix is vyrogdennaya)"},
      {"matrix_zeva_exact with a tie",
       [] {
         // Element (1, 3) halfway between two doubles: after the blocks of
         // the result, the marks, the pattern and the enclosure, those of the
         // exact fractions and their integers.
         const std::vector<double> rows = {1, 1 + 0x1p-52, 0, 0, 1, 1.5, 0, 0, 1};
         return on_matrix(3, 3, rows, rows, [](double* matr) {
           double* inverse = zeva::matrix_zeva_exact(matr, 3, 3);
           const bool right = inverse == nullptr || inverse[2] == 1.5 + 0x1p-51;
           zeva::detail::heap_release(inverse);
           return !right;
         });
       },
       std::vector<std::string>(9, no_exact_memory), ""},
      {"matrix_zeva_as_written of decimals",
       [] {
         // The doubles of the texts, the result, and the integers of the
         // fractions.
         const char* texts[] = {"0.1", "0.2", "0.3", "0.5"};
         Trial run;
         run.written = test::capture_stdout([&] {
           double* inverse = zeva::matrix_zeva_as_written(texts, 2, 2);
           run.sound =
               inverse == nullptr || test::elements(inverse, 4) == std::vector<double>{-50, 20, 30, -10};
           zeva::detail::heap_release(inverse);
         });
         return run;
       },
       std::vector<std::string>(3, "\nError in matrix_zeva_as_written: not enough memory."), ""},
      {"matrix_zeva_fractions",
       [] {
         // The integers of the fractions, and the block of their texts.
         const char* texts[] = {"2", "0.5", "3", "1"};
         Trial run;
         run.written = test::capture_stdout([&] {
           char** inverse = zeva::matrix_zeva_fractions(texts, 2, 2);
           run.sound =
               inverse == nullptr || (std::string(inverse[0]) == "2" && std::string(inverse[1]) == "-1" &&
                                      std::string(inverse[2]) == "-6" && std::string(inverse[3]) == "4");
           zeva::detail::heap_release(inverse);
         });
         return run;
       },
       std::vector<std::string>(2, "\nError in matrix_zeva_fractions: not enough memory."), ""},
  };
}

INSTANTIATE_TEST_SUITE_P(Library, AllocationSweep, ::testing::ValuesIn(library_cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           std::string name = info.param.name;
                           for (char& c : name)
                             if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                           return name;
                         });

// Whole sessions, run in this process on scripted input.
using test::dialogue::after_null;
using test::dialogue::banner;
using test::dialogue::null_screen;
using test::dialogue::prompt;

Trial session(const std::string& input) {
  test::feed_stdin(input);
  Trial run;
  zeva::session_end end = zeva::session_end::kExit;
  run.written = test::capture_stdout([&] { end = zeva::run_session(); });
  run.sound = end == zeva::session_end::kEndOfInput;
  return run;
}

// A file session: the reader's block, then the inverse's allocations. The
// reader's own note on the file, if any, names it where PATH stands.
SweepCase file_session(const char* name, const std::string& contents, const std::string& shown,
                       const std::vector<std::string>& inverse_failures, const std::string& inverse,
                       std::string reader_note = "") {
  static std::vector<std::unique_ptr<test::TempFile>> files;
  files.push_back(std::make_unique<test::TempFile>(contents));
  const std::string path = files.back()->path();
  if (const std::size_t at = reader_note.find("PATH"); at != std::string::npos)
    reader_note.replace(at, 4, path);
  const std::string head = banner + prompt;
  const std::string matrix = reader_note + "\nYour matrix is" + shown + "\n\nmatrix^-1=";
  SweepCase c{name, [path] { return session(path + "\n"); }, {}, head + matrix + inverse + prompt};
  c.failing.push_back(head + "\nError in input_matrix_from_file: not enough memory." + after_null + prompt);
  // An empty failure is one the inverse goes on without: its output is the
  // clean run's, unless every later allocation fails too.
  for (std::size_t k = 0; k < inverse_failures.size(); ++k) {
    if (!inverse_failures[k].empty()) {
      c.failing.push_back(head + matrix + inverse_failures[k] + null_screen + prompt);
      continue;
    }
    c.failing.push_back(c.succeeding);
    c.failing_on.emplace_back(static_cast<long long>(k) + 2,
                              head + matrix + inverse_failures[k + 1] + null_screen + prompt);
  }
  return c;
}

std::string identity_file(int n) {
  std::string text = std::to_string(n) + " " + std::to_string(n) + "\n";
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) text += i == j ? "2 " : "0 ";
  return text;
}

std::string diagonal_screen(int n, const char* diagonal) {
  std::string text = "\nMatrix " + std::to_string(n) + "x" + std::to_string(n) + ":";
  for (int i = 0; i < n; ++i) {
    text += "\n\n";
    for (int j = 0; j < n; ++j) text += std::string(i == j ? diagonal : "0") + "\t";
  }
  return text;
}

std::vector<SweepCase> session_cases() {
  // The permutation, the augmented matrix, the stepped form's working memory
  // when it exchanges rows, and the result.
  const std::vector<std::string> inverse_failures = {no_memory, no_matrix, no_sub_row};
  const std::vector<std::string> exchanging_failures = {no_memory, no_matrix, no_sub_row, no_sub_row};
  std::vector<SweepCase> cases = {
      file_session("one_by_one", "1 1 4", "\nMatrix 1x1:\n\n4\t", {}, "\nMatrix 1x1:\n\n0.25\t"),
      file_session("two_by_two", "2 2 1 2 3 4", "\nMatrix 2x2:\n\n1\t2\t\n\n3\t4\t", inverse_failures,
                   "\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t"),
      file_session("three_by_three_exchanged", "3 3 0 0 1 0 1 0 1 0 0",
                   "\nMatrix 3x3:\n\n0\t0\t1\t\n\n0\t1\t0\t\n\n1\t0\t0\t", exchanging_failures,
                   "\nMatrix 3x3:\n\n0\t0\t1\t\n\n0\t1\t0\t\n\n1\t0\t0\t"),
      // Upper-triangular: no exchange. After the permutation array, the
      // proof's workspace: without it the proof cannot decide and the sum
      // does, with the same verdict and output; then the augmented matrix
      // and the result.
      file_session(
          "twelve_by_twelve", identity_file(12), diagonal_screen(12, "2"),
          {no_memory, "", no_matrix, "Error in get_sub_matrix: not enough memory for sub matrix (1 kb)."},
          diagonal_screen(12, "0.5")),
      file_session("short_file", "2 2 1 2 3", "\nMatrix 2x2:\n\n1\t2\t\n\n3\t0\t", inverse_failures,
                   "\nMatrix 2x2:\n\n0\t0.333333\t\n\n0.5\t-0.166667\t",
                   "\nError in input_matrix_from_file: can't read matrix [2,2] from file PATH"),
  };

  const std::string keyboard = "\nInput dim-strok: \nInput dim-stolbcov: ";
  const std::string elements = "Input matrix[1,1]: Input matrix[1,2]: Input matrix[2,1]: Input matrix[2,2]: ";
  const std::string shown = "\nYour matrix is\nMatrix 2x2:\n\n1\t2\t\n\n3\t4\t\n\nmatrix^-1=";
  SweepCase typed{
      "keyboard",
      [] { return session("/k 2 2 1 2 3 4\n"); },
      {},
      banner + prompt + keyboard + elements + shown + "\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t" + prompt};
  typed.failing.push_back(banner + prompt + keyboard +
                          "\nError in input_matrix_from_keyboard: not enough memory." + after_null + prompt +
                          "\nError: incorrect file name (file not found)" + after_null + prompt +
                          "\nError: incorrect file name (file not found)" + after_null + prompt +
                          "\nError: incorrect file name (file not found)" + after_null + prompt +
                          "\nError: incorrect file name (file not found)" + after_null + prompt);
  for (const std::string& failure : inverse_failures)
    typed.failing.push_back(banner + prompt + keyboard + elements + shown + failure + null_screen + prompt);
  cases.push_back(typed);
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Sessions, AllocationSweep, ::testing::ValuesIn(session_cases()),
                         [](const ::testing::TestParamInfo<SweepCase>& info) {
                           return std::string(info.param.name);
                         });

// The file mode on a 2x2 matrix in each format: the blocks the reader reads
// into, then the exact inverse's: its result, the marks of decided elements
// and the columns left, the pattern's integers where the matrix has a zero,
// the enclosure's doubles and integers. Every failure is said as the file's reason on standard error,
// with nothing on standard output.
SweepCase file_mode(const char* name, const std::string& file_name, const std::string& contents,
                    const std::string& inverse, std::size_t allocations) {
  static std::vector<std::unique_ptr<test::TempFile>> files;
  files.push_back(std::make_unique<test::TempFile>(contents, file_name));
  const std::string path = files.back()->path();
  SweepCase c{
      name,
      [path] {
        Trial run;
        int status = -1;
        const std::string err = test::capture_stderr([&] {
          run.written = test::capture_stdout([&] { status = zeva::invert_files({path.c_str()}, {}); });
        });
        run.written += "| " + err;
        run.sound = status == (err.empty() ? 0 : 1);
        return run;
      },
      std::vector<std::string>(allocations, "| zeva: " + path + ": not enough memory\n"), inverse + "| "};
  return c;
}

INSTANTIATE_TEST_SUITE_P(
    FileMode, AllocationSweep,
    ::testing::Values(file_mode("zeva", "a.txt", "2 2 1 2 3 4", "2 2\n-2 1\n1.5 -0.5\n", 6),
                      file_mode("csv", "a.csv", "x,y\n1,2\n3,4\n", "-2,1\n1.5,-0.5\n", 6),
                      file_mode("market_array", "a.mtx",
                                "%%MatrixMarket matrix array real general\n2 2\n1 3 2 4\n",
                                "%%MatrixMarket matrix array real general\n2 2\n-2\n1.5\n1\n-0.5\n", 6),
                      file_mode("market_entries", "a.mtx",
                                "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 2\n2 2 4\n",
                                "%%MatrixMarket matrix array real general\n2 2\n0.5\n0\n0\n0.25\n", 8)),
    [](const ::testing::TestParamInfo<SweepCase>& info) { return std::string(info.param.name); });

}  // namespace
