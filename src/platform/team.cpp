#include "platform/detail/team.h"

#include <sched.h>

#include <exception>
#include <thread>

namespace zeva::detail {
namespace {

constexpr int kSpins = 4000;

void pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

}  // namespace

int available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

int rows_team(int n) {
  constexpr int kTeamRows = 128;
  constexpr int kRowsPerPart = 16;
  if (n < kTeamRows) return 1;
  const int processors = available_processors();
  return processors < n / kRowsPerPart ? processors : n / kRowsPerPart;
}

void team_barrier::arrive_and_wait() {
  const unsigned generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
    // The count is ready for the next phase before anyone may enter it.
    arrived_.store(0, std::memory_order_relaxed);
    generation_.fetch_add(1, std::memory_order_acq_rel);
    generation_.notify_all();
    return;
  }
  for (int spin = 0; spin < kSpins; ++spin) {
    if (generation_.load(std::memory_order_acquire) != generation) return;
    pause();
  }
  while (generation_.load(std::memory_order_acquire) == generation)
    generation_.wait(generation, std::memory_order_acquire);
}

void run_team(int wanted, void (*work)(const team_member&, void*), void* context) {
  wanted = wanted < 1 ? 1 : (wanted > kMostParts ? kMostParts : wanted);
  // The threads wait until the number of parts is known, which is only once
  // every thread that the system would start has been started.
  std::atomic<int> parts{0};
  team_barrier* barrier = nullptr;
  const auto member = [&](int part) {
    parts.wait(0, std::memory_order_acquire);
    work(team_member{part, parts.load(std::memory_order_relaxed), barrier}, context);
  };
  std::thread threads[kMostParts];
  int started = 1;
  for (; started < wanted; ++started) {
    try {
      threads[started] = std::thread(member, started);
    } catch (const std::exception&) {
      break;
    }
  }
  team_barrier meeting(started);
  barrier = &meeting;
  parts.store(started, std::memory_order_release);
  parts.notify_all();
  member(0);
  for (int part = 1; part < started; ++part) threads[part].join();
}

}  // namespace zeva::detail
