// The threads of one large computation. The elimination's row operations
// fix each element's arithmetic, so splitting the columns (or the rows)
// among threads leaves every result bit as one thread would make it; the
// threads live for one call of the library and are joined before it
// returns.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <utility>

#include "platform/detail/tunables.h"

namespace zeva::detail {

// The threads a team may have: the processors this process may run on.
int available_processors();

inline void spin_pause() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#endif
}

// The members a new team asked for `wanted` may have: no more than the
// processors online less the tasks the system runs at this moment besides
// the caller (a member beside another task would keep every meeting
// waiting), one at the least and kMostParts at the most. The tests link
// their own (tests/support/team_seam.h), which sizes a team whatever the
// load.
int team_size_for(int wanted);

// Where the members of a team wait for one another's values: a wait spins
// first, then sleeps; every store of a value that a member may wait for is
// followed by wake().
//
// How long the waits spin: while every member has a processor of its own a
// meeting takes microseconds, and a wait that spins is woken soonest. A
// wait that outlasts its spinning sleeps. Once a member that arrives last
// at a meeting, or stores a value others wait for, finds others asleep
// there, and the system has taken its processor from it (an involuntary
// switch) since the computation started or it last asked, so that it ran
// less than kLostShare of the time since, the processors are fewer than
// the members (another team, another program),
// and every later wait of the computation spins briefly, so that a member
// that waits leaves its processor to one that works. A member that was
// late for another reason (its share was longer, the system had to find
// memory for it, the machine beneath took the processor for a moment)
// tells nothing of that, and the waits stay long. The waits between the
// phases of a team, on the caller's own work in between, always spin long.
//
// Why no wake is lost: a sleeper counts itself in sleepers_ and then reads
// the value once more, under the lock, before it sleeps; a waker stores the
// value and then reads sleepers_. Both reach sleepers_ by read-modify-writes
// (acquire and release), as does every change of it, so the two come one
// after the other in its modification order: if the sleeper's comes first,
// the waker's reads it counted, and the waker takes the lock and notifies;
// if the waker's comes first, the sleeper's reads from the release sequence
// it heads and so synchronizes with it, and the sleeper's read of the value
// sees the store made before it. The sleeper reads the value and sleeps
// under the lock, and the condition variable releases it in the same step,
// so a notification made under that lock cannot fall between the last read
// and the sleep. (On x86 each read-modify-write is a locked instruction, a
// full barrier, so neither side's store can pass its read.) The standard
// library's atomic::wait is not used: its notify skips the wake by a count
// of sleepers it reads with a plain load, which the caller's store before
// it may pass.
class team_signal {
 public:
  // The atomic's value once it differs from `old`.
  template <class Atomic, class Value>
  Value wait_for_change(const Atomic& atomic, Value old) {
    const int spins = spins_.load(std::memory_order_relaxed);
    for (int spin = 0; spin < spins; ++spin) {
      const Value value = atomic.load(std::memory_order_acquire);
      if (value != old) return value;
      spin_pause();
    }
    sleepers_.fetch_add(1, std::memory_order_acq_rel);
    Value value;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      while ((value = atomic.load(std::memory_order_acquire)) == old) woken_.wait(lock);
    }
    sleepers_.fetch_sub(1, std::memory_order_acq_rel);
    return value;
  }

  // Wakes every member asleep in wait_for_change, after the store of a
  // value it may wait for; true when one was.
  bool wake() {
    if (sleepers_.fetch_add(0, std::memory_order_acq_rel) == 0) return false;
    const std::lock_guard<std::mutex> lock(mutex_);
    woken_.notify_all();
    return true;
  }

  // Whether a member is asleep in wait_for_change now.
  bool has_sleepers() const { return sleepers_.load(std::memory_order_relaxed) > 0; }

  int spins() const { return spins_.load(std::memory_order_relaxed); }
  // Every later wait spins briefly: a wait slept beside a member whose
  // processor the system took.
  void slept() { spins_.store(kBusySpins, std::memory_order_relaxed); }
  bool has_slept() const { return spins() != kSpins; }

 private:
  std::atomic<int> spins_{kSpins};
  std::atomic<int> sleepers_{0};
  std::mutex mutex_;
  std::condition_variable woken_;
};

// Where the parts of a team meet between the phases of a computation: each
// waits there until all have arrived, and what each wrote before is then
// seen by all.
class team_barrier {
 public:
  explicit team_barrier(int count) : count_(count) {}
  // True for the member that arrives last and finds another asleep.
  bool arrive_and_wait();
  team_signal* signal() { return &signal_; }

 private:
  alignas(64) team_signal signal_;
  // Apart, so that the arrivals do not disturb the parts that wait.
  alignas(64) std::atomic<int> arrived_{0};
  const int count_;
  alignas(64) std::atomic<unsigned> generation_{0};
};

// The team for an elimination on n rows, each part taking whole rows: one
// thread below 128 rows, where the work of a column does not outweigh the
// parts' meeting, then up to one part per 16 rows.
int rows_team(int n);

