/*
 * A request that does not fit gets null before the system is asked for memory.
 */
#include "platform/detail/heap.h"

#include <cstdlib>

namespace zeva::detail {

void* heap_alloc(long long count, std::size_t size) {
  if (!heap_request_fits(count, size)) return nullptr;
  return system_calloc(count, size);
}

void heap_release(void* block) { std::free(block); }

}  // namespace zeva::detail
