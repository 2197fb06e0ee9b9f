/*
 * Checks an operation's matrix arguments and reports the first test that fails through
 * fail_formatted, whose first argument, false, becomes the result the caller gets.
 */
#include "matrix/detail/arguments.h"

#include "platform/detail/report.h"

namespace zeva {

bool detail::is_square(const char* operation, const void* matr, int n, int m) {
  if (matr == nullptr) return detail::fail_formatted(false, "\nError in %s: pointer matr=0", operation);
  if (n < 1 || m < 1) return detail::fail_formatted(false, "\nError in %s: incorrect bound", operation);
  if (n != m) return detail::fail_formatted(false, "\nError in %s: matrix is't quadratic", operation);
  return true;
}

}  // namespace zeva
