#include <zeva/textio/console.h>

#include "platform/detail/report.h"
#include "platform/detail/scan.h"

namespace zeva {
namespace {

// Each thread has its own flag, as each has its own errno: a failure on one
// thread is not reported by another.
thread_local int error_flag = 0;

template <typename T, typename Scan>
T prompted_read(const char* prompt, Scan scan) {
  error_flag = 0;
  detail::write_text(prompt);
  T value = 0;
  if (scan(detail::stdin_reader(), &value) != detail::kScanDone) print_error("Error: incorrect input");
  return value;
}

}  // namespace

void print_error(const char* message) {
  detail::report_formatted("\n%s", message);
  error_flag = 1;
}

int get_error_flag() { return error_flag; }

int input_int(const char* prompt) { return prompted_read<int>(prompt, detail::scan_int); }
float input_float(const char* prompt) { return prompted_read<float>(prompt, detail::scan_real<float>); }
double input_double(const char* prompt) { return prompted_read<double>(prompt, detail::scan_real<double>); }

std::FILE* open_file(const char* path, const char* mode) {
  error_flag = 0;
  std::FILE* file = std::fopen(path, mode);
  if (file == nullptr) print_error("Error: incorrect file name (file not found)");
  return file;
}

int close_written_file(std::FILE* file) {
  error_flag = 0;
  if (file == nullptr) {
    print_error("Error: file is't open");
    return 0;
  }
  const bool flushed = std::fflush(file) == 0;
  const bool closed = std::fclose(file) == 0;
  return flushed && closed ? 1 : 0;
}

void close_file(std::FILE* file) { close_written_file(file); }

char* input_line_from_file(char* line, int len, std::FILE* file) {
  error_flag = 0;
  if (file == nullptr) {
    print_error("Error: file is't open, it can't read");
    return nullptr;
  }
  if (len < 0 || len > 1023) {
    print_error("Error: incorrect length");
    return nullptr;
  }
  // Only standard input keeps text from one read to the next; any other
  // stream is read a character at a time, up to the line end, and nothing
  // it gave is left behind.
  detail::scan_reader reader(file, false);
  if (detail::scan_line(line, len, file == stdin ? detail::stdin_reader() : reader) == nullptr) {
    print_error("Error: can't read file, it can't close");
    return nullptr;
  }
  return line;
}

int skip_input_symbol() {
  if (error_flag == 0) return 0;
  detail::scan_char(detail::stdin_reader());
  return error_flag;
}

}  // namespace zeva
