// The file mode's formats: files as spreadsheets, numpy, Octave and scipy
// write them, read and inverted, the inverse written back in the same
// format; damaged files refused with one reason each.

#include <unistd.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <zeva/elimination/inverse.h>
#include "formats/formats.h"
#include "session/program.h"
#include "support/capture.h"

namespace {

using namespace std::string_literals;
using test::Files;
using test::Outcome;
using test::run_zeva;

// The numbers of a text the program wrote in `format`, row by row, read by
// the test's own split and strtod. A MatrixMarket array comes column by
// column after its header line and its size line, which are checked.
std::vector<double> read_back(const std::string& text, const std::string& format, int n) {
  // The zeva and mtx texts open with counts that the other formats lack, so these are cut off here
  // and the loop below sees nothing but elements. For n = 2 the part cut off is "2 2\n" in zeva,
  // and the MatrixMarket header line followed by "2 2\n" in mtx.
  std::string body = text;
  if (format == "zeva" || format == "mtx") {
    const std::string size = std::to_string(n) + " " + std::to_string(n) + "\n";
    const std::string head = (format == "mtx" ? "%%MatrixMarket matrix array real general\n"s : ""s) + size;
    EXPECT_EQ(text.substr(0, head.size()), head);
    body = text.substr(head.size());
  }
  // One character splits a line. The mtx text falls under the blank as well, which does no harm:
  // its lines hold a single number each, so the whole line comes back as one field.
  const char separator = format == "csv" ? ',' : format == "tsv" ? '\t' : ' ';
  std::vector<double> values;
  std::istringstream lines(body);
  int line_count = 0;
  // std::getline yields no extra empty line after a final newline, so line_count is the number of
  // rows, or of values for mtx. A blank line in the middle is counted, and fails the field count
  // below because it has no fields.
  for (std::string line; std::getline(lines, line); ++line_count) {
    std::istringstream fields(line);
    int field_count = 0;
    for (std::string field; std::getline(fields, field, separator); ++field_count) {
      char* end = nullptr;
      values.push_back(std::strtod(field.c_str(), &end));
      // Both halves are needed. strtod on an empty field converts nothing and leaves end at the
      // terminating NUL, which alone would pass as 0; the NUL test in turn catches a number
      // followed by other text, such as "1.5x".
      EXPECT_TRUE(!field.empty() && *end == '\0') << "'" << field << "' in " << text;
    }
    EXPECT_EQ(field_count, format == "mtx" ? 1 : n) << line;
  }
  EXPECT_EQ(line_count, format == "mtx" ? n * n : n) << text;
  // The other formats are already row by row. An mtx text with the wrong number of values is
  // returned as it came, since the transposition below would index past its end; the caller's
  // check on the size then fails the test.
  if (format != "mtx" || values.size() != static_cast<std::size_t>(n) * n) return values;
  std::vector<double> by_rows(values.size());
  // Value (i, j) stands at j * n + i in a text written by columns. For n = 2 the values -2, 1.5,
  // 1, -0.5 become -2, 1, 1.5, -0.5: by_rows[1] takes values[2].
  for (int i = 0; i < n; ++i)
    for (int j = 0; j < n; ++j) by_rows[i * n + j] = values[j * n + i];
  return by_rows;
}

// One readable file and what must come of it. The name becomes part of the test's name, so it has
// to be unique within the suite and made of letters and digits. Without options the ending of the
// file's name selects the format, and the inverse comes out in the format read; --from and --to
// override the two separately, which is why the written format is stated in each case.
struct GoodFile {
  const char* name;
  std::string file;
  std::string contents;
  std::vector<std::string> options;  // before the file's name
  std::vector<double> matrix;        // what the file holds, row by row
  std::string written;               // the format of the inverse
};

// Carries the parameter and has no set-up of its own. The instantiation below registers its tests
// under "Files/Formats", so the plain tests of the suite "Formats" further down stay apart from it
// and do not use this class.
class Formats : public ::testing::TestWithParam<GoodFile> {};

// The inverse the program writes reads back as the very doubles of the
// library's exact inverse of the matrix the file holds.
TEST_P(Formats, InvertInTheFormatRead) {
  // The expected inverse is computed from the numbers in the case, not from its text, so a
  // difference points at the reading or the writing of the file. The first argument of run_zeva is
  // the text for standard input, empty here because the matrix comes from a file.
  const GoodFile& c = GetParam();
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.file);
  const Outcome run = run_zeva("", {{c.file, c.contents}}, arguments);
  // The status is asserted first and shows the program's message: after a refusal there is no
  // inverse worth parsing. A successful run must also leave standard error empty, so a stray
  // warning fails the test too.
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // Finds the order from the number of elements: for 9 elements n stops at 3, since 2 * 2 is below
  // 9 and 3 * 3 is not. A mistyped case with 8 elements would also stop at 3, and the assertion
  // after the loop catches it because 9 is not 8.
  int n = 1;
  while (static_cast<std::size_t>(n) * n < c.matrix.size()) ++n;
  ASSERT_EQ(static_cast<std::size_t>(n) * n, c.matrix.size());
  const test::Owned a = test::matrix_of(n, n, c.matrix);
  const test::Owned inverse(zeva::matrix_zeva_exact(a.get(), n, n));
  ASSERT_NE(inverse, nullptr);
  const std::vector<double> back = read_back(run.out, c.written, n);
  // This has to hold before the bits are compared, because that comparison reads n * n doubles
  // through back.data().
  ASSERT_EQ(back.size(), c.matrix.size());
  // Comparing bits is stricter than ==, which takes 0.0 and -0.0 for equal. The text must
  // therefore carry enough digits to give back the same double, and the sign of a zero as well.
  EXPECT_EQ(test::bits(back.data(), n * n), test::bits(inverse.get(), n * n)) << run.out;
}

