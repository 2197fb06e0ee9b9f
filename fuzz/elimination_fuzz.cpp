// Stepped form, rank, determinant and inverse on matrices of up to 8 x 8 whose
// elements are the bytes' own bit patterns (NaNs, infinities, subnormals,
// signed zeros), against the plain algorithms; the verdict of the
// determinant's proof against the sum and its bounds against exact values;
// the inverse against the exact one, and the exact inverse element by
// element against the nearest doubles of the exact one; the exact verdict on
// products of 13 to 16 rows against the exact determinant. Every call must
// end.

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/elimination/stepped.h>
#include "elimination/detail/det_sum_proof.h"
#include "fuzz_support.h"
#include "platform/detail/heap.h"
#include "support/det_sum_proof_check.h"
#include "support/exact.h"
#include "support/literal.h"
#include "verdict/detail/exact_verdict.h"

namespace {

// Whether every non-zero magnitude lies within 2^-500..2^500.
bool moderate(const double* x, std::size_t count) {
  for (std::size_t k = 0; k < count; ++k)
    if (x[k] != 0 && !(std::fabs(x[k]) > 0x1p-500 && std::fabs(x[k]) < 0x1p500)) return false;
  return true;
}

// Against the exact inverse, independently of how it was computed: where A
// and its exact inverse keep to moderate magnitudes, each column of the
// result lies within max(2^-25, 2^-50·κ₁) of its largest element.
bool near_the_exact_inverse(const double* a, const double* x, int n) {
  const std::size_t count = static_cast<std::size_t>(n) * n;
  if (!moderate(a, count)) return true;
  const test::ExactInverse exact = test::exact_inverse(a, n);
  if (exact.divisor.sign() == 0) return true;
  std::vector<double> rounded(count);
  for (std::size_t k = 0; k < count; ++k) rounded[k] = ratio(exact.scaled[k], exact.divisor);
  if (!moderate(rounded.data(), count)) return true;
  const double allowed = std::fmax(0x1p-25, 0x1p-50 * test::condition_1(a, exact, n));
  return test::column_error(x, exact, n) <= allowed;
}

bool all_finite(const std::vector<double>& a) {
  for (double x : a)
    if (!std::isfinite(x)) return false;
  return true;
}

bool same(const std::vector<double>& a, const std::vector<double>& b) {
  for (std::size_t k = 0; k < a.size(); ++k)
    if (!(std::isnan(a[k]) && std::isnan(b[k])) &&
        std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k]))
      return false;
  return true;
}

// Beyond 12 rows the exact verdict proves a zero by kernel vectors, small or
// lifted: a product B·C of 13 to 16 rows, B n x r and C r x n with r from
// n - 2 to n, of small integers from the bytes, each column times a power
// of two, against the exact determinant of the test support.
void check_product(const std::uint8_t* data, std::size_t size) {
  const int n = 13 + data[0] % 4;
  const int r = n - data[1] % 3;
  const auto byte = [&](std::size_t k) { return data[2 + k % (size - 2)]; };
  std::vector<double> a(static_cast<std::size_t>(n) * n, 0.0);
  for (int i = 0; i < n; ++i)
    for (int k = 0; k < r; ++k)
      for (int j = 0; j < n; ++j) {
        const double b = byte(static_cast<std::size_t>(i) * r + k) % 19 - 9;
        const double c = byte(static_cast<std::size_t>(n) * r + static_cast<std::size_t>(k) * n + j) % 19 - 9;
        a[static_cast<std::size_t>(i) * n + j] += b * c;
      }
  for (int j = 0; j < n; ++j)
    for (int i = 0; i < n; ++i)
      a[static_cast<std::size_t>(i) * n + j] =
          std::ldexp(a[static_cast<std::size_t>(i) * n + j], byte(j) % 8 * j);
  const bool zero = test::exact_inverse(a.data(), n).divisor.sign() == 0;
  if ((zeva::detail::exact_det_verdict(a.data(), n) == zeva::detail::exact_verdict::kZero) != zero)
    std::abort();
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
  // The exact verdict against the exact determinant of the test support.
  if (n >= 2 && n <= 6 && all_finite(square)) {
    const bool zero = test::exact_inverse(square.data(), n).divisor.sign() == 0;
    if ((zeva::detail::exact_det_verdict(square.data(), n) == zeva::detail::exact_verdict::kZero) != zero)
      std::abort();
  }
  if (n >= 2) {
    zeva::detail::sum_proof proof{};
    const zeva::detail::sum_verdict verdict = zeva::detail::prove_det_sum(square.data(), n, &proof);
    if (test::verdict_wrong(verdict, det)) std::abort();
    // The exact partial sums and minors cost n! and 2^n big-number steps.
    if (n <= 5 && !test::bound_violations(square.data(), n, proof, det, nullptr, true, n <= 4).empty())
      std::abort();
  }
  const std::vector<double> argument = square;
  double* inverse = zeva::matrix_zeva(square.data(), n, n);
  if (n > 1 && !same(square, argument)) std::abort();
  // The plain elimination, or the pivoted inverse where that does not stand
  // beside it, bit for bit.
  if (n > 1 && inverse != nullptr) {
    double* plain = test::literal_zeva(argument.data(), n);
    const std::size_t count = static_cast<std::size_t>(n) * n;
    if (plain == nullptr ||
        !same(std::vector<double>(inverse, inverse + count), std::vector<double>(plain, plain + count)))
      std::abort();
    // Exact inverses cost (n^4) big-number steps: up to 5 rows.
    if (n <= 5 && !near_the_exact_inverse(argument.data(), inverse, n)) std::abort();
    std::free(plain);
  }
  if (inverse != square.data()) zeva::detail::heap_release(inverse);
  // The exact inverse: refused exactly where an element is not finite or
  // the exact determinant is zero, else every element the nearest double;
  // the argument unchanged.
  double* exact = zeva::matrix_zeva_exact(argument.data(), n, n);
  if (!all_finite(argument)) {
    if (exact != nullptr) std::abort();
  } else {
    const test::ExactInverse truth = test::exact_inverse(argument.data(), n);
    if ((exact == nullptr) != (truth.divisor.sign() == 0)) std::abort();
    for (int k = 0; exact != nullptr && k < n * n; ++k)
      if (!test::is_nearest(exact[k], truth, k)) std::abort();
  }
  std::free(exact);
  fuzz::take_output();
  if (size > 2 && (data[0] & 0x80) != 0) check_product(data, size);
  return 0;
}
