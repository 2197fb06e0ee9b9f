// Stepped form, rank, determinant and inverse on matrices of up to 8 x 8 whose
// elements are the bytes' own bit patterns (NaNs, infinities, subnormals,
// signed zeros), against the plain algorithms; the determinant gate's verdict
// against the sum and its bounds against exact values. Every call must end.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "elimination/detail/gate.h"
#include "elimination/determinant.h"
#include "elimination/inverse.h"
#include "elimination/stepped.h"
#include "fuzz_support.h"
#include "platform/detail/heap.h"
#include "support/gate_check.h"
#include "support/literal.h"

namespace {

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!(std::isnan(a[k]) && std::isnan(b[k])) &&
        std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k]))
      return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::set_up(nullptr, 0);
  const int n = 1 + data[0] % 8;
  const int m = 1 + data[1] % 8;
  std::vector<double> rows(static_cast<std::size_t>(n) * m);
  // Short inputs repeat; a byte below 16 stands for a small integer, so that
  // exact cancellations are common.
  for (std::size_t k = 0; k < rows.size(); ++k) {
    const std::size_t at = 2 + (k * 8) % (size > 2 ? size - 2 : 1);
    if (at < size && data[at] < 16) {
      rows[k] = static_cast<double>(data[at]) - 8;
      continue;
    }
    std::uint64_t bits = 0;
    for (std::size_t b = 0; b < 8 && at + b < size; ++b)
      bits |= static_cast<std::uint64_t>(data[at + b]) << (8 * b);
    std::memcpy(&rows[k], &bits, sizeof(double));
  }

  std::vector<double> fast = rows;
  std::vector<double> plain = rows;
  if ((zeva::matrix_stup(fast.data(), n, m) == nullptr) !=
          (test::literal_stup(plain.data(), n, m) == nullptr) ||
      !same(fast, plain))
    std::abort();
  fast = rows;
  plain = rows;
  if (zeva::matrix_rang(fast.data(), n, m) != test::literal_rang(plain.data(), n, m) || !same(fast, plain))
    std::abort();

  std::vector<double> square(rows.begin(), rows.begin() + static_cast<std::ptrdiff_t>(n) * (n <= m ? n : m));
  square.resize(static_cast<std::size_t>(n) * n, 1.0);
  // The plain sum costs n! * n^2 accessor calls: compared up to 6 rows.
  const double det = zeva::matrix_det(square.data(), n, n);
  if (n <= 6 && !same({det}, {test::literal_det(square.data(), n)})) std::abort();
  if (n >= 2) {
    zeva::detail::gate_proof proof{};
    const zeva::detail::gate_verdict verdict = zeva::detail::decide_det_gate(square.data(), n, &proof);
    if (test::verdict_wrong(verdict, det)) std::abort();
    // The exact partial sums and minors cost n! and 2^n big-number steps.
    if (n <= 5 && !test::bound_violations(square.data(), n, proof, det, nullptr, true, n <= 4).empty())
      std::abort();
  }
  const std::vector<double> argument = square;
  double* inverse = zeva::matrix_zeva(square.data(), n, n);
  if (n > 1 && !same(square, argument)) std::abort();
  // The plain elimination, or its pivoted recomputation where it fails the
  // residual test, bit for bit.
  if (n > 1 && inverse != nullptr) {
    double* plain = test::literal_zeva(argument.data(), n);
    const std::size_t count = static_cast<std::size_t>(n) * n;
    if (plain == nullptr ||
        !same(std::vector<double>(inverse, inverse + count), std::vector<double>(plain, plain + count)))
      std::abort();
    std::free(plain);
  }
  if (inverse != square.data()) zeva::detail::heap_release(inverse);
  fuzz::take_output();
  return 0;
}
