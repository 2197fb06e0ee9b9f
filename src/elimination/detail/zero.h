// The zero test of the elimination.
#pragma once

namespace zeva::detail {

// Exact, no tolerance. Both zeros count as zero, and so does NaN, which no
// elimination can use as a pivot.
inline bool is_zero(double x) { return !(x < 0.0 || x > 0.0); }

}  // namespace zeva::detail
