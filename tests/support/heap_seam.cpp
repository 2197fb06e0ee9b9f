/*
 * Counts heap requests and held blocks, and refuses chosen requests before they reach the system
 * allocator. heap_alloc numbers each request, asks seam_refuses about that number, then applies
 * the size limit; heap_release lowers the count of held blocks. The setters write the atomics that
 * those steps read.
 */
#include "support/heap_seam.h"

#include <atomic>
#include <cstdlib>

#include "platform/detail/heap.h"

namespace zeva::detail {
namespace {

std::atomic<long long> requests{0};
std::atomic<long long> live{0};
std::atomic<long long> fail_request{0};  // the request number that fails; 0 for none
std::atomic<bool> fail_later_too{false};
std::atomic<unsigned long long> limit{0};  // the largest request granted; 0 for any

bool seam_refuses(long long request) {
  const long long failing = fail_request.load();
  if (failing == 0) return false;
  return request == failing || (fail_later_too.load() && request > failing);
}

}  // namespace

void* heap_alloc(long long count, std::size_t size) {
  if (seam_refuses(++requests) || !heap_request_fits(count, size)) return nullptr;
  const unsigned long long largest = limit.load();
  if (largest != 0 && static_cast<unsigned long long>(count) * size > largest) return nullptr;
  void* block = system_calloc(count, size);
  if (block != nullptr) ++live;
  return block;
}

void heap_release(void* block) {
  if (block != nullptr) --live;
  std::free(block);
}

void heap_fail_at(long long k, bool from_then_on) {
  fail_later_too = from_then_on;
  // Turns a distance into an absolute request number: with 10 requests made, k = 1 stores 11, the
  // value the next ++requests yields. A k below 1 switches failures off.
  fail_request = k < 1 ? 0 : requests.load() + k;
}

void heap_fail_none() {
  fail_request = 0;
  fail_later_too = false;
}

void heap_limit(long long bytes) { limit = bytes < 0 ? 0 : static_cast<unsigned long long>(bytes); }

long long heap_requests() { return requests; }

long long heap_live() { return live; }

}  // namespace zeva::detail
