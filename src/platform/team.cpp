/*
 * Keeps threads waiting between pieces of work and runs each piece on several at once, the caller
 * doing part 0. run() writes the work, its context, the part count and the barrier, then advances
 * phase_; serve() wakes on that, does its part and counts itself in finished_, which run() waits
 * for. Those plain fields must change only while the threads idle, so calls of run() on one team
 * must not overlap.
 */
#include "platform/detail/team.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <thread>

namespace zeva::detail {

int available_processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // The affinity mask counts what this thread may use: confined to 2 processors of 16, it gives 2.
  // The fallback may itself answer 0, hence the 1.
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return CPU_COUNT(&set);
  const unsigned count = std::thread::hardware_concurrency();
  return count > 0 ? static_cast<int>(count) : 1;
}

int rows_team(int n) {
  if (n < kTeamRows) return 1;
  const int processors = available_processors();
  return processors < n / kRowsPerPart ? processors : n / kRowsPerPart;
}

bool processor_watch::preempted_since_asked(double share) {
  rusage usage{};
  if (getrusage(RUSAGE_THREAD, &usage) != 0) return false;
  const auto microseconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec);
  };
  const double ran = microseconds(usage.ru_utime) + microseconds(usage.ru_stime);
  const double now =
      std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now().time_since_epoch()).count();
  // A negative preempted_ means no earlier reading to compare with. A share below 1 also asks that
  // the thread ran for less than that part of the time since: at 0.5, 400 of 1000 microseconds
  // count, 600 do not.
  const bool preempted = preempted_ >= 0 && usage.ru_nivcsw > preempted_ &&
                         (share >= 1.0 || ran - ran_ < share * (now - asked_at_));
  preempted_ = usage.ru_nivcsw;
  ran_ = ran;
  asked_at_ = now;
  return preempted;
}

void processor_watch::at_meeting(const team_signal& signal) {
  // The preemption is asked about last, since each successful reading replaces the baseline for
  // the next.
  if (!moves_ || moved_ || !signal.has_slept() || !preempted_since_asked(1.0)) return;
  moved_ = true;
  cpu_set_t set;
  CPU_ZERO(&set);
  const int here = sched_getcpu();
  if (here < 0 || sched_getaffinity(0, sizeof set, &set) != 0) return;
  CPU_CLR(here, &set);
  if (CPU_COUNT(&set) > 0) (void)sched_setaffinity(0, sizeof set, &set);
}

bool team_barrier::arrive_and_wait() {
  if (count_ == 1) return false;
  // Read before arriving: afterwards the last arrival may already have advanced it, and this
  // thread would wait for a change that belongs to the next phase.
  const unsigned generation = generation_.load(std::memory_order_acquire);
  if (arrived_.fetch_add(1, std::memory_order_acq_rel) + 1 == count_) {
    // The count is ready for the next phase before anyone may enter it.
    arrived_.store(0, std::memory_order_relaxed);
    const bool others_asleep = signal_.has_sleepers();
    generation_.fetch_add(1, std::memory_order_acq_rel);
    signal_.wake();
    return others_asleep;
  }
  (void)signal_.wait_for_change(generation_, generation);
  return false;
}

team::team(int wanted) {
  wanted = team_size_for(wanted);
  for (; size_ < wanted; ++size_) {
    try {
      threads_[size_] = std::thread([this, part = size_] { serve(part); });
    } catch (const std::exception&) {
      break;
    }
  }
}

team::~team() {
  if (size_ == 1) return;
  ending_ = true;
  phase_.fetch_add(1, std::memory_order_release);
  signal_.wake();
  for (int part = 1; part < size_; ++part) threads_[part].join();
}

void team::run(int parts, void (*work)(const team_member&, void*), void* context) {
  parts = parts < 1 ? 1 : (parts > size_ ? size_ : parts);
  team_barrier meeting(parts);
  if (size_ > 1) {
    work_ = work;
    context_ = context;
    parts_ = parts;
    barrier_ = &meeting;
    finished_.store(0, std::memory_order_relaxed);
    phase_.fetch_add(1, std::memory_order_release);
    signal_.wake();
  }
  processor_watch caller(false);
  caller.start();
  work(team_member{0, parts, &meeting, &caller}, context);
  // Threads without a part are waited for too, 3 of them for 2 parts in a team of 4: they read
  // parts_ as well, and the barrier lives on this stack.
  const int others = size_ - 1;
  for (int finished = finished_.load(std::memory_order_acquire); finished != others;)
    finished = signal_.wait_for_change(finished_, finished);
}

void team::serve(int part) {
  unsigned seen = 0;
  for (;;) {
    seen = signal_.wait_for_change(phase_, seen);
    if (ending_) return;
    if (part < parts_) {
      watches_[part].start();
      work_(team_member{part, parts_, barrier_, &watches_[part]}, context_);
    }
    finished_.fetch_add(1, std::memory_order_acq_rel);
    signal_.wake();
  }
}

}  // namespace zeva::detail
