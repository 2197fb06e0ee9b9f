// The heap every block of the library comes from.
#pragma once

#include <cstddef>

namespace zeva::detail {

// A zero-filled block of count * size bytes, released with heap_release (or
// std::free). Null for a request of zero bytes, for a negative count, for a
// size that cannot be expressed, when memory is short, and when the test seam
// below says so.
void* heap_alloc(long long count, std::size_t size);

void heap_release(void* block);

// The seam and the counters below are process-wide, one for all threads
// (atomic, so safe to use from any thread); a test that sets the seam must
// not run allocations on other threads meanwhile.
//
// Test seam. heap_fail_at(k) makes the k-th allocation from now fail (k = 1 is
// the next one); with `from_then_on` every later one fails too.
// heap_fail_none() switches failures off again.
void heap_fail_at(long long k, bool from_then_on = false);
inline void heap_fail_next() { heap_fail_at(1); }
inline void heap_fail_all() { heap_fail_at(1, true); }
void heap_fail_none();

// Test seam: from now on every request above `bytes` fails, as on a machine
// with little memory (0 lifts the limit). Fuzzing keeps matrices small so.
void heap_limit(long long bytes);

// Number of allocation requests made so far, failed ones included: a sweep
// knows it is done when a run made fewer requests than the one it failed.
long long heap_requests();

// Blocks handed out and not yet given back through heap_release: a test that
// releases what it got that way finds this back where it started.
long long heap_live();

}  // namespace zeva::detail
