// The threads of one large computation. The elimination's row operations
// fix each element's arithmetic, so splitting the columns (or the rows)
// among threads leaves every result bit as one thread would make it; the
// threads live for one call and are joined before it returns.
#pragma once

#include <atomic>

namespace zeva::detail {

// The threads a team may have: the processors this process may run on.
int available_processors();

// The most parts a team has.
constexpr int kMostParts = 64;

// Where the parts of a team meet between the phases of a computation: each
// waits there until all have arrived, and what each wrote before is then
// seen by all. A part spins a little before it sleeps, since the phases of
// an elimination are short.
class team_barrier {
 public:
  explicit team_barrier(int count) : count_(count) {}
  void arrive_and_wait();

 private:
  const int count_;
  std::atomic<int> arrived_{0};
  std::atomic<unsigned> generation_{0};
};

// The team for an elimination on n rows, each part taking whole rows: one
// thread below 128 rows, where the work of a column does not outweigh the
// parts' meeting, then up to one part per 16 rows.
int rows_team(int n);

// What a member of a team is told: its part and how many parts there are.
struct team_member {
  int part;
  int parts;
  team_barrier* barrier;
  void sync() const { barrier->arrive_and_wait(); }
};

// Runs work(member, context) once on each of up to `wanted` threads, the
// caller's among them, and returns when all have finished. The team has
// fewer parts when the system starts no more threads, one at the least, and
// kMostParts at the most.
void run_team(int wanted, void (*work)(const team_member&, void*), void* context);

template <class Work>
void run_team(int wanted, Work& work) {
  run_team(
      wanted, [](const team_member& member, void* context) { (*static_cast<Work*>(context))(member); },
      &work);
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

}  // namespace zeva::detail