// Shared by several cases, so that the same 3x3 matrix is read from different texts. Its entries
// are exact in binary, and its determinant is 23.5, so the inverse exists.
const std::vector<double> symmetric = {4, 1, 0, 1, 3, -1, 0, -1, 2.5};
// The order is even on purpose of the mathematics: a skew-symmetric matrix of odd order has
// determinant 0 and no inverse. This one is 4x4 with determinant 169, the square of 2 * 5 - 0 * 0
// + 1 * 3 = 13.
const std::vector<double> skew = {0, 2, 0, 1, -2, 0, 3, 0, 0, -3, 0, 5, -1, 0, -5, 0};
// Holds the same numbers as `symmetric`, so a change to one needs the same change to the other.
const std::string savetxt =
    "# a symmetric 3x3\n"
    "4.000000000000000000e+00 1.000000000000000000e+00 0.000000000000000000e+00\n"
    "1.000000000000000000e+00 3.000000000000000000e+00 -1.000000000000000000e+00\n"
    "0.000000000000000000e+00 -1.000000000000000000e+00 2.500000000000000000e+00\n";

// The symmetric MatrixMarket texts hold just the lower triangle, column by column in the array
// form. The symmetric one gives 4, 1, 0, then 3, -1, then 2.5. The skew-symmetric one leaves out
// the diagonal too: -2, 0, -1, then -3, 0, then -5, and the element -2 at row 2, column 1 puts 2
// at row 1, column 2. Coordinates not listed are 0, and a listed pattern entry is 1. The lambda at
// the end names each test after its case, as in Files/Formats.InvertInTheFormatRead/Tsv.
INSTANTIATE_TEST_SUITE_P(
    Files, Formats,
    ::testing::Values(
        // A spreadsheet's CSV: a byte order mark, a header, quoted fields
        // (one with a doubled quote in the header), CRLF line ends.
        GoodFile{"SpreadsheetCsv",
                 "sheet.csv",
                 "\xEF\xBB\xBF\"x\",\"y \"\"2\"\"\",z\r\n\"4\",1,0\r\n1, \"3\" ,-1\r\n0,-1,2.5\r\n",
                 {},
                 symmetric,
                 "csv"},
        GoodFile{"CsvWithCommentsAndBlankLines",
                 "commented.CSV",
                 "# from a script\n\n0.1,0.2\n  \n# the last row\n0.3 , 0.4\n",
                 {},
                 {0.1, 0.2, 0.3, 0.4},
                 "csv"},
        // numpy.savetxt(f, a, delimiter=',', header='x,y,z', comments='').
        GoodFile{"NumpyCsv", "savetxt.csv", "x,y,z\n4,1,0\n1,3,-1\n0,-1,2.5\n", {}, symmetric, "csv"},
        GoodFile{"OctaveDlmwrite", "octave.csv", "4,1,0\n1,3,-1\n0,-1,2.5\n", {}, symmetric, "csv"},
        GoodFile{"Tsv", "a.tsv", "a\tb\n1\t2\n3\t4\n", {}, {1, 2, 3, 4}, "tsv"},
        // numpy.savetxt(f, a, header='a symmetric 3x3').
        GoodFile{"NumpySavetxt", "savetxt.txt", savetxt, {"--from", "rows"}, symmetric, "rows"},
        // Octave's save -ascii.
        GoodFile{"OctaveSaveAscii",
                 "octave.txt",
                 " 4.00000000e+00 1.00000000e+00 0.00000000e+00\n"
                 " 1.00000000e+00 3.00000000e+00 -1.00000000e+00\n"
                 " 0.00000000e+00 -1.00000000e+00 2.50000000e+00\n",
                 {"--from", "rows"},
                 symmetric,
                 "rows"},
        GoodFile{"RowsWithTrailingComments",
                 "rows.dat",
                 "1 2 # the first row\n\t3\t4#the second\n",
                 {"--from", "rows"},
                 {1, 2, 3, 4},
                 "rows"},
        // What scipy.io.mmwrite writes, each symmetry in both forms.
        GoodFile{"MarketArray",
                 "array.mtx",
                 "%%MatrixMarket matrix array real general\n%a general array\n3 3\n"
                 "2.0000000000000000e+00\n5.0000000000000000e-01\n0.0000000000000000e+00\n"
                 "1.0000000000000000e+00\n3.0000000000000000e+00\n-1.0000000000000000e+00\n"
                 "0.0000000000000000e+00\n1.0000000000000000e+00\n4.0000000000000000e+00\n",
                 {},
                 {2, 1, 0, 0.5, 3, 1, 0, -1, 4},
                 "mtx"},
        GoodFile{"MarketSymmetricArray",
                 "dense.mtx",
                 "%%MatrixMarket matrix array real symmetric\n%written by scipy\n3 3\n"
                 "4.0000000000000000e+00\n1.0000000000000000e+00\n0.0000000000000000e+00\n"
                 "3.0000000000000000e+00\n-1.0000000000000000e+00\n2.5000000000000000e+00\n",
                 {},
                 symmetric,
                 "mtx"},
        GoodFile{"MarketSkewSymmetricArray",
                 "skewarray.mtx",
                 "%%MatrixMarket matrix array real skew-symmetric\n%\n4 4\n"
                 "-2.0000000000000000e+00\n0.0000000000000000e+00\n-1.0000000000000000e+00\n"
                 "-3.0000000000000000e+00\n0.0000000000000000e+00\n-5.0000000000000000e+00\n",
                 {},
                 skew,
                 "mtx"},
        GoodFile{"MarketCoordinate",
                 "gen.mtx",
                 "%%MatrixMarket matrix coordinate real general\n%\n3 3 5\n1 1 2.000000000000000e+00\n"
                 "1 3 1.000000000000000e+00\n2 2 3.000000000000000e+00\n3 1 -1.000000000000000e+00\n"
                 "3 3 4.000000000000000e+00\n",
                 {},
                 {2, 0, 1, 0, 3, 0, -1, 0, 4},
                 "mtx"},
        GoodFile{"MarketSymmetricCoordinate",
                 "sym.mtx",
                 "%%MatrixMarket matrix coordinate real symmetric\n%sym\n3 3 5\n1 1 4.000000000000000e+00\n"
                 "2 1 1.000000000000000e+00\n2 2 3.000000000000000e+00\n% a comment among the entries\n"
                 "3 2 -1.000000000000000e+00\n3 3 2.500000000000000e+00\n",
                 {},
                 symmetric,
                 "mtx"},
        GoodFile{
            "MarketSkewSymmetricCoordinate",
            "skew.mtx",
            "%%MatrixMarket matrix coordinate real skew-symmetric\n%\n4 4 4\n2 1 -2.000000000000000e+00\n"
            "3 2 -3.000000000000000e+00\n4 1 -1.000000000000000e+00\n4 3 -5.000000000000000e+00\n",
            {},
            skew,
            "mtx"},
        GoodFile{"MarketInteger",
                 "int.mtx",
                 "%%MatrixMarket matrix coordinate integer symmetric\n%\n2 2 3\n1 1 2\n2 1 1\n2 2 1\n",
                 {},
                 {2, 1, 1, 1},
                 "mtx"},
        GoodFile{"MarketPattern",
                 "pat.mtx",
                 "%%MatrixMarket matrix coordinate pattern general\n%\n3 3 5\n1 1\n1 2\n2 2\n3 2\n3 3\n",
                 {},
                 {1, 1, 0, 0, 1, 0, 0, 1, 1},
                 "mtx"},
        // --from and --to choose for every file, whatever its name.
        GoodFile{"FromCsvOnATxt", "sheet.txt", "1,2\n3,4\n", {"--from", "csv"}, {1, 2, 3, 4}, "csv"},
        GoodFile{"FromZevaOnACsv", "counts.csv", "2 2 1 2 3 4", {"--from", "zeva"}, {1, 2, 3, 4}, "zeva"},
        GoodFile{"CsvToZeva", "a.csv", "1,2\n3,4\n", {"--to", "zeva"}, {1, 2, 3, 4}, "zeva"},
        GoodFile{"CsvToTsv", "a.csv", "1,2\n3,4\n", {"--to", "tsv"}, {1, 2, 3, 4}, "tsv"},
        GoodFile{"ZevaToCsv", "a.txt", "2 2 1 2 3 4", {"--to", "csv"}, {1, 2, 3, 4}, "csv"},
        GoodFile{"ZevaToRows", "a.txt", "2 2 1 2 3 4", {"--to", "rows"}, {1, 2, 3, 4}, "rows"},
        GoodFile{"ZevaToMarket", "a.txt", "2 2 1 2 3 4", {"--to", "mtx"}, {1, 2, 3, 4}, "mtx"},
        GoodFile{"MarketToCsv",
                 "int.mtx",
                 "%%MatrixMarket matrix coordinate integer symmetric\n%\n2 2 3\n1 1 2\n2 1 1\n2 2 1\n",
                 {"--to", "csv"},
                 {2, 1, 1, 1},
                 "csv"},
        GoodFile{
            "RowsToMarket", "a.dat", "1 2\n3 4\n", {"--from", "rows", "--to", "mtx"}, {1, 2, 3, 4}, "mtx"},
        // Every format reads every number the matrix file reads.
        GoodFile{"EveryNumberText",
                 "numbers.csv",
                 "0x1p-3,-1.5e-3\n+7,12.5e1\n",
                 {},
                 {0.125, -1.5e-3, 7, 125},
                 "csv"}),
    [](const ::testing::TestParamInfo<GoodFile>& info) { return std::string(info.param.name); });

