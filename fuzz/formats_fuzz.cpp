// The file mode's readers of every format, with a round trip: the first
// byte chooses the format, the rest is the file. A square matrix read whole
// is written in its format and read back, which must give the same doubles
// (NaN as NaN); a file refused must have a reason. Read again with its
// texts kept, it gives the same matrix, and each text is a number whose
// kind (finite or not) agrees with its double where it is finite as written.

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <string>
#include <vector>

#include "exact/detail/written_number.h"

#include "formats/formats.h"
#include "fuzz_support.h"
#include "support/capture.h"

namespace {

constexpr zeva::matrix_format kFormats[] = {zeva::matrix_format::kZeva, zeva::matrix_format::kCsv,
                                            zeva::matrix_format::kTsv, zeva::matrix_format::kRows,
                                            zeva::matrix_format::kMarket};

bool read(zeva::matrix_format format, const std::string& path, zeva::read_matrix* matrix,
          zeva::element_texts* texts = nullptr) {
  std::FILE* file = std::fopen(path.c_str(), "r");
  if (file == nullptr) std::abort();
  std::string reason;
  const bool whole = zeva::read_in_format(format, file, matrix, &reason, texts);
  (void)std::fclose(file);
  if (!whole && reason.empty()) std::abort();
  return whole;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzz::set_up(nullptr, 0);
  if (size == 0) return 0;
  const zeva::matrix_format format = kFormats[data[0] % std::size(kFormats)];
  const std::string input = fuzz::write_file("input", data + 1, size - 1);
  zeva::read_matrix first;
  const bool whole = read(format, input, &first);
  const bool square = whole && first.n == first.m;
  zeva::read_matrix with_texts;
  zeva::element_texts texts;
  if (read(format, input, &with_texts, &texts) != whole || with_texts.n != first.n) std::abort();
  if (square) {
    const std::vector<const char*> pointers = texts.pointers();
    const std::size_t count = static_cast<std::size_t>(first.n) * static_cast<std::size_t>(first.n);
    if (pointers.size() != count) std::abort();
    for (std::size_t k = 0; k < count; ++k) {
      zeva::detail::written_number number;
      const zeva::detail::written_kind kind = zeva::detail::read_written(pointers[k], &number);
      if (test::value_bits(first.matr[k]) != test::value_bits(with_texts.matr[k]) ||
          kind == zeva::detail::written_kind::kNotANumber ||
          (kind == zeva::detail::written_kind::kNotFinite && std::isfinite(first.matr[k])) ||
          (std::isfinite(first.matr[k]) && zeva::detail::is_exactly(number, first.matr[k]) &&
           kind != zeva::detail::written_kind::kNumber))
        std::abort();
    }
  }
  std::free(with_texts.matr);
  if (!square) {
    std::free(first.matr);
    return 0;
  }
  (void)fuzz::take_output();
  if (zeva::write_in_format(format, first.matr, first.n, 0) != 0 || std::fflush(stdout) != 0) std::abort();
  const std::string text = fuzz::take_output();
  zeva::read_matrix second;
  if (!read(format,
            fuzz::write_file("written", reinterpret_cast<const std::uint8_t*>(text.data()), text.size()),
            &second) ||
      second.n != first.n || second.m != first.m)
    std::abort();
  const std::size_t count = static_cast<std::size_t>(first.n) * static_cast<std::size_t>(first.n);
  for (std::size_t k = 0; k < count; ++k)
    if (test::value_bits(first.matr[k]) != test::value_bits(second.matr[k])) std::abort();
  std::free(first.matr);
  std::free(second.matr);
  return 0;
}
