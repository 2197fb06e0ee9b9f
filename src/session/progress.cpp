#include "session/progress.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

namespace zeva {
namespace {

void write_all(int fd, const std::string& text) {
  std::size_t written = 0;
  while (written < text.size()) {
    const ssize_t got = write(fd, text.data() + written, text.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // a terminal that refuses the line is left alone
    written += static_cast<std::size_t>(got);
  }
}

}  // namespace

void with_progress(const std::string& label, int fd, std::chrono::milliseconds delay,
                   const std::function<void()>& work) {
  if (isatty(fd) == 0) {
    work();
    return;
  }
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  const auto start = std::chrono::steady_clock::now();
  const auto show = [&] {
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t shown = 0;
    for (auto next = start + delay; !ended.wait_until(lock, next, [&] { return done; });
         next += std::chrono::seconds(1)) {
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(next - start).count();
      std::string line = "\r" + label + "inverting, " + std::to_string(seconds) + " s";
      // Spaces over what a longer line before left.
      const std::size_t length = line.size();
      if (length < shown) line.append(shown - length, ' ');
      shown = std::max(shown, length);
      write_all(fd, line);
    }
    if (shown == 0) return;
    std::string erase(shown + 1, ' ');
    erase.front() = '\r';
    erase.back() = '\r';
    write_all(fd, erase);
  };
  std::thread helper;
  try {
    helper = std::thread(show);
  } catch (const std::system_error&) {
    work();
    return;
  }
  work();
  {
    const std::lock_guard<std::mutex> lock(mutex);
    done = true;
  }
  ended.notify_one();
  helper.join();
}

}  // namespace zeva