// Whether the system took a member's processor from it (RUSAGE_THREAD's
// involuntary switches) since the member last asked. And, for a thread of
// a team's own on a processor that another task shares: once the team's
// waits are brief, it asks at each meeting, and if so leaves that
// processor for the team's life, once. Every meeting waits for a member
// that does not run, and the system, placing a new thread, may put it
// beside a task that has only just started. The caller's thread never
// moves. Until a wait sleeps it costs nothing.
class processor_watch {
 public:
  explicit processor_watch(bool moves = true) : moves_(moves) {}
  // Counts the switches so far, as a computation starts.
  void start() { (void)preempted_since_asked(1.0); }
  void at_meeting(const team_signal& signal);
  // Whether the thread was switched away since it last asked and, for a
  // share below 1, ran less than that share of the time since; false where
  // it never asked before.
  bool preempted_since_asked(double share);

 private:
  bool moves_;
  long preempted_ = -1;    // the thread's involuntary switches when it last asked
  double ran_ = 0.0;       // its processor time then, in microseconds
  double asked_at_ = 0.0;  // the time then, in microseconds
  bool moved_ = false;
};

// What a member of a team is told: its part and how many parts there are.
struct team_member {
  int part;
  int parts;
  team_barrier* barrier;
  processor_watch* watch = nullptr;  // none for a team of one
  void sync() const {
    if (watch != nullptr) watch->at_meeting(*barrier->signal());
    if (barrier->arrive_and_wait()) learn_if_preempted();
  }
  // Wakes the members waiting for a value it stored (signal()->wait_for_change).
  void wake() const {
    if (barrier->signal()->wake()) learn_if_preempted();
  }
  // A member found others asleep, waiting for it: where the system took its
  // processor for a tenth of the time or more (beside another task that
  // computes, it gets half), every later wait is brief. A moment's switch to
  // a task of the system's own is not that.
  void learn_if_preempted() const {
    if (watch != nullptr && watch->preempted_since_asked(kLostShare)) barrier->signal()->slept();
  }
  // For a wait of its own within the computation.
  team_signal* signal() const { return barrier->signal(); }
};

// Threads kept for one computation, which runs its phases on them one after
// another: starting a thread costs more than a phase of a large
// elimination. The caller's thread is part 0 of every phase. A team has
// fewer threads than asked when the processors free as it starts are fewer
// (team_size_for) or the system starts no more; one (the caller's) at the
// least and kMostParts at the most. Its threads end when it does.
class team {
 public:
  explicit team(int wanted);
  ~team();
  team(const team&) = delete;
  team& operator=(const team&) = delete;

  // The members: the caller's thread and those the team started.
  int size() const { return size_; }

  // Runs work(member, context) once on each of min(parts, size()) members
  // and returns when all have finished.
  void run(int parts, void (*work)(const team_member&, void*), void* context);

 private:
  void serve(int part);

  std::thread threads_[kMostParts];
  processor_watch watches_[kMostParts];
  int size_ = 1;
  // The phase: each new one, and the team's end, moves the count on.
  team_signal signal_;
  std::atomic<unsigned> phase_{0};
  std::atomic<int> finished_{0};
  bool ending_ = false;
  void (*work_)(const team_member&, void*) = nullptr;
  void* context_ = nullptr;
  int parts_ = 1;
  team_barrier* barrier_ = nullptr;
};

// Runs work(member) once on each of `wanted` members: of the shared team
// (as many as it has), or of a team of its own when there is none.
template <class Work>
void run_team(team* shared, int wanted, Work& work) {
  const auto call = [](const team_member& member, void* context) { (*static_cast<Work*>(context))(member); };
  if (wanted <= 1) {
    team_barrier alone(1);
    work(team_member{0, 1, &alone});
  } else if (shared != nullptr) {
    shared->run(wanted, call, &work);
  } else {
    team own(wanted);
    own.run(wanted, call, &work);
  }
}

// What a member of hand_out keeps between its items, where it keeps nothing.
struct no_scratch {};

// Runs item(at, scratch) for every at in [first, last) on `wanted` members
// (as run_team), the items handed out one by one, so that a member the
// system holds back leaves its items to the others. Each member makes one
// Scratch for all of its items, on its own stack, where no other member
// writes the same cache line.
template <class Scratch = no_scratch, class Item>
void hand_out(team* shared, int wanted, int first, int last, const Item& item) {
  std::atomic<int> next{first};
  auto work = [&](const team_member&) {
    Scratch scratch{};
    for (int at = next.fetch_add(1, std::memory_order_relaxed); at < last;
         at = next.fetch_add(1, std::memory_order_relaxed))
      item(at, scratch);
  };
  run_team(shared, wanted, work);
}

// The first of `count` items (columns, rows) that part `part` of `parts`
// takes, in whole runs of `grain` (the last run may be short); the next
// part's start is its end.
inline int share_start(int count, int parts, int part, int grain) {
  const long long runs = (static_cast<long long>(count) + grain - 1) / grain;
  const long long start = runs * part / parts * grain;
  return static_cast<int>(start < count ? start : count);
}

// The doubles of a cache line.
constexpr int kLineDoubles = 8;

// The member's share of the columns [begin, end) of a row of doubles, in
// runs of whole cache lines from begin.
inline std::pair<std::size_t, std::size_t> columns_share(const team_member& member, std::size_t begin,
                                                         std::size_t end) {
  const auto count = static_cast<int>(end - begin);
  const auto start = [&](int part) {
    return begin + static_cast<std::size_t>(share_start(count, member.parts, part, kLineDoubles));
  };
  return {start(member.part), start(member.part + 1)};
}

}  // namespace zeva::detail
