#include "session/warning.h"

#include <cstdio>

namespace zeva {
namespace {

// Beyond this condition number an inverse may have lost more than six of
// its sixteen digits.
constexpr double kTrustedCondition = 1e10;

}  // namespace

void warn_if_inaccurate(double condition, const char* prefix) {
  if (!(condition > kTrustedCondition)) return;
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "%swarning: condition number %.2g, the inverse may be inaccurate\n", prefix,
                     condition);
}

}  // namespace zeva
