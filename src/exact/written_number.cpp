/*
 * Turns the text of a decimal or 0x hexadecimal number into an exact integer times powers of two
 * and five, and tells whether a double has exactly that value. read_written gathers the digits,
 * scales them by the point and the exponent, then moves every factor of two and five out of the
 * integer. is_exactly relies on that reduced form: it compares the exponents of two, then the
 * remaining odd parts.
 */
#include "exact/detail/written_number.h"

#include <strings.h>

#include <cmath>
#include <string>

#include "verdict/detail/integer_rows.h"

namespace zeva::detail {
namespace {

bool is_digit(char c, int base) {
  return (c >= '0' && c <= '9') || (base == 16 && ((c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F')));
}

bool starts_without_case(std::string_view text, std::string_view word) {
  return text.size() >= word.size() && strncasecmp(text.data(), word.data(), word.size()) == 0;
}

// "inf", "infinity", "nan" or "nan(" letters, digits and '_' ")", in any case.
bool is_not_finite(std::string_view text) {
  if (text.size() == 3 && (starts_without_case(text, "inf") || starts_without_case(text, "nan"))) return true;
  if (text.size() == 8 && starts_without_case(text, "infinity")) return true;
  // The matched prefix makes back() valid, and the ')' makes the size at least 5, so size - 5
  // cannot wrap; "nan()" passes.
  if (!starts_without_case(text, "nan(") || text.back() != ')') return false;
  for (const char c : text.substr(4, text.size() - 5))
    if (!is_digit(c, 10) && !(c >= 'a' && c <= 'z') && !(c >= 'A' && c <= 'Z') && c != '_') return false;
  return true;
}

// The exponent's digits, as a value no larger than kWrittenExponentLimit in
// size; false when there are none.
bool exponent_of(std::string_view text, long* exponent) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (text.empty()) return false;
  long value = 0;
  for (const char c : text) {
    if (!is_digit(c, 10)) return false;
    // At the limit the value stays put, but the loop goes on, so that a bad character later still
    // fails the text.
    value = value >= kWrittenExponentLimit ? kWrittenExponentLimit : value * 10 + (c - '0');
  }
  value = value > kWrittenExponentLimit ? kWrittenExponentLimit : value;
  *exponent = negative ? -value : value;
  return true;
}

}  // namespace

// *number is written only when the result is kNumber.
written_kind read_written(std::string_view text, written_number* number) {
  const bool negative = !text.empty() && text[0] == '-';
  if (!text.empty() && (text[0] == '-' || text[0] == '+')) text.remove_prefix(1);
  if (is_not_finite(text)) return written_kind::kNotFinite;
  // A bare "0x" is not hex: it reads as "0" followed by a stray 'x', which is no number.
  const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
  const int base = hex ? 16 : 10;
  if (hex) text.remove_prefix(2);
  // The digits before and after the point, the fraction's counted.
  std::string digits;
  long fraction = 0;
  bool point = false;
  bool any = false;
  std::size_t at = 0;
  for (; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '.' && !point) {
      point = true;
    } else if (is_digit(c, base)) {
      any = true;
      // Leading zeros are dropped but still counted after the point: "0.05" gives digits "5" and
      // fraction 2.
      if (!digits.empty() || c != '0') digits += c;
      if (point) ++fraction;
    } else {
      break;
    }
  }
  long exponent = 0;
  if (!any) return written_kind::kNotANumber;
  if (at < text.size()) {
    const char mark = text[at];
    // 'e' is itself a hex digit, hence the 'p'.
    const bool marks = hex ? (mark == 'p' || mark == 'P') : (mark == 'e' || mark == 'E');
    if (!marks || !exponent_of(text.substr(at + 1), &exponent)) return written_kind::kNotANumber;
  }
  *number = written_number{};
  // Zero keeps neither sign nor exponent.
  if (digits.empty()) return written_kind::kNumber;
  (void)number->digits.set_str(digits, base);
  if (hex) {
    // A hex digit is four bits: "0x1.8" starts as 24·2^-4 and reduces to 3·2^-1.
    number->twos = exponent - 4 * fraction;
  } else {
    number->twos = exponent - fraction;
    number->fives = exponent - fraction;
  }
  // The digits' own factors of two and five go into the exponents, so that
  // "1.50" and "0x1.8" are 3·2^-1.
  number->twos += static_cast<long>(
      mpz_remove(number->digits.get_mpz_t(), number->digits.get_mpz_t(), mpz_class(2).get_mpz_t()));
  number->fives += static_cast<long>(
      mpz_remove(number->digits.get_mpz_t(), number->digits.get_mpz_t(), mpz_class(5).get_mpz_t()));
  if (negative) number->digits = -number->digits;
  return written_kind::kNumber;
}

bool is_exactly(const written_number& number, double x) {
  if (!std::isfinite(x)) return false;
  const Binary binary = binary_of(x);
  if (binary.m == 0 || number.digits == 0) return binary.m == 0 && number.digits == 0;
  // 5^22 < 2^53 <= 5^23: a larger power of five is no double's odd part.
  if (number.fives < 0 || number.fives > 22 || number.twos != binary.k) return false;
  mpz_class odd;
  mpz_ui_pow_ui(odd.get_mpz_t(), 5, static_cast<unsigned long>(number.fives));
  odd *= number.digits;
  // The range check comes first because get_si would cut a larger value down to its low bits.
  return odd.fits_slong_p() && odd.get_si() == binary.m;
}

}  // namespace zeva::detail
