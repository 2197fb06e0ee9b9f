/*
 * Redirects the process's standard streams around a test body and builds the scratch files and
 * matrices that tests work on. Output is captured at descriptor level, so writes that bypass stdio
 * are caught too. Scripted input replaces stdin itself, and both feed_stdin and rest_of_stdin use
 * the library's one stdin reader, so they share its position. TempFile and FailingHeap tie their
 * effect to their own lifetime.
 */
#include "support/capture.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "platform/detail/heap.h"
#include "platform/detail/scan.h"
#include "support/heap_seam.h"

namespace test {

namespace {

// Everything `body` writes to the stream, whose descriptor points at a
// scratch file meanwhile.
std::string capture(std::FILE* stream, const std::function<void()>& body) {
  (void)std::fflush(stream);
  std::FILE* sink = std::tmpfile();
  if (sink == nullptr) throw std::runtime_error("no temporary file");
  const int saved = dup(fileno(stream));
  // Text buffered before the call was flushed above, while the descriptor still led to its old
  // target; otherwise it would turn up in the capture.
  dup2(fileno(sink), fileno(stream));
  body();
  (void)std::fflush(stream);
  dup2(saved, fileno(stream));
  close(saved);
  // The duplicated descriptor shares its file offset with the sink, which therefore stands at the
  // end of what the body wrote.
  std::rewind(sink);
  std::string text;
  for (int c = std::fgetc(sink); c != EOF; c = std::fgetc(sink)) text.push_back(static_cast<char>(c));
  (void)std::fclose(sink);
  return text;
}

}  // namespace

std::string capture_stdout(const std::function<void()>& body) { return capture(stdout, body); }

std::string capture_stderr(const std::function<void()>& body) { return capture(stderr, body); }

void feed_stdin(const std::string& text) {
  // One file serves every call and lasts until the program exits; each call truncates it and
  // writes the new script.
  static TempFile script("", "stdin.txt");
  {
    // The inner block closes the stream, so the text is on disk before stdin is reopened on it.
    std::ofstream out(script.path(), std::ios::binary | std::ios::trunc);
    out << text;
  }
  if (std::freopen(script.path(), "r", stdin) == nullptr) throw std::runtime_error("no stdin");
  zeva::detail::scan_forget(zeva::detail::stdin_reader());
}

std::string rest_of_stdin() {
  std::string text;
  for (int c = zeva::detail::scan_char(zeva::detail::stdin_reader()); c != EOF;
       c = zeva::detail::scan_char(zeva::detail::stdin_reader()))
    text.push_back(static_cast<char>(c));
  return text;
}

FailingHeap::FailingHeap(long long k, bool from_then_on) { zeva::detail::heap_fail_at(k, from_then_on); }

FailingHeap::~FailingHeap() { zeva::detail::heap_fail_none(); }

TempFile::TempFile(const std::string& contents, const std::string& name) {
  char pattern[] = "/tmp/zeva-test-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("no scratch directory");
  dir_ = pattern;
  path_ = dir_ + "/" + name;
  std::ofstream out(path_, std::ios::binary);
  out << contents;
}

TempFile::~TempFile() {
  (void)std::remove(path_.c_str());
  // rmdir removes only an empty directory, so the file has to go first.
  rmdir(dir_.c_str());
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string read_all(int fd) {
  std::string text;
  char chunk[65536];
  // Stops at end of file and also on a read error, returning whatever arrived before it.
  for (ssize_t got = 0; (got = read(fd, chunk, sizeof chunk)) > 0;)
    text.append(chunk, static_cast<std::size_t>(got));
  close(fd);
  return text;
}

Owned matrix_of(int n, int m, const std::vector<double>& rows) {
  // Zero-filled, so a short `rows` leaves the remaining elements 0.0; `rows` must not hold more
  // than n * m values. FreeBlock releases the block with the matching std::free.
  auto* block = static_cast<double*>(std::calloc(static_cast<std::size_t>(n) * m, sizeof(double)));
  for (std::size_t k = 0; k < rows.size(); ++k) block[k] = rows[k];
  return Owned(block);
}

Owned matrix_of(int n, int m, std::initializer_list<double> rows) {
  return matrix_of(n, m, std::vector<double>(rows));
}

std::vector<double> elements(const double* matr, int count) { return {matr, matr + count}; }

unsigned long long bits(double x) {
  unsigned long long b = 0;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

// Only NaNs are folded into one pattern; -0.0 and 0.0 still differ.
unsigned long long value_bits(double x) { return std::isnan(x) ? 0x7ff8000000000000ULL : bits(x); }

std::vector<unsigned long long> value_bits(const double* matr, int count) {
  std::vector<unsigned long long> all;
  for (int k = 0; k < count; ++k) all.push_back(value_bits(matr[k]));
  return all;
}

std::vector<unsigned long long> bits(const double* matr, int count) {
  std::vector<unsigned long long> all;
  for (int k = 0; k < count; ++k) all.push_back(bits(matr[k]));
  return all;
}

}  // namespace test