// The exact text of each format, for one inverse, and --digits in each.
TEST(Formats, WriteEachFormatsOwnText) {
  // The determinant is 1 * 4 - 2 * 3 = -2, so the inverse is -2, 1, 1.5, -0.5. These are exact in
  // binary with short decimal forms, which lets the whole output be compared as text. The mtx text
  // lists them by columns, hence 1.5 before 1.
  const Files files = {{"a.txt", "2 2 1 2 3 4"}};
  const std::pair<const char*, std::string> written[] = {
      {"zeva", "2 2\n-2 1\n1.5 -0.5\n"},
      {"csv", "-2,1\n1.5,-0.5\n"},
      {"tsv", "-2\t1\n1.5\t-0.5\n"},
      {"rows", "-2 1\n1.5 -0.5\n"},
      {"mtx", "%%MatrixMarket matrix array real general\n2 2\n-2\n1.5\n1\n-0.5\n"}};
  for (const auto& [format, text] : written) {
    const Outcome run = run_zeva("", files, {"--to", format, "a.txt"});
    EXPECT_EQ(run.out, text) << format;
    EXPECT_EQ(run.status, 0) << format;
  }
  // The determinant is -3, so the inverse has thirds that must be rounded: 2 / -3 gives -0.667, 4
  // / -3 gives -1.33 and -11 / -3 gives 3.67. The digits are significant digits, not decimal
  // places, and whole numbers get no trailing zeros.
  const Outcome digits = run_zeva("", {{"t.csv", "1,2,3\n4,5,6\n7,8,10\n"}}, {"--digits", "3", "t.csv"});
  EXPECT_EQ(digits.out, "-0.667,-1.33,1\n-0.667,3.67,-2\n1,-2,1\n");
}

