// The warning, on standard error, for an inverse that may be inaccurate.
#pragma once

namespace zeva {

// For the inverse of a matrix whose condition number exceeds 10^10: computed before the inverse (which a 1x1
// matrix takes in place), said after it has been shown.
class InaccuracyWarning {
 public:
  InaccuracyWarning(const double* matr, int n, int m);
  // After the inverse: standard output is flushed first.
  void say(const char* prefix) const;

 private:
  double condition_ = 0;
};

}  // namespace zeva
