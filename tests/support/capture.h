// What the tests need around the library: everything a call writes to
// standard output, scripted standard input, scratch files, owned matrices.
#pragma once

#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace test {

// Runs `body` and returns everything it wrote to standard output.
std::string capture_stdout(const std::function<void()>& body);

// The same for standard error.
std::string capture_stderr(const std::function<void()>& body);

// From now on standard input reads `text`, and nothing read before is pending.
void feed_stdin(const std::string& text);

// The rest of standard input, read through the library's own reads.
std::string rest_of_stdin();

// A file in a fresh scratch directory, removed with the object.
class TempFile {
 public:
  explicit TempFile(const std::string& contents, const std::string& name = "matrix.txt");
  ~TempFile();
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  const char* path() const { return path_.c_str(); }
  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
  std::string path_;
};

std::string read_file(const std::string& path);

// Everything that can be read from the descriptor, which is then closed.
std::string read_all(int fd);

struct FreeBlock {
  void operator()(void* block) const { std::free(block); }
};
using Owned = std::unique_ptr<double, FreeBlock>;

// A new n x m block holding `rows` row by row, taken outside the library's
// heap so that it is none of the allocations a test makes fail or counts.
Owned matrix_of(int n, int m, std::initializer_list<double> rows);
Owned matrix_of(int n, int m, const std::vector<double>& rows);

std::vector<double> elements(const double* matr, int count);

// Makes the k-th allocation of the library's heap from now fail (and every
// later one too, with from_then_on) for as long as it lives: the heap is
// whole again when it goes, however the test ends.
class FailingHeap {
 public:
  explicit FailingHeap(long long k, bool from_then_on = false);
  ~FailingHeap();
  FailingHeap(const FailingHeap&) = delete;
  FailingHeap& operator=(const FailingHeap&) = delete;
};

// Bit patterns, so that -0.0 differs from 0.0 and NaNs compare.
std::vector<unsigned long long> bits(const double* matr, int count);
unsigned long long bits(double x);

// The same, with every NaN alike: which NaN an operation on two NaNs gives
// depends on the order the compiler puts the operands in, which the source
// does not fix.
std::vector<unsigned long long> value_bits(const double* matr, int count);
unsigned long long value_bits(double x);

}  // namespace test