// Standard input is a matrix file unless --from says otherwise.
TEST(Formats, StandardInputIsAMatrixFileUnlessTold) {
  // With --from the same text that is refused below is inverted, and the result is written as CSV
  // although there is no file name to take a format from.
  EXPECT_EQ(run_zeva("1,2\n3,4\n", {}, {"--from", "csv", "-"}).out, "-2,1\n1.5,-0.5\n");
  // A matrix file is split at white space, not at commas, so its first word is "1,2", and that is
  // where the row count is expected.
  const Outcome plain = run_zeva("1,2\n3,4\n", {}, {"-"});
  EXPECT_EQ(plain.err, "zeva: -: the row count '1,2' is not a number\n");
  EXPECT_EQ(plain.status, 1);
}

// Standard error without the sanitizers' note on an allocation they refuse,
// which the program is told it cannot have, as it is without them.
std::string without_allocation_notes(const std::string& err) {
  // Works line by line and keeps the order of what remains, so the callers can compare the result
  // with the exact message they expect.
  std::istringstream lines(err);
  std::string kept;
  // rfind with position 0 can match at the start of the line alone, which makes it a "starts with"
  // test. A line is dropped when it both starts with "==" and contains the sanitizer's phrase; one
  // sign without the other keeps it, so that the program's own messages are not lost.
  for (std::string line; std::getline(lines, line);)
    if (!(line.rfind("==", 0) == 0 && line.find("Sanitizer failed to allocate") != std::string::npos))
      kept += line + "\n";
  return kept;
}

struct DamagedFile {
  const char* name;
  std::string file;
  std::string contents;
  std::vector<std::string> options;
  std::string reason;
};

// A suite apart from Formats, because its parameter is another type and its test expects failure.
class Damaged : public ::testing::TestWithParam<DamagedFile> {};

// One reason on standard error, status 1, nothing on standard output, and
// no more memory than the program itself needs.
TEST_P(Damaged, AreRefusedWithTheirReason) {
  const DamagedFile& c = GetParam();
  std::vector<std::string> arguments = c.options;
  arguments.push_back(c.file);
  const Outcome run = run_zeva("", {{c.file, c.contents}}, arguments);
  // The whole of standard error is compared, so a second message or a different file name fails as
  // much as a wrong reason does.
  EXPECT_EQ(without_allocation_notes(run.err), "zeva: " + c.file + ": " + c.reason + "\n");
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.status, 1);
  // The limit is 64 MiB, given in KiB. It matters most for the case of 10^8 x 10^8: its dense form
  // would take 8 * 10^16 bytes, and the one entry in the file must not lead the program to fill
  // any large part of that.
  EXPECT_LT(run.peak_kib, 64 * 1024);
}

// What comes from outside reaches the terminal as text that cannot command
// it: control bytes and bytes of no valid UTF-8 as octal escapes, a name
// with a blank or a quote quoted as the shell would take it back, printable
// UTF-8 as it is.
TEST(Formats, QuoteWhatTheyShowFromOutside) {
  // Unlike the reason of a DamagedFile, `said` is the complete line but for its newline, because
  // the way the file's name is shown is part of what is tested here.
  struct Case {
    std::string file;
    std::string contents;
    std::string said;
  };
  // The bytes after "1," in the first case start with 0x1b, shown as \033. In the second, 0xff is
  // no valid UTF-8 and becomes \377, the two bytes after it are valid and stay, and the backslash
  // itself becomes \134, so it cannot be mistaken for the start of an escape. The m.npy text is
  // built with its length, 10, because it holds NUL bytes at which a plain literal would end. The
  // CSV texts have a number on their first line, which keeps that line from being taken as a
  // header.
  const Case cases[] = {
      {"a.csv", "1,\x1b[2J\n3,4\n",
       "zeva: a.csv: the element at row 1, column 2 (line 1) is not a number: '\\033[2J'"},
      {"a.rows", "1 x\xff\xc3\xa9\\\n3 4\n",
       "zeva: a.rows: the column count 'x\\377\xc3\xa9\\134' is not a number"},
      {"m.npy", std::string("\x93NUMPY\x01\x00v\x00", 10),
       "zeva: m.npy: the row count '\\223NUMPY\\001\\000v\\000' is not a number"},
      {"a b.csv", "1,x\n3,4\n",
       "zeva: 'a b.csv': the element at row 1, column 2 (line 1) is not a number: 'x'"},
      {"it's.csv", "1,x\n3,4\n",
       "zeva: 'it'\\''s.csv': the element at row 1, column 2 (line 1) is not a number: 'x'"},
      {"\x1b]0;t\x07.csv", "1,x\n3,4\n",
       "zeva: ''$'\\033'']0;t'$'\\007''.csv': the element at row 1, column 2 (line 1) is not a number: 'x'"},
      {"\xc3\xa9.csv", "1,x\n3,4\n",
       "zeva: \xc3\xa9.csv: the element at row 1, column 2 (line 1) is not a number: 'x'"},
  };
  for (const Case& c : cases) {
    // No options are given, so the file's name alone decides: a.rows and m.npy are read as matrix
    // files, which is why their messages speak of counts.
    const Outcome run = run_zeva("", {{c.file, c.contents}}, {c.file});
    EXPECT_EQ(without_allocation_notes(run.err), c.said + "\n") << c.file;
    EXPECT_EQ(run.status, 1) << c.file;
  }
}

