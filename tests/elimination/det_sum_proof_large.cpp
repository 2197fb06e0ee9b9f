// The determinant's proof at 10, 11 and 12 rows, where the sum is too slow for
// the quick tests: the fraction of matrices it decides per kind, and for a
// sample of decided ones of every kind (both verdicts where the kind has
// them) the verdict against the sum itself and |S - D| against the proof's
// bound, and that bound on undecided matrices at 10 rows where it is finite.
// Exits 1 on any wrong verdict or broken bound.
//
//   det_sum_proof_large [matrices per kind and size, default 200]

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <zeva/elimination/determinant.h>
#include "elimination/detail/det_sum_proof.h"
#include "elimination/detail/zero.h"
#include "support/det_sum_proof_check.h"
#include "support/matrix_kinds.h"

namespace {

// Decided matrices checked against the sum, per kind and verdict.
int checked_per_verdict(int n) { return n == 10 ? 12 : 2; }

}  // namespace

int main(int argc, char** argv) {
  const int count = argc > 1 ? static_cast<int>(std::strtol(argv[1], nullptr, 10)) : 200;
  int wrong = 0;
  int broken = 0;
  std::printf("| kind | n=10 | n=11 | n=12 |\n|---|---|---|---|\n");
  std::vector<int> checked(13, 0);
  std::vector<int> checked_zero(13, 0);
  int undecided_checked = 0;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind) {
    const auto k = static_cast<test::matrix_kind>(kind);
    std::string row = "| " + test::kind_name(k) + " |";
    for (int n = 10; n <= 12; ++n) {
      int zero = 0;
      int nonzero = 0;
      int zero_checked = 0;
      int nonzero_checked = 0;
      int bound_checked = 0;
      for (int index = 0; index < count; ++index) {
        const std::vector<double> a = test::kind_matrix(k, n, index);
        zeva::detail::sum_proof proof{};
        const zeva::detail::sum_verdict verdict = zeva::detail::prove_det_sum(a.data(), n, &proof);
        if (verdict == zeva::detail::sum_verdict::kUndecided) {
          // Undecided with a finite bound of |S - D|: the bound must hold too.
          if (n > 10 || !proof.no_overflow || !std::isfinite(proof.error) || bound_checked >= 4) continue;
          ++bound_checked;
          ++undecided_checked;
        } else {
          const bool is_zero = verdict == zeva::detail::sum_verdict::kZero;
          (is_zero ? zero : nonzero)++;
          int& done = is_zero ? zero_checked : nonzero_checked;
          if (done >= checked_per_verdict(n)) continue;
          ++done;
          ++checked[n];
          checked_zero[n] += is_zero;
        }
        const double s = zeva::matrix_det(a.data(), n, n);
        if (test::verdict_wrong(verdict, s)) {
          ++wrong;
          std::printf("wrong verdict: %s n=%d #%d S=%g\n", test::kind_name(k).c_str(), n, index, s);
        }
        for (const std::string& fault :
             test::bound_violations(a.data(), n, proof, s, nullptr, false, false)) {
          ++broken;
          std::printf("broken bound: %s n=%d #%d: %s\n", test::kind_name(k).c_str(), n, index, fault.c_str());
        }
      }
      char cell[64];
      (void)std::snprintf(cell, sizeof cell, " %.1f (%d/%d) |", 100.0 * (zero + nonzero) / count, zero,
                          nonzero);
      row += cell;
    }
    std::printf("%s\n", row.c_str());
  }
  for (int n = 10; n <= 12; ++n)
    std::printf("n=%d: %d decided matrices checked against the sum (%d ZERO, %d NONZERO)\n", n, checked[n],
                checked_zero[n], checked[n] - checked_zero[n]);
  std::printf("n=10: %d undecided matrices with a finite bound checked against it\n", undecided_checked);
  std::printf("wrong verdicts: %d, broken bounds: %d\n", wrong, broken);
  return wrong == 0 && broken == 0 ? 0 : 1;
}
