// The tests' heap, linked in place of the library's: the same blocks, with a
// seam that makes chosen requests fail and counters of what was asked and
// what is held. Process-wide, one for all threads (atomic, so safe to use
// from any thread); a test that sets the seam must not run allocations on
// other threads meanwhile.
#pragma once

namespace zeva::detail {

// heap_fail_at(k) makes the k-th allocation from now fail (k = 1 is the next
// one); with `from_then_on` every later one fails too. heap_fail_none()
// switches failures off again.
void heap_fail_at(long long k, bool from_then_on = false);
inline void heap_fail_next() { heap_fail_at(1); }
inline void heap_fail_all() { heap_fail_at(1, true); }
void heap_fail_none();

// From now on every request above `bytes` fails, as on a machine with little
// memory (0 lifts the limit). Fuzzing keeps matrices small so.
void heap_limit(long long bytes);

// Number of allocation requests made so far, failed ones included: a sweep
// knows it is done when a run made fewer requests than the one it failed.
long long heap_requests();

// Blocks handed out and not yet given back through heap_release: a test that
// releases what it got that way finds this back where it started.
long long heap_live();

}  // namespace zeva::detail
