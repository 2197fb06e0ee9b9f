#include "platform/format.h"

#include <charconv>
#include <cstdio>

namespace zeva {

void write_text(const char* text) { (void)std::fputs(text, stdout); }

void write_bytes(const char* data, std::size_t size) { (void)std::fwrite(data, 1, size, stdout); }

// to_chars in general form with a precision is specified as printf's "%.*g",
// and is several times faster.
char* format_g(char* out, double x) {
  return std::to_chars(out, out + format_g_room, x, std::chars_format::general, 6).ptr;
}

}  // namespace zeva
