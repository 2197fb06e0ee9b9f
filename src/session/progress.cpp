#include "session/progress.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <system_error>
#include <thread>

namespace zeva {
namespace {

void write_all(int fd, const char* text, std::size_t size) {
  std::size_t written = 0;
  while (written < size) {
    const ssize_t got = write(fd, text + written, size - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return;  // a terminal that refuses the line is left alone
    written += static_cast<std::size_t>(got);
  }
}

// The line on the screen, for the handler of SIGINT and SIGTERM, which
// erases it before the program ends as the signal would have it: the
// program shows one line at a time, from one thread.
std::atomic<int> shown_fd{-1};
std::atomic<std::size_t> shown_length{0};

// Spaces over the line, the cursor back at its start: write() alone, as a
// signal handler may.
void erase_line(int fd, std::size_t length) {
  static constexpr char kSpaces[] = "                                                                ";
  write_all(fd, "\r", 1);
  for (std::size_t left = length; left > 0;) {
    const std::size_t part = std::min(left, sizeof kSpaces - 1);
    write_all(fd, kSpaces, part);
    left -= part;
  }
  write_all(fd, "\r", 1);
}

void erase_and_end(int signal) {
  const int saved = errno;
  const int fd = shown_fd.load();
  if (fd >= 0) erase_line(fd, shown_length.load());
  errno = saved;
  // The handler was reset on entry (SA_RESETHAND): the signal, raised again,
  // ends the program once this returns.
  (void)std::raise(signal);
}

// While the line may show: SIGINT and SIGTERM erase it first, where they
// would end the program (not where they are ignored or handled already).
class EraseOnSignals {
 public:
  EraseOnSignals() {
    struct sigaction erase {};
    erase.sa_handler = erase_and_end;
    erase.sa_flags = SA_RESETHAND;
    sigemptyset(&erase.sa_mask);
    for (int k = 0; k < kSignals; ++k)
      installed_[k] = sigaction(kEnding[k], nullptr, &before_[k]) == 0 && before_[k].sa_handler == SIG_DFL &&
                      sigaction(kEnding[k], &erase, nullptr) == 0;
  }
  ~EraseOnSignals() {
    for (int k = 0; k < kSignals; ++k)
      if (installed_[k]) (void)sigaction(kEnding[k], &before_[k], nullptr);
  }
  EraseOnSignals(const EraseOnSignals&) = delete;
  EraseOnSignals& operator=(const EraseOnSignals&) = delete;

 private:
  static constexpr int kSignals = 2;
  static constexpr int kEnding[kSignals] = {SIGINT, SIGTERM};
  struct sigaction before_[kSignals] {};
  bool installed_[kSignals] = {};
};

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
  const auto show = [&] {
    using clock = std::chrono::steady_clock;
    std::unique_lock<std::mutex> lock(mutex);
    std::size_t shown = 0;
    // The running time: a wake more than half a second later than asked
    // comes after the program was stopped (Ctrl-Z), and counts as the step
    // it was asked for, not the time it stood still.
    clock::duration running{0};
    clock::duration step = delay;
    auto last = clock::now();
    for (auto next = last + step; !ended.wait_until(lock, next, [&] { return done; });) {
      const auto now = clock::now();
      running += now - next > std::chrono::milliseconds(500) ? step : now - last;
      last = now;
      step = std::chrono::seconds(1);
      next = now + step;
      const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(running).count();
      std::string line = "\r" + label + "inverting, " + std::to_string(seconds) + " s";
      // Spaces over what a longer line before left.
      const std::size_t length = line.size();
      if (length < shown) line.append(shown - length, ' ');
      shown = std::max(shown, length);
      shown_length = shown - 1;  // the width, the "\r" aside
      shown_fd = fd;
      write_all(fd, line.data(), line.size());
    }
    shown_fd = -1;
    if (shown > 0) erase_line(fd, shown - 1);
  };
  const EraseOnSignals erasing;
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
