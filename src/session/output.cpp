/*
 * Flushes standard output and reports a failed write, new or earlier, on standard error.
 */
#include "session/output.h"
#include "platform/detail/quote.h"

#include <cerrno>
#include <cstdio>

namespace zeva {

bool output_written() {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return true;
  // ferror can remember an earlier failure while this flush succeeds, leaving errno 0; EIO then
  // stands in.
  const int reason = errno != 0 ? errno : EIO;
  (void)std::fprintf(stderr, "zeva: write error: %s\n", error_text(reason).c_str());
  return false;
}

}  // namespace zeva
