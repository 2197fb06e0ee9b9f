#include "exact/detail/written_inverse.h"

#include <zeva/elimination/inverse.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "exact/detail/exact_inverse.h"
#include "exact/detail/rational_inverse.h"
#include "exact/detail/written_number.h"
#include "matrix/detail/arguments.h"
#include "platform/detail/assert.h"
#include "platform/detail/floating.h"
#include "platform/detail/heap.h"
#include "platform/detail/report.h"
#include "platform/detail/scan.h"
#include "platform/detail/team.h"

namespace zeva::detail {
namespace {

// log2(5), rounded up.
constexpr double kBitsOfFive = 2.3219280948873626;

// The matrix the texts denote, A = S·M: M of integers, S = diag(2^twos[i] ·
// 5^fives[i]), each row's least exponents, so that (A⁻¹)_ij = (M⁻¹)_ij /
// S_jj. A row of zeros has exponents 0.
struct Written {
  std::vector<written_number> numbers;  // row by row
  std::vector<long> twos;
  std::vector<long> fives;
  bool zero_row = false;
};

// Reads every text, row by row; false with the failure at the first that
// is refused.
bool read_texts(const char* const* texts, int n, Written* written, written_report* report) {
  const std::size_t size = static_cast<std::size_t>(n);
  written->numbers.resize(size * size);
  written->twos.assign(size, 0);
  written->fives.assign(size, 0);
  for (std::size_t i = 0; i < size; ++i) {
    bool any = false;
    for (std::size_t j = 0; j < size; ++j) {
      const char* text = texts[i * size + j];
      written_number& number = written->numbers[i * size + j];
      const written_kind kind = text != nullptr ? read_written(text, &number) : written_kind::kNotANumber;
      if (kind != written_kind::kNumber) {
        report->failure =
            kind == written_kind::kNotFinite ? written_failure::kNotFinite : written_failure::kNotANumber;
        report->row = static_cast<int>(i) + 1;
        report->column = static_cast<int>(j) + 1;
        return false;
      }
      if (number.digits == 0) continue;
      written->twos[i] = any ? std::min(written->twos[i], number.twos) : number.twos;
      written->fives[i] = any ? std::min(written->fives[i], number.fives) : number.fives;
      any = true;
    }
    written->zero_row = written->zero_row || !any;
  }
  return true;
}

// Bits of |M_ij|, at most: those of the digits and of the row's factors
// the element has beyond the least.
double element_bits(const Written& written, std::size_t i, std::size_t k) {
  const written_number& number = written.numbers[k];
  if (number.digits == 0) return 0;
  return static_cast<double>(mpz_sizeinbase(number.digits.get_mpz_t(), 2)) +
         static_cast<double>(number.twos - written.twos[i]) +
         static_cast<double>(number.fives - written.fives[i]) * kBitsOfFive;
}

// log2 of Hadamard's bound on every minor of [M I], rounded up, with a bit
// a row beside: each row's Euclidean length is at most sqrt(n + 1) times
// its largest magnitude.
double hadamard_bits(const Written& written, int n) {
  const std::size_t size = static_cast<std::size_t>(n);
  double bits = 0;
  for (std::size_t i = 0; i < size; ++i) {
    double largest = 0;
    for (std::size_t j = 0; j < size; ++j)
      largest = std::max(largest, element_bits(written, i, i * size + j));
    bits += largest + 0.5 * std::log2(static_cast<double>(n) + 1) + 1;
  }
  return bits;
}

// Decimal digits of an integer of `bits` bits, at most, with its sign.
double digits_of_bits(double bits) { return bits * 0.30103 + 2; }

// The bytes of the fractions' texts: element (i, j) is y / (d · S_jj), y
// and d minors of [M I], so that its numerator and its denominator have at
// most the minors' bits and those of S_jj between them.
double text_bytes(const Written& written, int n, double minor_bits) {
  double bytes = 0;
  for (int j = 0; j < n; ++j) {
    const double scale =
        std::fabs(static_cast<double>(written.twos[static_cast<std::size_t>(j)])) +
        std::fabs(static_cast<double>(written.fives[static_cast<std::size_t>(j)])) * kBitsOfFive;
    bytes += n * (2 * digits_of_bits(minor_bits) + scale * 0.30103 + 3 + sizeof(char*));
  }
  return bytes;
}

// y · 2^twos · 5^fives / d in lowest terms, the denominator positive.
void scaled_fraction(const mpz_class& y, const mpz_class& d, long twos, long fives, mpz_class* top,
                     mpz_class* bottom) {
  *top = y;
  *bottom = d;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 5, static_cast<unsigned long>(std::labs(fives)));
  *(fives >= 0 ? top : bottom) *= power;
  mpz_ptr doubled = twos >= 0 ? top->get_mpz_t() : bottom->get_mpz_t();
  mpz_mul_2exp(doubled, doubled, static_cast<mp_bitcnt_t>(std::labs(twos)));
  const mpz_class common = gcd(*top, *bottom);
  *top /= common;
  *bottom /= common;
  if (*bottom < 0) {
    *top = -*top;
    *bottom = -*bottom;
  }
}

// The double nearest y · 2^twos · 5^fives / d, as nearest_double rounds.
// Where the power of five would be large the value lies far outside the
// doubles (below): a row's least twos and fives come from the same
// decimal exponent, within the bits of an element's digits, or the fives
// are 0 (hexadecimal texts), so that both are large together.
double scaled_nearest(const mpz_class& y, const mpz_class& d, long twos, long fives) {
  if (y == 0) return 0.0;
  const int sign = sgn(y) * sgn(d);
  // log2 |y / d| lies within 1 of the bits' difference, and the product by
  // log2(5) errs by far less than 1 up to kWrittenExponentLimit.
  const double size = static_cast<double>(mpz_sizeinbase(y.get_mpz_t(), 2)) -
                      static_cast<double>(mpz_sizeinbase(d.get_mpz_t(), 2)) + static_cast<double>(twos) +
                      static_cast<double>(fives) * kBitsOfFive;
  // Above 2^1026 every value rounds to ±inf; below 2^-1078, under half
  // the least subnormal, to ±0.
  if (size > 1028) return sign * HUGE_VAL;
  if (size < -1080) return sign * 0.0;
  mpz_class top = y;
  mpz_class bottom = d;
  mpz_class power;
  mpz_ui_pow_ui(power.get_mpz_t(), 5, static_cast<unsigned long>(std::labs(fives)));
  (fives >= 0 ? top : bottom) *= power;
  return nearest_double(top, bottom, twos);
}

// The exact inverse of M, by fraction-free elimination on [M I], handed to
// `each(i, j, y, d)` for every element y / d of M⁻¹, shared out by
// columns on the team. kSingular where M is, kMemory where the work would
// not fit, beside `more_bytes` the caller needs.
template <class Each>
written_failure integer_inverse(const Written& written, int n, double more_bytes, team* own,
                                const Each& each) {
  const long long width = 2LL * n;
  const std::size_t size = static_cast<std::size_t>(n);
  if (!fractions_fit(
          integers_bytes(static_cast<double>(n) * static_cast<double>(width), hadamard_bits(written, n) + n) +
              more_bytes,
          own->size()))
    return written_failure::kMemory;
  const Integers m(static_cast<long long>(n) * width);
  if (!m.ready()) return written_failure::kMemory;
  for (std::size_t i = 0; i < size; ++i) {
    for (std::size_t j = 0; j < size; ++j) {
      const written_number& number = written.numbers[i * size + j];
      if (number.digits == 0) continue;
      mpz_ptr element = m[static_cast<long long>(i) * width + static_cast<long long>(j)];
      mpz_ui_pow_ui(element, 5, static_cast<unsigned long>(number.fives - written.fives[i]));
      mpz_mul(element, element, number.digits.get_mpz_t());
      mpz_mul_2exp(element, element, static_cast<mp_bitcnt_t>(number.twos - written.twos[i]));
    }
    mpz_set_ui(m[static_cast<long long>(i) * width + n + static_cast<long long>(i)], 1);
  }
  mpz_class d;
  if (!fraction_free_solve(m, n, width, own, &d)) return written_failure::kSingular;
  hand_out(own, own->size(), 0, n, [&](int j, no_scratch&) {
    for (int i = 0; i < n; ++i) each(i, j, mpz_class(m[static_cast<long long>(i) * width + n + j]), d);
  });
  return written_failure::kNone;
}

// What is common to both: the arguments, the texts, and the exponents of
// the rows; false after the message of the first that fails.
bool read_matrix_of(const char* operation, const char* const* texts, int n, int m, Written* written,
                    written_report* report) {
  if (!is_square(operation, texts, n, m)) {
    report->failure = written_failure::kArgument;
    return false;
  }
  if (!read_texts(texts, n, written, report))
    return fail_formatted(false, "\nError in %s: element [%d,%d] is %s", operation, report->row,
                          report->column,
                          report->failure == written_failure::kNotFinite ? "not finite" : "not a number");
  return true;
}

std::nullptr_t failed(const char* operation, written_failure failure, written_report* report) {
  report->failure = failure;
  if (failure == written_failure::kSingular)
    return fail_formatted(nullptr, "\nError in %s: detMatr=0 (matrix is vyrogdennaya)", operation);
  return fail_formatted(nullptr, "\nError in %s: not enough memory.", operation);
}

// The doubles the texts denote, where each is exactly one.
bool exact_doubles(const char* const* texts, const Written& written, std::size_t count, double* doubles) {
  for (std::size_t k = 0; k < count; ++k) {
    doubles[k] = c_strtod(texts[k], nullptr);
    if (!is_exactly(written.numbers[k], doubles[k])) return false;
  }
  return true;
}

template <class Result, class Body>
Result* guarded(const char* operation, written_report* report, const Body& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    (void)failed(operation, written_failure::kMemory, report);
    return nullptr;
  }
}

}  // namespace

