// The library's checks of what its own code holds true (a count within the
// determinant's limit, say): on in the test builds (ZEVA_ASSERTIONS, where
// the standard library checks its own with _GLIBCXX_ASSERTIONS), compiled
// away in every other. A failed check is the library's own fault, never the
// input's: it ends the process with its text on standard error.
#pragma once

#ifdef ZEVA_ASSERTIONS
#include <cstdio>
#include <cstdlib>

namespace zeva::detail {

[[noreturn]] inline void assertion_failed(const char* condition, const char* file, int line) {
  (void)std::fprintf(stderr, "%s:%d: zeva's own check failed: %s\n", file, line, condition);
  std::abort();
}

}  // namespace zeva::detail

#define ZEVA_ASSERT(condition) \
  ((condition) ? static_cast<void>(0) : ::zeva::detail::assertion_failed(#condition, __FILE__, __LINE__))
#else
#define ZEVA_ASSERT(condition) static_cast<void>(0)
#endif
