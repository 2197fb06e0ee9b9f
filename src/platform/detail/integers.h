// The integer widths of the exact arithmetic, by their sizes.
#pragma once

#include <cstdint>

namespace zeva::detail {

using u32 = std::uint32_t;
using u64 = std::uint64_t;
using i64 = std::int64_t;
// 128 bits, which g++ and clang give as an extension.
__extension__ typedef unsigned __int128 u128;
__extension__ typedef __int128 i128;

}  // namespace zeva::detail
