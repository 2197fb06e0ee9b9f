// Writes to standard output, and how every operation of the library reports a
// failure.
//
// Each text is written by one stdio call, so that texts written by different
// threads meet only between texts, never inside one. A console program has
// nowhere else to say that its standard output failed, so the outcome of a
// write is not looked at.
#pragma once

#include <cstdarg>
#include <cstddef>

#include <zeva/messages.h>

namespace zeva::detail {

// Writes the text as it stands, or `size` bytes of it.
void write_text(const char* text);
void write_bytes(const char* data, std::size_t size);

// Writes what printf makes of the format and the arguments (C-style
// variadic, so that the compiler checks the arguments against the format).
[[gnu::format(printf, 1, 2)]] void write_formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void write_formatted_list(const char* format, std::va_list arguments);

// A failure message, exactly as it stands: to the handler of messages.h when
// one is set, else to standard output. The formatted form makes its text
// (up to 4352 bytes, room for a path of PATH_MAX) before handing it over.
void report(const char* message);
[[gnu::format(printf, 1, 2)]] void report_formatted(const char* format, ...);
[[gnu::format(printf, 1, 0)]] void report_formatted_list(const char* format, std::va_list arguments);

// A failing operation reports its message with nothing added and hands back
// its failure value in the same statement, so that no path can print and go
// on.
template <typename T>
T fail(const char* message, T failure) {
  report(message);
  return failure;
}

inline double* fail_null(const char* message) { return fail<double*>(message, nullptr); }

// fail, for a message that printf makes of the format and the arguments.
// C-style variadic, so that the compiler checks the arguments against the
// format as it checks printf's.
template <typename T>
// NOLINTNEXTLINE(cert-dcl50-cpp)
[[gnu::format(printf, 2, 3)]] T fail_formatted(T failure, const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  report_formatted_list(format, arguments);
  va_end(arguments);
  return failure;
}

}  // namespace zeva::detail