double* written_inverse_with_report(const char* const* texts, int n, int m, written_report* report) {
  constexpr const char* kName = "matrix_zeva_as_written";
  written_report own_report;
  written_report* reported = report != nullptr ? report : &own_report;
  *reported = {};
  return guarded<double>(kName, reported, [&]() -> double* {
    Written written;
    if (!read_matrix_of(kName, texts, n, m, &written, reported)) return nullptr;
    if (written.zero_row) return failed(kName, written_failure::kSingular, reported);
    const std::size_t count = static_cast<std::size_t>(n) * static_cast<std::size_t>(n);
    const heap_array<double> doubles(static_cast<long long>(count));
    if (!doubles) return failed(kName, written_failure::kMemory, reported);
    // Doubles as written: the exact inverse of doubles has the same
    // elements, far faster.
    reported->all_doubles = exact_doubles(texts, written, count, doubles.get());
    if (reported->all_doubles) {
      exact_inverse_report exact;
      double* inverse = exact_inverse_with_report(doubles.get(), n, n, &exact, kName);
      if (inverse == nullptr)
        reported->failure =
            exact.failure == exact_failure::kSingular ? written_failure::kSingular : written_failure::kMemory;
      return inverse;
    }
    double* inverse = static_cast<double*>(heap_alloc(static_cast<long long>(count), sizeof(double)));
    if (inverse == nullptr) return failed(kName, written_failure::kMemory, reported);
    const ieee_environment ieee;
    team own(fraction_members(n));
    const written_failure failure =
        integer_inverse(written, n, 0, &own, [&](int i, int j, const mpz_class& y, const mpz_class& d) {
          const std::size_t column = static_cast<std::size_t>(j);
          inverse[static_cast<std::size_t>(i) * static_cast<std::size_t>(n) + column] =
              scaled_nearest(y, d, -written.twos[column], -written.fives[column]);
        });
    if (failure == written_failure::kNone) return inverse;
    heap_release(inverse);
    return failed(kName, failure, reported);
  });
}