const std::string banner_general = "%%MatrixMarket matrix coordinate real general\n";

INSTANTIATE_TEST_SUITE_P(
    Files, Damaged,
    ::testing::Values(
        DamagedFile{
            "Ragged", "a.csv", "1,2,3\n4,5\n6,7,8\n", {}, "row 2 (line 2) has 2 fields, row 1 has 3 fields"},
        DamagedFile{"RaggedAfterAHeader",
                    "a.tsv",
                    "a\tb\n1\t2\n3\n",
                    {},
                    "row 2 (line 3) has 1 field, row 1 has 2 fields"},
        DamagedFile{"BadField",
                    "a.csv",
                    "1,2\n3,x\n",
                    {},
                    "the element at row 2, column 2 (line 2) is not a number: 'x'"},
        // Written out to thousands of digits, as a program may: an error, never
        // a header, whatever the format.
        DamagedFile{"ANumberLongerThanAnyOnTheFirstLine",
                    "a.csv",
                    "1." + std::string(4100, '0') + ",2\n3,4\n",
                    {},
                    "the element at row 1, column 1 (line 1) is longer than 4095 characters"},
        DamagedFile{"AQuotedFieldLongerThanAnyNumber",
                    "a.csv",
                    "\"" + std::string(5000, '1') + "\",2\n3,4\n",
                    {},
                    "the element at row 1, column 1 (line 1) is longer than 4095 characters"},
        DamagedFile{"DecimalComma",
                    "a.csv",
                    "\"1,5\",2\n3,4\n",
                    {},
                    "the element at row 1, column 1 (line 1) is not a number: '1,5'"},
        DamagedFile{"NumberGluedToText",
                    "a.csv",
                    "1,2\n3,4x\n",
                    {},
                    "the element at row 2, column 2 (line 2) is not a number: '4x'"},
        DamagedFile{"BlankInsideAField",
                    "a.csv",
                    "1,2 3\n3,4\n",
                    {},
                    "the element at row 1, column 2 (line 1) is not a number: '2 3'"},
        DamagedFile{"HeaderInTheMiddle",
                    "a.csv",
                    "a,b\n1,2\nc,d\n3,4\n",
                    {},
                    "the element at row 2, column 1 (line 3) is not a number: 'c'"},
        DamagedFile{"HeaderWithANumber",
                    "a.csv",
                    "name,2\n1,2\n",
                    {},
                    "the element at row 1, column 1 (line 1) is not a number: 'name'"},
        DamagedFile{"EmptyField",
                    "a.csv",
                    "1,,2\n3,4,5\n6,7,8\n",
                    {},
                    "the element at row 1, column 2 (line 1) is empty"},
        DamagedFile{"QuoteNeverClosed",
                    "a.csv",
                    "1,2\n\"3,4\n",
                    {},
                    "the quoted field that starts on line 2 has no closing quote"},
        DamagedFile{"TextAfterAClosingQuote",
                    "a.csv",
                    "\"1\"2,3\n",
                    {},
                    "line 1 has text after the closing quote of a field"},
        DamagedFile{"OnlyAHeader", "a.csv", "a,b\n", {}, "holds no numbers"},
        DamagedFile{"Empty", "a.csv", "", {}, "holds no numbers"},
        // Its first line, no number in a tab's terms, is taken as a header.
        DamagedFile{"CommasInATsv",
                    "a.tsv",
                    "1,2\n3,4\n",
                    {},
                    "the element at row 1, column 1 (line 2) is not a number: '3,4'"},
        DamagedFile{"NotSquare", "a.csv", "1,2,3\n4,5,6\n", {}, "not square (2x3)"},
        DamagedFile{"RowsRagged",
                    "a.dat",
                    "1 2\n3\n",
                    {"--from", "rows"},
                    "row 2 (line 2) has 1 number, row 1 has 2 numbers"},
        DamagedFile{"RowsWithAHeader",
                    "a.dat",
                    "x y\n1 2\n3 4\n",
                    {"--from", "rows"},
                    "the element at row 1, column 1 (line 1) is not a number: 'x'"},
        DamagedFile{"RowsWithANulCharacter",
                    "a.dat",
                    "1 2\0\n3 4\n"s,
                    {"--from", "rows"},
                    "the element at row 1, column 2 (line 1) is not a number: '2\\000'"},
        // A table read as a matrix file says what it looks like.
        DamagedFile{"TableWithoutCounts",
                    "a.txt",
                    "1 2 3\n4 5 6\n7 8 10\n",
                    {},
                    "not square (1x2) (a table of 3x3 numbers without counts? try --from rows)"},
        DamagedFile{"TableWhoseFirstRowLooksLikeCounts",
                    "a.txt",
                    "2 2\n3 4\n",
                    {},
                    "the element at row 2, column 1 is missing (a table of 2x2 numbers without counts? try "
                    "--from rows)"},
        DamagedFile{"NoMarketBanner",
                    "a.mtx",
                    "2 2\n1\n2\n3\n4\n",
                    {},
                    "is no MatrixMarket file: its first line does not start with %%MatrixMarket"},
        DamagedFile{"MarketBannerIncomplete",
                    "a.mtx",
                    "%%MatrixMarket matrix array\n",
                    {},
                    "its %%MatrixMarket line names no object, format, field and symmetry"},
        DamagedFile{"MarketVector",
                    "a.mtx",
                    "%%MatrixMarket vector array real general\n2\n1\n2\n",
                    {},
                    "holds a MatrixMarket 'vector', not a matrix"},
        DamagedFile{"MarketComplex",
                    "a.mtx",
                    "%%MatrixMarket matrix coordinate complex general\n2 2 2\n1 1 1 0\n2 2 1 0\n",
                    {},
                    "holds complex numbers"},
        DamagedFile{"MarketHermitian",
                    "a.mtx",
                    "%%MatrixMarket matrix coordinate complex hermitian\n2 2 2\n1 1 1 0\n2 2 1 0\n",
                    {},
                    "holds complex numbers"},
        DamagedFile{"MarketPatternArray",
                    "a.mtx",
                    "%%MatrixMarket matrix array pattern general\n1 1\n",
                    {},
                    "is a MatrixMarket pattern that is an array"},
        DamagedFile{"MarketUnknownField",
                    "a.mtx",
                    "%%MatrixMarket matrix array quaternion general\n1 1\n1\n",
                    {},
                    "has the MatrixMarket field 'quaternion', not real, integer or pattern"},
        DamagedFile{"MarketSizeLineTooLong",
                    "a.mtx",
                    banner_general + "2 2 2 7\n",
                    {},
                    "the size line holds more than three numbers"},
        DamagedFile{"MarketSizeMissing",
                    "a.mtx",
                    banner_general + "% only a comment\n",
                    {},
                    "the size line is missing"},
        DamagedFile{"MarketCountNotANumber",
                    "a.mtx",
                    banner_general + "2 x 2\n",
                    {},
                    "the column count 'x' is not a number"},
        DamagedFile{"MarketIndexOutOfRange",
                    "a.mtx",
                    banner_general + "2 2 2\n1 1 1\n3 1 1\n",
                    {},
                    "the entry on line 4, at row 3, column 1, lies outside the 2x2 matrix"},
        DamagedFile{"MarketIndexZero",
                    "a.mtx",
                    banner_general + "2 2 1\n0 1 1\n",
                    {},
                    "the row index on line 3 '0' is below 1"},
        DamagedFile{"MarketDuplicate",
                    "a.mtx",
                    banner_general + "2 2 3\n1 1 1\n2 2 1\n1 1 5\n",
                    {},
                    "the entry on line 5, at row 1, column 1, repeats an entry before it"},
        DamagedFile{"MarketAboveTheDiagonalOfASymmetric",
                    "a.mtx",
                    "%%MatrixMarket matrix coordinate real symmetric\n2 2 2\n1 1 1\n1 2 1\n",
                    {},
                    "the entry on line 4, at row 1, column 2, lies above the diagonal of a symmetric matrix"},
        DamagedFile{"MarketDiagonalOfASkewSymmetric",
                    "a.mtx",
                    "%%MatrixMarket matrix coordinate real skew-symmetric\n2 2 1\n1 1 1\n",
                    {},
                    "the entry on line 3, at row 1, column 1, does not lie below the diagonal of a "
                    "skew-symmetric matrix"},
        DamagedFile{"MarketEntryMissing",
                    "a.mtx",
                    banner_general + "2 2 3\n1 1 1\n2 2 1\n",
                    {},
                    "entry 3 of 3 is missing"},
        DamagedFile{"MarketEntryWithoutValue",
                    "a.mtx",
                    banner_general + "2 2 2\n1 1 1\n2 2\n",
                    {},
                    "the entry on line 4 has no value"},
        DamagedFile{"MarketEntryTooLong",
                    "a.mtx",
                    banner_general + "2 2 2\n1 1 1\n2 2 1 0\n",
                    {},
                    "the entry on line 4 has more than three fields"},
        DamagedFile{"MarketValueNotANumber",
                    "a.mtx",
                    banner_general + "2 2 2\n1 1 1\n2 2 1,5\n",
                    {},
                    "the value on line 4 is not a number: '1,5'"},
        DamagedFile{"MarketMoreEntriesThanSaid",
                    "a.mtx",
                    banner_general + "2 2 2\n1 1 1\n2 2 1\n1 2 1\n",
                    {},
                    "line 5 lies beyond the last of the 2 entries"},
        DamagedFile{"MarketArrayValueMissing",
                    "a.mtx",
                    "%%MatrixMarket matrix array real general\n2 2\n1\n2\n3\n",
                    {},
                    "the element at row 2, column 2 is missing"},
        DamagedFile{"MarketArrayValueNotANumber",
                    "a.mtx",
                    "%%MatrixMarket matrix array real general\n2 2\n1\n2\nx\n4\n",
                    {},
                    "the element at row 1, column 2 (line 5) is not a number: 'x'"},
        DamagedFile{"MarketArrayTooLong",
                    "a.mtx",
                    "%%MatrixMarket matrix array real general\n1 1\n1\n2\n",
                    {},
                    "line 4 lies beyond the last value"},
        DamagedFile{"MarketNotSquare", "a.mtx", banner_general + "2 3 1\n1 1 1\n", {}, "not square (2x3)"},
        // The dense form of 10^8 x 10^8 cannot be had: refused before a
        // byte of it is touched.
        DamagedFile{"MarketLargerThanMemory",
                    "a.mtx",
                    banner_general + "100000000 100000000 1\n1 1 1\n",
                    {},
                    "not enough memory"}),
    [](const ::testing::TestParamInfo<DamagedFile>& info) { return std::string(info.param.name); });

