#include "session/output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace zeva {

bool output_written() {
  errno = 0;
  const bool failed = std::fflush(stdout) != 0 || std::ferror(stdout) != 0;
  if (!failed) return true;
  const int reason = errno != 0 ? errno : EIO;
  (void)std::fprintf(stderr, "zeva: write error: %s\n", std::strerror(reason));
  return false;
}

}  // namespace zeva
