#include "platform/detail/format.h"

#include <charconv>

namespace zeva::detail {

// to_chars in general form with a precision is specified as printf's "%.*g",
// and is several times faster.
char* format_g(char* out, double x) {
  return std::to_chars(out, out + kFormatGRoom, x, std::chars_format::general, 6).ptr;
}

}  // namespace zeva::detail
