// The heap every block of the library comes from.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zeva::detail {

// A zero-filled block of count * size bytes, released with heap_release (or
// std::free). Null for a request of zero bytes, for a negative count, for a
// size that cannot be expressed, and when memory is short. The tests link a
// heap of their own in place of the library's (tests/support/heap_seam.h),
// which makes chosen requests fail and counts them.
void* heap_alloc(long long count, std::size_t size);

void heap_release(void* block);

// Whether a request can be made at all: calloc would hand out a block for
// zero bytes, which the library counts as no memory.
inline bool heap_request_fits(long long count, std::size_t size) {
  return count > 0 && size != 0 && static_cast<unsigned long long>(count) <= SIZE_MAX / size;
}

}  // namespace zeva::detail