// Standard input cannot be read twice: a table there gets no hint.
// A file without line ends or white space, endless: every format stops at
// its first field or word and says why, and the matrix file's table hint
// does not read it again.
TEST(Formats, StopAtOnceOnAnEndlessFileOfNulBytes) {
  // The zeva message shows ten of the bytes and then "...", so what it quotes stays short however
  // long the word is. The formats read by fields stop at the limit on a number's length, and mtx
  // stops because the start of the input is not the banner.
  const std::pair<const char*, std::string> cases[] = {
      {"zeva", "the row count '\\000\\000\\000\\000\\000\\000\\000\\000\\000\\000...' is not a number"},
      {"rows", "the element at row 1, column 1 (line 1) is longer than 4095 characters"},
      {"csv", "the element at row 1, column 1 (line 1) is longer than 4095 characters"},
      {"tsv", "the element at row 1, column 1 (line 1) is longer than 4095 characters"},
      {"mtx", "is no MatrixMarket file: its first line does not start with %%MatrixMarket"},
  };
  for (const auto& [format, reason] : cases) {
    // The device is named by its path, so no file is handed to run_zeva. A reader that looked for
    // the end of the line or of the input would not come back at all, and the test would hang
    // instead of failing.
    const Outcome run = run_zeva("", {}, {"--from", format, "/dev/zero"});
    EXPECT_EQ(run.err, "zeva: /dev/zero: " + reason + "\n") << format;
    EXPECT_EQ(run.status, 1) << format;
  }
}

