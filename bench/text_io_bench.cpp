// Reading and showing a 2000 x 2000 matrix, against std::from_chars and
// std::to_chars on the same numbers; the same matrix read and written in
// each format of the file mode.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <zeva/textio/matrix_text.h>
#include "formats/formats.h"

namespace {

// Measures how fast four million doubles are parsed and printed, with the bare standard
// conversions as the yardstick for the library's readers and writers. The numbers, their text and
// the file holding it are each built on first use and then shared, the file from the text and the
// text from the numbers, so the benchmarks work on the same values. All but the format writer
// report bytes per second. The size also stands as a literal 2000 in the heading of the text and
// of the MatrixMarket array, which must change with it.
constexpr int kSize = 2000;

// Doubles of every magnitude, written so that they read back exactly.
const std::vector<double>& numbers() {
  // Built by the first call and kept until the program ends, so the returned reference stays
  // valid. The fixed seed gives the same numbers in every run.
  static const std::vector<double> all = [] {
    std::mt19937_64 random(1);
    std::uniform_real_distribution<double> mantissa(-1, 1);
    std::uniform_int_distribution<int> exponent(-30, 30);
    std::vector<double> values(static_cast<std::size_t>(kSize) * kSize);
    // A mantissa within -1..1 times 2^-30 to 2^30: 0.5 with exponent 3 gives 4, and no magnitude
    // exceeds 2^30, about 1.07e9.
    for (double& x : values) x = std::ldexp(mantissa(random), exponent(random));
    return values;
  }();
  return all;
}

const std::string& file_text() {
  static const std::string text = [] {
    std::string t = "2000 2000\n";  // the counts: size and size
    // Seventeen significant digits bring any double back exactly. With sign, point and exponent
    // they take at most 24 characters, so 32 leave room for the terminator.
    char number[32];
    for (std::size_t k = 0; k < numbers().size(); ++k) {
      (void)std::snprintf(number, sizeof number, "%.17g", numbers()[k]);
      t += number;
      // k = 1999 ends the first row. The last number also ends in a newline, not a blank.
      t += (k + 1) % kSize == 0 ? '\n' : ' ';
    }
    return t;
  }();
  return text;
}

const char* matrix_file() {
  // The file is written once per process. The string is static because the caller keeps only its
  // c_str() pointer.
  static const std::string path = [] {
    std::string p = "/tmp/zeva-bench-2000.txt";
    std::FILE* f = std::fopen(p.c_str(), "w");
    (void)std::fwrite(file_text().data(), 1, file_text().size(), f);
    (void)std::fclose(f);
    return p;
  }();
  return path.c_str();
}

void BM_FromChars(benchmark::State& state) {
  const std::string& text = file_text();
  for (auto _ : state) {
    // The two counts of the heading are parsed as numbers too, so the whole text is covered.
    const char* at = text.data();
    const char* end = at + text.size();
    double sum = 0;
    while (at < end) {
      while (at < end && (*at == ' ' || *at == '\n')) ++at;
      // After the last number only a newline is left: the blanks' loop reaches the end, from_chars
      // gets an empty range and leaves x alone, so 0 is added and the outer loop ends. Elsewhere
      // from_chars must find a number, since on failure it returns its start and the loop would
      // not advance.
      double x = 0;
      at = std::from_chars(at, end, x).ptr;
      sum += x;
    }
    benchmark::DoNotOptimize(sum);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_InputMatrixFromFile(benchmark::State& state) {
  // Fetched before the loop, so that writing the file is not timed.
  const char* path = matrix_file();
  for (auto _ : state) {
    int n = 0;
    int m = 0;
    double* matr = zeva::input_matrix_from_file(&n, &m, path);
    benchmark::DoNotOptimize(matr);
    // The caller owns the matrix. Freeing it in each iteration keeps one copy alive at a time, and
    // its cost is timed.
    std::free(matr);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * file_text().size()));
}

// The matrix file's numbers in `format`: rows of numbers separated by
// commas, tabs or blanks, without the counts, or a MatrixMarket array.
std::string text_in(zeva::matrix_format format) {
  if (format == zeva::matrix_format::kZeva) return file_text();
  std::string t =
      format == zeva::matrix_format::kMarket ? "%%MatrixMarket matrix array real general\n2000 2000\n" : "";
  // MatrixMarket falls to the blank here, but never uses it: each of its values ends in a newline.
  const char separator = format == zeva::matrix_format::kCsv   ? ','
                         : format == zeva::matrix_format::kTsv ? '\t'
                                                               : ' ';
  char number[32];
  // For MatrixMarket, k = 1 takes element 2000 (row 1, column 0) and k = 2000 takes element 1 (row
  // 0, column 1).
  for (std::size_t k = 0; k < numbers().size(); ++k) {
    // A MatrixMarket array goes column by column, a value to a line.
    const std::size_t at = format == zeva::matrix_format::kMarket ? (k % kSize) * kSize + k / kSize : k;
    (void)std::snprintf(number, sizeof number, "%.17g", numbers()[at]);
    t += number;
    t += format == zeva::matrix_format::kMarket || (k + 1) % kSize == 0 ? '\n' : separator;
  }
  return t;
}

void BM_ReadInFormat(benchmark::State& state, zeva::matrix_format format) {
  const std::string text = text_in(format);
  const std::string path = "/tmp/zeva-bench-format-2000.txt";
  std::FILE* f = std::fopen(path.c_str(), "w");
  (void)std::fwrite(text.data(), 1, text.size(), f);
  (void)std::fclose(f);
  for (auto _ : state) {
    // Reading uses up the stream, so each iteration opens the file anew, and the opening is timed.
    std::FILE* file = std::fopen(path.c_str(), "r");
    zeva::read_matrix read;
    std::string reason;
    if (!zeva::read_in_format(format, file, &read, &reason)) state.SkipWithError(reason.c_str());
    (void)std::fclose(file);
    benchmark::DoNotOptimize(read.matr);
    std::free(read.matr);
  }
  // The bytes are those of this format's own text, so formats of different length compare by rate.
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  (void)std::remove(path.c_str());
}

// The screen form's text: each element as "%g" and a tab, rows after "\n\n".
void BM_ToChars(benchmark::State& state) {
  // Six significant digits take at most 13 characters, as in -1.23457e-308, so 16 hold an element
  // and its tab. The extra 16 for each row cover its two newlines.
  std::vector<char> out(numbers().size() * 16 + 16 * static_cast<std::size_t>(kSize));
  std::size_t length = 0;
  for (auto _ : state) {
    char* at = out.data();
    for (int i = 0; i < kSize; ++i) {
      *at++ = '\n';
      *at++ = '\n';
      for (int j = 0; j < kSize; ++j) {
        // General format with precision 6 gives the text of "%g". No terminator is written, so the
        // tab goes right after the last digit.
        at = std::to_chars(at, at + 16, numbers()[static_cast<std::size_t>(i) * kSize + j],
                           std::chars_format::general, 6)
                 .ptr;
        *at++ = '\t';
      }
    }
    // Each iteration writes the same text, so the last length serves for all of them below.
    length = static_cast<std::size_t>(at - out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
  state.counters["bytes"] = static_cast<double>(length);
}

// The file mode's text of the inverse: each element as the shortest text
// that reads back to it, and a blank.
void BM_ToCharsShortest(benchmark::State& state) {
  // The shortest text of a double has at most 24 characters, so 32 hold it and its blank.
  std::vector<char> out(numbers().size() * 32);
  std::size_t length = 0;
  for (auto _ : state) {
    char* at = out.data();
    for (const double x : numbers()) {
      // Without a format or precision to_chars gives the shortest text that reads back: 0.1 stays
      // 0.1, where "%.17g" gives 0.10000000000000001.
      at = std::to_chars(at, at + 32, x).ptr;
      *at++ = ' ';
    }
    length = static_cast<std::size_t>(at - out.data());
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * length));
}

void BM_WriteInFormat(benchmark::State& state, zeva::matrix_format format) {
  // The null device takes the text, so no disk enters the time. One stream serves all iterations.
  std::FILE* sink = std::fopen("/dev/null", "w");
  for (auto _ : state) {
    if (zeva::write_in_format(format, numbers().data(), kSize, 0, sink) != 0) state.SkipWithError("write");
  }
  (void)std::fclose(sink);
}

void BM_OutputMatrixToScreen(benchmark::State& state) {
  (void)std::fflush(stdout);
  // Standard output was flushed first, so text already buffered goes to its real target. This copy
  // of the descriptor is the way back after the loop.
  const int saved = dup(STDOUT_FILENO);
  const int sink = open("/dev/null", O_WRONLY);
  dup2(sink, STDOUT_FILENO);
  for (auto _ : state) {
    zeva::output_matrix_to_screen(numbers().data(), kSize, kSize);
    (void)std::fflush(stdout);
  }
  // The flush in each iteration has left nothing of the matrix in the buffer, which would
  // otherwise appear on the real output from here on.
  dup2(saved, STDOUT_FILENO);
  close(sink);
  close(saved);
  // The same text as BM_ToChars, and a heading.
  std::size_t length = 0;
  char number[32];
  // snprintf returns the length of the text, and the 1 is its tab. This pass only counts and lies
  // outside the timing.
  for (double x : numbers())
    length += static_cast<std::size_t>(std::snprintf(number, sizeof number, "%g", x)) + 1;
  // Two newlines a row add 4000 bytes.
  state.SetBytesProcessed(
      static_cast<std::int64_t>(state.iterations() * (length + 2 * static_cast<std::size_t>(kSize))));
}

BENCHMARK(BM_FromChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InputMatrixFromFile)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToChars)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputMatrixToScreen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ToCharsShortest)->Unit(benchmark::kMillisecond);
// The second argument becomes part of the reported name, as in BM_WriteInFormat/zeva, and the
// third is passed as the format.
BENCHMARK_CAPTURE(BM_WriteInFormat, zeva, zeva::matrix_format::kZeva)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteInFormat, csv, zeva::matrix_format::kCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_WriteInFormat, mtx, zeva::matrix_format::kMarket)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInFormat, zeva, zeva::matrix_format::kZeva)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInFormat, csv, zeva::matrix_format::kCsv)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInFormat, rows, zeva::matrix_format::kRows)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadInFormat, mtx, zeva::matrix_format::kMarket)->Unit(benchmark::kMillisecond);

}  // namespace
