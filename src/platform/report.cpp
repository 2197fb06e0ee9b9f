#include "platform/detail/report.h"

#include <cstdio>

namespace zeva::detail {

void write_text(const char* text) { (void)std::fputs(text, stdout); }

void write_bytes(const char* data, std::size_t size) { (void)std::fwrite(data, 1, size, stdout); }

void write_formatted(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): see the header
  std::va_list arguments;
  va_start(arguments, format);
  write_formatted_list(format, arguments);
  va_end(arguments);
}

void write_formatted_list(const char* format, std::va_list arguments) {
  (void)std::vprintf(format, arguments);
}

}  // namespace zeva::detail
