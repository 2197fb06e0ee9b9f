// The matrix file reader, with a round trip: a file read without a message is
// written, read back and written again, and the two texts written must be the
// same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <zeva/textio/matrix_text.h>
#include "fuzz_support.h"
#include "platform/detail/heap.h"

namespace {

std::string contents(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Writes the matrix read from `from` to `to`; false when the read said anything.
bool copy(const char* from, const char* to, int* n, int* m) {
  double* matr = zeva::input_matrix_from_file(n, m, from);
  const bool clean = fuzz::take_output().empty();
  if (matr != nullptr && clean && zeva::output_matrix_to_file(matr, *n, *m, to) != 1) std::abort();
  zeva::detail::heap_release(matr);
  return matr != nullptr && clean;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up(nullptr, 0);
  const std::string input = fuzz::write_file("input", data, size);
  int n = 0;
  int m = 0;
  if (!copy(input.c_str(), "first", &n, &m)) return 0;
  int n2 = 0;
  int m2 = 0;
  if (!copy("first", "second", &n2, &m2) || n2 != n || m2 != m) std::abort();
  if (contents("first") != contents("second")) std::abort();
  return 0;
}
