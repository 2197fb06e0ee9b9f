/*
 * Delivers failure messages to one process-wide handler, or to standard output when none is set.
 * The report functions take a copy of the handler and its context, then call it or fall back to
 * the write functions, which themselves go straight to stdout.
 */
#include "platform/detail/report.h"

#include <zeva/messages.h>

#include <cstdio>
#include <mutex>

namespace zeva {
namespace {

// The handler of messages.h, for the whole process.
struct Handler {
  std::mutex lock;
  message_handler handler = nullptr;
  void* context = nullptr;
};
Handler handler;

}  // namespace

void set_message_handler(message_handler new_handler, void* context) {
  const std::lock_guard<std::mutex> hold(handler.lock);
  handler.handler = new_handler;
  handler.context = context;
}

namespace detail {

message_handler current_message_handler(void** context) {
  // One lock covers both reads, so a handler is never paired with another's context. It is
  // released on return, before the handler runs, so a handler may itself call set_message_handler.
  const std::lock_guard<std::mutex> hold(handler.lock);
  *context = handler.context;
  return handler.handler;
}

void report(const char* message) {
  void* context = nullptr;
  if (const message_handler to = current_message_handler(&context))
    to(message, context);
  else
    write_text(message);
}

void report_formatted(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): see the header
  std::va_list arguments;
  va_start(arguments, format);
  report_formatted_list(format, arguments);
  va_end(arguments);
}

void report_formatted_list(const char* format, std::va_list arguments) {
  void* context = nullptr;
  const message_handler to = current_message_handler(&context);
  if (to == nullptr) {
    // The argument list can be walked only once, so just one of the two branches may use it.
    write_formatted_list(format, arguments);
    return;
  }
  // A longer text is cut to 4351 characters and its terminator.
  char text[4352];
  (void)std::vsnprintf(text, sizeof text, format, arguments);
  to(text, context);
}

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

}  // namespace detail
}  // namespace zeva
