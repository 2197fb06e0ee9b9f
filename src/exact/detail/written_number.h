// Numbers as their texts denote them: every decimal and hexadecimal text
// is an exact rational, whose denominator is a product of powers of two and
// five.
#pragma once

#include <gmpxx.h>

#include <string_view>

namespace zeva::detail {

// digits · 2^twos · 5^fives, with digits prime to 10 (and 0 for a zero,
// whose twos and fives are 0): a text's value, its sign in the digits.
struct written_number {
  mpz_class digits;
  long twos = 0;
  long fives = 0;
};

enum class written_kind {
  kNumber,     // *number is the text's value
  kNotFinite,  // an infinity or a NaN
  kNotANumber,
};

// The value of a text that is whole one number as strtod reads it in the
// "C" locale, and nothing around it: an optional sign, then a decimal
// fraction with an optional exponent of ten, or "0x" and a hexadecimal
// fraction with an optional exponent of two. An exponent beyond
// kWrittenExponentLimit in size counts as that limit: the value is then far
// beyond any matrix memory can hold, and refused for memory.
written_kind read_written(std::string_view text, written_number* number);

inline constexpr long kWrittenExponentLimit = 1L << 40;

// Whether the number is exactly the double x.
bool is_exactly(const written_number& number, double x);

}  // namespace zeva::detail