char** written_fractions_with_report(const char* const* texts, int n, int m, written_report* report) {
  constexpr const char* kName = "matrix_zeva_fractions";
  written_report own_report;
  written_report* reported = report != nullptr ? report : &own_report;
  *reported = {};
  return guarded<char*>(kName, reported, [&]() -> char** {
    Written written;
    if (!read_matrix_of(kName, texts, n, m, &written, reported)) return nullptr;
    if (written.zero_row) return failed(kName, written_failure::kSingular, reported);
    const std::size_t size = static_cast<std::size_t>(n);
    const std::size_t count = size * size;
    team own(fraction_members(n));
    // The fractions' texts, at most `bytes`, and beside them the same
    // fractions as integers, which take less.
    const double bytes = text_bytes(written, n, hadamard_bits(written, n) + n);
    std::vector<std::size_t> room(count);
    std::vector<mpz_class> numerators(count);
    std::vector<mpz_class> denominators(count);
    const written_failure failure = integer_inverse(
        written, n, 2 * bytes, &own, [&](int i, int j, const mpz_class& y, const mpz_class& d) {
          const std::size_t k = static_cast<std::size_t>(i) * size + static_cast<std::size_t>(j);
          scaled_fraction(y, d, -written.twos[static_cast<std::size_t>(j)],
                          -written.fives[static_cast<std::size_t>(j)], &numerators[k], &denominators[k]);
          room[k] = mpz_sizeinbase(numerators[k].get_mpz_t(), 10) +
                    mpz_sizeinbase(denominators[k].get_mpz_t(), 10) + 3;
        });
    if (failure != written_failure::kNone) return failed(kName, failure, reported);
    // The texts go into one block behind their pointers, which is the
    // caller's and released at once, each with the room its digits, its
    // sign, its slash and its NUL may take.
    std::size_t chars = 0;
    for (const std::size_t r : room) chars += r;
    const std::size_t bytes_of_block = count * sizeof(char*) + chars;
    auto** block = static_cast<char**>(heap_alloc(static_cast<long long>(bytes_of_block), 1));
    if (block == nullptr) return failed(kName, written_failure::kMemory, reported);
    char* at = reinterpret_cast<char*>(block + count);
    for (std::size_t k = 0; k < count; ++k) {
      block[k] = at;
      (void)mpz_get_str(at, 10, numerators[k].get_mpz_t());
      if (denominators[k] != 1) {
        char* slash = at + std::strlen(at);
        *slash = '/';
        (void)mpz_get_str(slash + 1, 10, denominators[k].get_mpz_t());
      }
      at += room[k];
    }
    return block;
  });
}

}  // namespace zeva::detail

namespace zeva {

double* matrix_zeva_as_written(const char* const* texts, int n, int m) {
  return detail::written_inverse_with_report(texts, n, m, nullptr);
}

char** matrix_zeva_fractions(const char* const* texts, int n, int m) {
  return detail::written_fractions_with_report(texts, n, m, nullptr);
}

}  // namespace zeva
