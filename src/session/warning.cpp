#include "session/warning.h"

#include <cstdio>

#include "platform/detail/tunables.h"

namespace zeva {

void warn_if_inaccurate(double condition, const char* prefix, inverse_kind kind) {
  if (!(condition > detail::kTrustedCondition)) return;
  (void)std::fflush(stdout);
  (void)std::fprintf(
      stderr,
      kind == inverse_kind::kExact
          ? "%swarning: condition number %.2g: exact for the doubles read, but their rounding "
            "may change it completely\n"
          : "%swarning: condition number %.2g, the inverse may be inaccurate (zeva --exact gives "
            "every digit)\n",
      prefix, condition);
}

}  // namespace zeva
