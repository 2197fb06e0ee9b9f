#include "platform/detail/heap.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "platform/detail/tunables.h"

namespace zeva::detail {
namespace {

// Asks the system to back the block's whole huge pages with huge pages, as
// it does only where asked: a large block is then touched for the first
// time a five-hundredth as many times, and each first touch of a small
// page costs more than the work on it. The block is still being handed
// out, untouched. Where the system declines, nothing changes.
void advise_huge_pages([[maybe_unused]] void* block, [[maybe_unused]] std::size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  const auto start = reinterpret_cast<std::uintptr_t>(block);
  const std::uintptr_t first = (start + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
  const std::uintptr_t last = (start + bytes) / kHugePageBytes * kHugePageBytes;
  if (first < last) (void)madvise(static_cast<char*>(block) + (first - start), last - first, MADV_HUGEPAGE);
#endif
}

}  // namespace

void* system_calloc(long long count, std::size_t size) {
  const std::size_t bytes = static_cast<std::size_t>(count) * size;
  void* block = std::calloc(static_cast<std::size_t>(count), size);
  if (block != nullptr && bytes >= kHugeBlockBytes) advise_huge_pages(block, bytes);
  return block;
}

}  // namespace zeva::detail
