// The warning, on standard error, for an inverse that may be inaccurate.
#pragma once

namespace zeva {

// After an inverse whose condition number (as the inverse itself found it)
// exceeds 10^10: standard output is flushed first, then "<prefix>warning:
// condition number ..., the inverse may be inaccurate" goes to standard
// error.
void warn_if_inaccurate(double condition, const char* prefix);

}  // namespace zeva
