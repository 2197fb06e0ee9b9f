#include "session/warning.h"

#include <cstdio>

#include <zeva/elimination/inverse.h>
#include <zeva/messages.h>
#include "platform/detail/report.h"

namespace zeva {
namespace {

// Beyond this condition number an inverse may have lost more than six of
// its sixteen digits.
constexpr double kTrustedCondition = 1e10;

void discard(const char*, void*) {}

}  // namespace

InaccuracyWarning::InaccuracyWarning(const double* matr, int n, int m) {
  if (matr == nullptr || n != m || n < 1) return;
  // Its own messages (its memory) are neither the dialogue's nor a file's.
  void* context = nullptr;
  const message_handler before = detail::current_message_handler(&context);
  set_message_handler(discard, nullptr);
  condition_ = matrix_cond(matr, n, m);
  set_message_handler(before, context);
}

void InaccuracyWarning::say(const char* prefix) const {
  if (!(condition_ > kTrustedCondition)) return;
  (void)std::fflush(stdout);
  (void)std::fprintf(stderr, "%swarning: condition number %.2g, the inverse may be inaccurate\n", prefix,
                     condition_);
}

}  // namespace zeva
