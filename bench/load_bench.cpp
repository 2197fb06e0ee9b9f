// matrix_zeva on random doubles beside busy loops that this program starts,
// each pinned to a processor of its own, against the same inverse with no
// load and on one processor under the same load; then several inverses at
// once from this program's threads, against the same inverses one after
// another on one processor. Every figure is the median of its runs, and the
// ratios are of figures from the same run.
//
//   load_bench [RUNS]

#include <sched.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <thread>
#include <vector>

#include <zeva/elimination/inverse.h>

namespace {

std::vector<double> random_matrix(int n, unsigned seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> element(-1, 1);
  std::vector<double> a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = element(random);
  return a;
}

void pin_to(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  (void)sched_setaffinity(0, sizeof set, &set);
}

// The calling thread on processor 0 alone, as `taskset -c 0` runs it, for
// as long as the object lives; then on the processors it had.
class OnOneProcessor {
 public:
  OnOneProcessor() {
    CPU_ZERO(&before_);
    (void)sched_getaffinity(0, sizeof before_, &before_);
    pin_to(0);
  }
  ~OnOneProcessor() { (void)sched_setaffinity(0, sizeof before_, &before_); }
  OnOneProcessor(const OnOneProcessor&) = delete;
  OnOneProcessor& operator=(const OnOneProcessor&) = delete;

 private:
  cpu_set_t before_;
};

// Busy loops, one a processor, from the last processor down, for as long
// as the object lives.
class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    const int processors = static_cast<int>(std::thread::hardware_concurrency());
    children_.reserve(static_cast<std::size_t>(count));
    for (int k = 0; k < count; ++k) {
      const pid_t child = fork();
      if (child == 0) {
        pin_to(processors - 1 - k);
        for (;;) __asm__ __volatile__("");
      }
      children_.push_back(child);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // running, and counted by the system
  }
  ~BusyLoops() {
    for (const pid_t child : children_) kill(child, SIGKILL);
    for (const pid_t child : children_) waitpid(child, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> children_;
};

template <typename Job>
double median_ms(int runs, Job job) {
  std::vector<double> times;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    job();
    times.push_back(
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void invert(const std::vector<double>& a, int n) {
  // The argument stays as it is.
  double* inverse = zeva::matrix_zeva(const_cast<double*>(a.data()), n, n);
  if (inverse == nullptr) std::abort();
  std::free(inverse);
}

}  // namespace

int main(int argc, char** argv) {
  int runs = 5;
  if (argc > 1 &&
      (std::from_chars(argv[1], argv[1] + std::strlen(argv[1]), runs).ec != std::errc() || runs < 1)) {
    (void)std::fputs("usage: load_bench [RUNS]\n", stderr);
    return 2;
  }
  const int processors = static_cast<int>(std::thread::hardware_concurrency());
  std::printf("%d processors, medians of %d runs\n\n", processors, runs);
  std::printf(
      "| n | none | one busy loop | ratio | a loop on every processor | one thread, same load | ratio |\n");
  std::printf("|---|---|---|---|---|---|---|\n");
  for (const int n : {500, 1000}) {
    const std::vector<double> a = random_matrix(n, static_cast<unsigned>(n));
    const auto job = [&] { invert(a, n); };
    invert(a, n);
    const double none = median_ms(runs, job);
    double one = 0;
    {
      const BusyLoops loop(1);
      one = median_ms(runs, job);
    }
    double every = 0;
    double single = 0;
    {
      const BusyLoops loops(processors);
      every = median_ms(runs, job);
      const OnOneProcessor alone;
      single = median_ms(runs, job);
    }
    std::printf("| %d | %.1f ms | %.1f ms | %.2f | %.1f ms | %.1f ms | %.2f |\n", n, none, one, one / none,
                every, single, every / single);
  }

  constexpr int kThreads = 6;
  constexpr int kEach = 5;
  constexpr int kSize = 300;
  const std::vector<double> a = random_matrix(kSize, 3);
  const double together = median_ms(runs, [&] {
    std::vector<std::thread> threads;
    threads.reserve(kThreads);
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int k = 0; k < kEach; ++k) invert(a, kSize);
      });
    for (std::thread& thread : threads) thread.join();
  });
  double alone = 0;
  {
    const OnOneProcessor one;
    alone = median_ms(runs, [&] {
      for (int k = 0; k < kThreads * kEach; ++k) invert(a, kSize);
    });
  }
  std::printf(
      "\n%d threads, %d inverses of %dx%d each, at once: %.1f ms; the same %d one after another on one "
      "processor: %.1f ms; ratio %.2f\n",
      kThreads, kEach, kSize, kSize, together, kThreads * kEach, alone, together / alone);
}