// Numbers of every form, enough of them that many straddle the blocks a
// file is read in, in every format, from a regular file and from a pipe:
// each element is the double strtod reads from its text, and its text is
// kept as written.
TEST(Formats, ReadEveryNumberAsStrtodDoes) {
  // Gives 190 * 190 = 36,100 numbers. As 190 leaves 1 when divided by 7, the seven-step cycle of
  // forms below shifts by one column from row to row, and each column gets a mixture of them.
  const int n = 190;
  // The fixed seed makes the engine deliver the same sequence on each run, so a failure can be
  // repeated.
  std::mt19937_64 random(23);
  std::vector<std::string> tokens;
  // The longest text comes from case 4: three numbers of up to 20 digits, a point and "e-9" make
  // 64 characters, which leaves room to spare.
  char text[128];
  for (int k = 0; k < n * n; ++k) {
    const unsigned long long u = random();
    double x = 0;
    // Takes the 64 random bits as a double, so the exponents spread over the whole range of the
    // type instead of gathering around everyday sizes. Copying the bytes is the defined way to do
    // this; reading u through a pointer to double would break the aliasing rules.
    std::memcpy(&x, &u, sizeof x);
    // A whole number below 100,000 times a power of two from 2^-40 to 2^39. The product is exact,
    // and it is 0 when u is a multiple of 100,000.
    const double small = std::ldexp(static_cast<double>(u % 100000), static_cast<int>(u % 80) - 40);
    // k walks through the forms in turn, so each is certain to occur whatever the random numbers
    // are. The remainders 5 and 6 both go to the default.
    switch (k % 7) {
      case 0:
        (void)std::snprintf(text, sizeof text, "%.17g", x);
        break;
      case 1:
        (void)std::snprintf(text, sizeof text, "%a", small);  // hexadecimal
        break;
      case 2:
        (void)std::snprintf(text, sizeof text, "+%.5e", small);  // a plus sign
        break;
      // The two ends of the range: 1e400 is too large for a double and strtod returns infinity,
      // while -4.9e-324 rounds to the negative double nearest to zero.
      case 3:
        (void)std::snprintf(text, sizeof text, "%s", u % 2 ? "1e400" : "-4.9e-324");
        break;
      // Up to 40 digits before the point and 20 after it, far more than a double can hold, so the
      // result depends on correct rounding of the whole text. The exponent then moves the point by
      // nine places.
      case 4:
        (void)std::snprintf(text, sizeof text, "%llu%llu.%llue-9", u,
                            static_cast<unsigned long long>(random()),
                            static_cast<unsigned long long>(random()));
        break;
      default:
        (void)std::snprintf(text, sizeof text, "%g", small);
        break;
    }
    tokens.emplace_back(text);
  }
  // How one format lays out the same numbers: `head` comes first, `separator` stands between the
  // elements of a line and `line_end` after the last of them. The separator also tells the layouts
  // apart in the failure messages.
  struct Layout {
    zeva::matrix_format format;
    std::string head;
    const char* separator;
    const char* line_end;
  };
  // The layouts vary the white space as well: two blanks between the numbers of a row, a blank
  // before each comma, and CRLF line ends in the CSV. None of this may become part of an element
  // or of its kept text. In the MatrixMarket layout both strings are a newline, which gives one
  // value to a line.
  const Layout layouts[] = {
      {zeva::matrix_format::kZeva, std::to_string(n) + " " + std::to_string(n) + "\n", " ", "\n"},
      {zeva::matrix_format::kRows, "", "  ", "\n"},
      {zeva::matrix_format::kCsv, "", " ,", "\r\n"},
      {zeva::matrix_format::kTsv, "", "\t", "\n"},
      {zeva::matrix_format::kMarket,
       "%%MatrixMarket matrix array real general\n" + std::to_string(n) + " " + std::to_string(n) + "\n",
       "\n", "\n"},
  };
  for (const Layout& layout : layouts) {
    const bool by_columns = layout.format == zeva::matrix_format::kMarket;
    std::string contents = layout.head;
    for (int outer = 0; outer < n; ++outer)
      for (int inner = 0; inner < n; ++inner) {
        // The tokens are stored row by row. For MatrixMarket the outer loop runs over columns, so
        // the second value written is tokens[190], the element at row 2, column 1; for the others
        // it is tokens[1].
        contents += tokens[by_columns ? inner * n + outer : outer * n + inner];
        contents += inner + 1 == n ? layout.line_end : layout.separator;
      }
    const test::TempFile file(contents);
    for (const bool piped : {false, true}) {
      // The pipe's writer writes the whole text; what the reader leaves is
      // drained, so that the writer always ends.
      int ends[2] = {-1, -1};
      ASSERT_EQ(piped ? pipe(ends) : 0, 0);
      std::thread writer;
      // A thread of its own does the writing because a pipe holds a limited amount: writing the
      // whole text before reading any of it would block with nobody to empty the pipe. The thread
      // uses `contents` and `ends` by reference, so it has to be joined before they go out of
      // scope.
      if (piped)
        writer = std::thread([&] {
          for (std::size_t at = 0; at < contents.size();) {
            // write may take less than it is given, so the loop goes on from where it stopped. On
            // an error it is left early, and the end of the pipe is still closed.
            const ssize_t wrote = write(ends[1], contents.data() + at, contents.size() - at);
            if (wrote <= 0) break;
            at += static_cast<std::size_t>(wrote);
          }
          // The reader sees the end of the input only once the writing end is closed; without this
          // the reading loop below would wait for ever.
          close(ends[1]);
        });
      // fdopen hands the descriptor over to the stream, so the fclose below closes the pipe's
      // reading end too.
      std::FILE* stream = piped ? fdopen(ends[0], "r") : std::fopen(file.path(), "r");
      ASSERT_NE(stream, nullptr);
      zeva::read_matrix read;
      zeva::element_texts texts;
      std::string reason;
      const bool whole = zeva::read_in_format(layout.format, stream, &read, &reason, &texts);
      // Also needed when the reading fails half way: the rest of the text is taken out of the
      // pipe, so the writer cannot stay blocked and the join returns.
      while (std::fgetc(stream) != EOF) {
      }
      // Comes before fclose, since writing to a pipe with no reader raises SIGPIPE, which would
      // end the test program. It also comes before the assertions below: a failed one returns from
      // the test, and destroying a thread not yet joined calls std::terminate.
      if (piped) writer.join();
      (void)std::fclose(stream);
      const std::string which = std::string(piped ? "a pipe of " : "a file of ") + layout.separator;
      ASSERT_TRUE(whole) << which << ": " << reason;
      ASSERT_EQ(read.n, n);
      ASSERT_EQ(read.m, n);
      const std::vector<const char*> kept = texts.pointers();
      // One index serves both arrays, because the matrix and its texts come back row by row, even
      // for MatrixMarket, where the file runs by columns.
      for (std::size_t k = 0; k < tokens.size(); ++k) {
        // Bits are compared because == would let a zero of the wrong sign pass and would fail for
        // a NaN, which is not equal to itself.
        ASSERT_EQ(test::bits(read.matr[k]), test::bits(std::strtod(tokens[k].c_str(), nullptr)))
            << which << ": " << tokens[k];
        ASSERT_STREQ(kept[k], tokens[k].c_str()) << which;
      }
      // The matrix belongs to the caller and is released with free, once for each of the ten
      // readings: five layouts, each from a file and from a pipe.
      std::free(read.matr);
    }
  }
}

TEST(Formats, GiveNoTableHintForStandardInput) {
  // The same text as in the case TableWithoutCounts, where the message goes on to suggest --from
  // rows. Here the 1 and the 2 are again taken as the counts, and the message ends after the
  // shape.
  const Outcome run = run_zeva("1 2 3\n4 5 6\n7 8 10\n", {}, {"-"});
  EXPECT_EQ(run.err, "zeva: -: not square (1x2)\n");
}

}  // namespace
