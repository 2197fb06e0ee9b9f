// The "%g" form of a number, written fast.
#pragma once

namespace zeva::detail {

// Room for any number format_g writes ("-2.22507e-308" is the longest).
constexpr int kFormatGRoom = 16;

// Writes x at `out` exactly as printf's "%g" does (six significant digits,
// trailing zeros dropped, the exponent form for very large or very small
// magnitudes, "-0", "inf", "-nan"), without a terminator, and returns the end
// of what it wrote.
char* format_g(char* out, double x);

}  // namespace zeva::detail
