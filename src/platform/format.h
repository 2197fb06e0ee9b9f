// Writes to standard output.
#pragma once

#include <cstddef>

namespace zeva {

// Writes the text, or `size` bytes of it, to standard output. A console
// program has nowhere else to say that its standard output failed, so the
// outcome is not looked at.
void write_text(const char* text);
void write_bytes(const char* data, std::size_t size);

// Room for any number format_g writes ("-2.22507e-308" is the longest).
constexpr int format_g_room = 16;

// Writes x at `out` exactly as printf's "%g" does (six significant digits,
// trailing zeros dropped, the exponent form for very large or very small
// magnitudes, "-0", "inf", "-nan"), without a terminator, and returns the end
// of what it wrote.
char* format_g(char* out, double x);

}  // namespace zeva
