// The heap every block of the library comes from, and the owners of its
// working blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <utility>

namespace zeva::detail {

// A zero-filled block of count * size bytes, released with heap_release (or
// std::free). Null for a request of zero bytes, for a negative count, for a
// size that cannot be expressed, and when memory is short. The tests link a
// heap of their own in place of the library's (tests/support/heap_seam.h),
// which makes chosen requests fail and counts them.
void* heap_alloc(long long count, std::size_t size);

void heap_release(void* block);

// calloc's block for a request that fits, which both heaps hand out: a
// large one with huge pages asked for (system_heap.cpp).
void* system_calloc(long long count, std::size_t size);

// Whether a request can be made at all: calloc would hand out a block for
// zero bytes, which the library counts as no memory.
inline bool heap_request_fits(long long count, std::size_t size) {
  return count > 0 && size != 0 && static_cast<unsigned long long>(count) <= SIZE_MAX / size;
}

// count zero-filled T of the heap, released when it ends; false when the
// memory cannot be had. T is a type whose zero bytes are a value of it, as
// the library's numbers and GMP's integers before their initialisation
// are: the block holds no objects to construct or destroy.
template <class T>
class heap_array {
  static_assert(std::is_trivially_copyable_v<T> && std::is_trivially_destructible_v<T>);

 public:
  heap_array() = default;
  explicit heap_array(long long count) : data_(static_cast<T*>(heap_alloc(count, sizeof(T)))) {}
  ~heap_array() { heap_release(data_); }
  heap_array(heap_array&& other) noexcept : data_(std::exchange(other.data_, nullptr)) {}
  heap_array& operator=(heap_array&& other) noexcept {
    std::swap(data_, other.data_);
    return *this;
  }
  heap_array(const heap_array&) = delete;
  heap_array& operator=(const heap_array&) = delete;

  explicit operator bool() const { return data_ != nullptr; }
  T* get() const { return data_; }
  T& operator[](std::size_t k) const { return data_[k]; }
  // The block, which the caller now releases.
  T* release() { return std::exchange(data_, nullptr); }

 private:
  T* data_ = nullptr;
};

// One array of a block that several share: *array is set to its count T's.
template <class T>
struct heap_part {
  T** array;
  std::size_t count;
};

// One block of the heap into *block for several arrays, laid out in the
// order given, each aligned for its type, and each part's pointer set into
// it; false, the pointers untouched, when the memory cannot be had. Where
// the pointers are members read in hot loops, carve into locals and copy
// them: a member whose address is handed here is no longer kept in a
// register there (the sum proof and the stepped form's sort were a twentieth
// and a fifth slower).
template <class... T>
bool carve_block(heap_array<unsigned char>* block, heap_part<T>... parts) {
  const auto aligned = [](std::size_t at, std::size_t alignment) {
    return (at + alignment - 1) / alignment * alignment;
  };
  std::size_t bytes = 0;
  ((bytes = aligned(bytes, alignof(T)) + parts.count * sizeof(T)), ...);
  *block = heap_array<unsigned char>(static_cast<long long>(bytes));
  if (!*block) return false;
  // The block, from calloc, is aligned for every type; its bytes, all
  // zero, are the arrays' values.
  std::size_t at = 0;
  ((at = aligned(at, alignof(T)), *parts.array = reinterpret_cast<T*>(block->get() + at),
    at += parts.count * sizeof(T)),
   ...);
  return true;
}

}  // namespace zeva::detail
