#include "session/warning.h"

#include <cstdio>

#include "platform/detail/tunables.h"

namespace zeva {

void warn_if_inaccurate(double condition, const char* prefix) {
  if (!(condition > detail::kTrustedCondition)) return;
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "%swarning: condition number %.2g, the inverse may be inaccurate\n", prefix,
                     condition);
}

}  // namespace zeva
