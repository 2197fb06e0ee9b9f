#include "platform/detail/report.h"

#include <zeva/messages.h>

#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zeva {
namespace {

// The handler of messages.h, for the whole process, and the calls of a
// handler that are running, counted by the setting they took it from, so
// that a new setting can wait for the calls of the handlers before it (and
// not for those of its own handler, which other threads may go on making).
// Settings are told apart modulo kSettings: a call that outlives as many
// settings is waited for by the later ones too.
constexpr unsigned kSettings = 64;
struct Handler {
  std::mutex lock;
  std::condition_variable finished;
  message_handler handler = nullptr;
  void* context = nullptr;
  unsigned setting = 0;
  int running[kSettings] = {};  // in every thread
};
Handler handler;

// The calls running in this thread: a handler may itself call the library,
// set_message_handler included, and must not wait for its own call.
thread_local int running_here[kSettings] = {};

// Hands the text to the handler set now; false when none is.
bool hand_over(const char* text) {
  message_handler to = nullptr;
  void* context = nullptr;
  unsigned setting = 0;
  {
    const std::lock_guard<std::mutex> hold(handler.lock);
    if (handler.handler == nullptr) return false;
    to = handler.handler;
    context = handler.context;
    setting = handler.setting % kSettings;
    ++handler.running[setting];
  }
  ++running_here[setting];
  // Ended even when the handler throws.
  struct Ending {
    unsigned setting;
    ~Ending() {
      --running_here[setting];
      {
        const std::lock_guard<std::mutex> hold(handler.lock);
        --handler.running[setting];
      }
      handler.finished.notify_all();
    }
  } ending{setting};
  to(text, context);
  return true;
}

}  // namespace

void set_message_handler(message_handler new_handler, void* context) {
  std::unique_lock<std::mutex> hold(handler.lock);
  handler.handler = new_handler;
  handler.context = context;
  const unsigned now = ++handler.setting;
  handler.finished.wait(hold, [now] {
    for (unsigned before = 1; before < kSettings; ++before) {
      const unsigned setting = (now - before) % kSettings;
      if (handler.running[setting] != running_here[setting]) return false;
    }
    return true;
  });
}

namespace detail {

void report(const char* message) {
  if (!hand_over(message)) write_text(message);
}

void report_formatted(const char* format, ...) {  // NOLINT(cert-dcl50-cpp): see the header
  std::va_list arguments;
  va_start(arguments, format);
  report_formatted_list(format, arguments);
  va_end(arguments);
}

void report_formatted_list(const char* format, std::va_list arguments) {
  char text[4352];
  std::va_list copy;
  va_copy(copy, arguments);
  (void)std::vsnprintf(text, sizeof text, format, copy);
  va_end(copy);
  if (!hand_over(text)) write_formatted_list(format, arguments);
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
