#include "elimination/gate.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "elimination/determinant.h"
#include "elimination/inverse.h"
#include "platform/heap.h"
#include "support/capture.h"
#include "support/gate_check.h"
#include "support/matrix_kinds.h"

namespace {

using test::matrix_kind;
using zeva::gate_proof;
using zeva::gate_verdict;

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

int rows_of(const std::vector<double>& a) { return static_cast<int>(std::lround(std::sqrt(a.size()))); }

std::vector<double> scaled(std::vector<double> a, int exponent) {
  for (double& x : a) x = std::ldexp(x, exponent);
  return a;
}

struct Directed {
  std::string name;
  std::vector<double> matrix;
  gate_verdict verdict;
};

class GateDirected : public testing::TestWithParam<Directed> {};

TEST_P(GateDirected, GivesTheVerdictOfTheSum) {
  const Directed& c = GetParam();
  const int n = rows_of(c.matrix);
  gate_proof proof{};
  EXPECT_EQ(zeva::decide_det_gate(c.matrix.data(), n, &proof), c.verdict);
  const double s = zeva::matrix_det(c.matrix.data(), n, n);
  EXPECT_FALSE(test::verdict_wrong(c.verdict, s)) << s;
  for (const std::string& fault : test::bound_violations(c.matrix.data(), n, proof, s, nullptr, true, true))
    ADD_FAILURE() << fault;
}

const std::vector<double> kB = {3, 5, 7, 1, 1, 2, 4, 6, 10};  // determinant -2
const double kS = std::ldexp(1.0, -560);

INSTANTIATE_TEST_SUITE_P(
    Cases, GateDirected,
    testing::Values(
        Directed{"singular_3x3", {1, 2, 3, 4, 5, 6, 7, 8, 9}, gate_verdict::ZERO},
        Directed{"equal_rows", {1, 1, 1, 1}, gate_verdict::ZERO},
        Directed{"nan_and_zero_row", {1, kNaN, 0, 0}, gate_verdict::ZERO},
        Directed{"nan_inside", {1, 2, 3, 4, kNaN, 6, 7, 8, 10}, gate_verdict::ZERO},
        Directed{"infinity_meets_zero", {kInf, 1, 2, 0}, gate_verdict::ZERO},
        Directed{"zero_column", {1, 0, 0, -0.0, 5, 0, 7, 8, -0.0}, gate_verdict::ZERO},
        Directed{"two_by_two", {1, 2, 3, 4}, gate_verdict::NONZERO},
        Directed{"exchange", {0, 1, 1, 0}, gate_verdict::NONZERO},
        Directed{"three_by_three", {2, 1, 1, 1, 3, 2, 1, 0, 0}, gate_verdict::NONZERO},
        Directed{"infinite_sum", {kInf, 0, 2, 1}, gate_verdict::UNDECIDED},
        Directed{"two_infinities", {kInf, 1, 1, kInf}, gate_verdict::UNDECIDED},
        // Exact although its terms are subnormal; one step lower the sum is 0
        // while the determinant is not; far up every product overflows.
        Directed{"exact_subnormal_terms", scaled(kB, -358), gate_verdict::NONZERO},
        Directed{"terms_lost_below", scaled(kB, -359), gate_verdict::UNDECIDED},
        Directed{"products_overflow", scaled(kB, 340), gate_verdict::UNDECIDED},
        Directed{"every_product_underflows", {1e-200, 2e-200, 3e-200, -5e-200}, gate_verdict::ZERO},
        Directed{"prefixes_underflow",
                 {1e-170, 2e-170, 3e-170, 4e-170, 5e-170, -6e-170, 7e300, 8e300, 1e301},
                 gate_verdict::ZERO},
        // Subnormal prefixes: the sum is far from the determinant, yet within
        // the bound.
        Directed{"subnormal_prefixes",
                 {1e-160, 2e-160, 3e-160, 4e-160, 5e-160, -6e-160, 7e300, 8e300, 1e301},
                 gate_verdict::NONZERO},
        // The sum is 0 while the determinant is about 7.5e-37: only the
        // underflow term of the products' error keeps the gate from NONZERO.
        Directed{
            "underflow_term", {0, 1, kS, kS, 2, -1, -kS, std::ldexp(1.0, 1000), 1}, gate_verdict::UNDECIDED},
        Directed{"decimal_singular", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, gate_verdict::UNDECIDED},
        Directed{"rows_dependent_4x4", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3}, gate_verdict::ZERO},
        Directed{"tridiagonal_4x4", {2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2}, gate_verdict::NONZERO}),
    [](const testing::TestParamInfo<Directed>& info) { return info.param.name; });

// The exponent checks of the exact side at their edges: B * 2^-358 sits
// where the smallest prefix is exactly representable, and so does a matrix
// whose largest prefix reaches the top of the range exactly.
TEST(GateExactSide, ClaimsExactnessUpToTheEdgesOfTheRange) {
  gate_proof proof{};
  const std::vector<double> low = scaled(kB, -358);
  zeva::decide_det_gate(low.data(), 3, &proof);
  EXPECT_TRUE(proof.exact);
  const std::vector<double> lower = scaled(kB, -359);
  zeva::decide_det_gate(lower.data(), 3, &proof);
  EXPECT_FALSE(proof.exact);

  // diag(3, 5, 7) * 2^e: the exponents of the rows add up to 3e, which may
  // reach 970 (e = 323) but not 972.
  for (int e : {323, 324}) {
    const std::vector<double> top = {std::ldexp(3, e), 0, 0, 0, std::ldexp(5, e), 0, 0, 0, std::ldexp(7, e)};
    zeva::decide_det_gate(top.data(), 3, &proof);
    const double s = zeva::matrix_det(top.data(), 3, 3);
    EXPECT_EQ(proof.exact, e == 323) << e;
    EXPECT_TRUE(std::isfinite(s));
  }
}

// Phi_M at 2^53 is exact, just above it is not: for [[p, q], [r, s]] with
// ps > 0 > qr the last partial sum is |ps| + |qr| = Phi_M.
TEST(GateExactSide, NeedsThePartialSumBoundWithinTwoTo53) {
  const double p = std::ldexp(1.0, 53) - 1;
  for (double q : {1.0, 3.0}) {
    const std::vector<double> a = {p, q, -1, 1};
    gate_proof proof{};
    const gate_verdict verdict = zeva::decide_det_gate(a.data(), 2, &proof);
    EXPECT_EQ(proof.phi_m, static_cast<zeva::int128>(p) + static_cast<zeva::int128>(q));
    EXPECT_EQ(proof.exact, q == 1.0) << q;
    EXPECT_FALSE(test::verdict_wrong(verdict, zeva::matrix_det(a.data(), 2, 2)));
  }
}

int matrices_per(int n) { return n <= 6 ? 150 : (n == 7 ? 40 : 15); }

// A kind, and whether the gate must reach each verdict on it: the kinds
// whose sums are rounding noise reach few or none.
struct Kind {
  matrix_kind kind;
  bool zero;
  bool nonzero;
};

class GateDifferential : public testing::TestWithParam<Kind> {};

// n = 2..8: the verdict never contradicts the sum, and every bound of the
// proof holds against the exact values.
TEST_P(GateDifferential, AgreesWithTheSum) {
  const matrix_kind k = GetParam().kind;
  int zero = 0;
  int nonzero = 0;
  for (int n = 2; n <= 8; ++n)
    for (int index = 0; index < matrices_per(n); ++index) {
      const std::vector<double> a = test::kind_matrix(k, n, index);
      gate_proof proof{};
      const gate_verdict verdict = zeva::decide_det_gate(a.data(), n, &proof);
      const test::SumTrace trace = test::computed_sum(a.data(), n);
      const double s = zeva::matrix_det(a.data(), n, n);
      const std::string where = "n=" + std::to_string(n) + " #" + std::to_string(index);
      ASSERT_TRUE(std::bit_cast<std::uint64_t>(s) == std::bit_cast<std::uint64_t>(trace.sum) ||
                  (std::isnan(s) && std::isnan(trace.sum)))
          << where;
      EXPECT_FALSE(test::verdict_wrong(verdict, s)) << where << " S=" << s;
      for (const std::string& fault : test::bound_violations(a.data(), n, proof, s, &trace, n <= 6, n <= 5))
        ADD_FAILURE() << where << ": " << fault;
      zero += verdict == gate_verdict::ZERO;
      nonzero += verdict == gate_verdict::NONZERO;
    }
  EXPECT_EQ(zero > 0, GetParam().zero) << zero;
  EXPECT_EQ(nonzero > 0, GetParam().nonzero) << nonzero;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, GateDifferential,
    testing::Values(
        Kind{matrix_kind::int_small, true, true}, Kind{matrix_kind::int_digits, true, true},
        Kind{matrix_kind::int_large, false, true}, Kind{matrix_kind::int_singular, true, false},
        Kind{matrix_kind::int_large_singular, true, false}, Kind{matrix_kind::int_edge, false, true},
        Kind{matrix_kind::int_edge_singular, true, false}, Kind{matrix_kind::dyadic, false, true},
        Kind{matrix_kind::dyadic_singular, true, false}, Kind{matrix_kind::decimal, false, true},
        Kind{matrix_kind::decimal_singular, true, false}, Kind{matrix_kind::double_uniform, false, true},
        Kind{matrix_kind::double_dup_rows, false, false}, Kind{matrix_kind::double_singular, false, true},
        Kind{matrix_kind::wide, false, true}, Kind{matrix_kind::wide_scaled, true, true},
        Kind{matrix_kind::near_singular, true, true}, Kind{matrix_kind::ill_conditioned, false, true},
        Kind{matrix_kind::int_pow2_scaled, true, true}, Kind{matrix_kind::underflow_mid, true, true},
        Kind{matrix_kind::tiny, true, true}, Kind{matrix_kind::huge, false, true},
        Kind{matrix_kind::sparse, true, true}, Kind{matrix_kind::special, true, false}),
    [](const testing::TestParamInfo<Kind>& info) { return test::kind_name(info.param.kind); });

// Every 2 x 2 matrix over fourteen awkward values.
TEST(GateAwkward, AgreesOnEveryTwoByTwo) {
  const double values[] = {0,
                           -0.0,
                           1,
                           -3,
                           0.1,
                           std::ldexp(1.0, 26) + 1,
                           -std::ldexp(1.0, 27) - 3,
                           5e-324,
                           0x1p-1022,
                           0x1p-537,
                           3 * 0x1p511,
                           std::numeric_limits<double>::max(),
                           kInf,
                           kNaN};
  int decided = 0;
  int total = 0;
  for (double a : values)
    for (double b : values)
      for (double c : values)
        for (double d : values) {
          const double m[] = {a, b, c, d};
          gate_proof proof{};
          const gate_verdict verdict = zeva::decide_det_gate(m, 2, &proof);
          const double s = zeva::matrix_det(m, 2, 2);
          ++total;
          decided += verdict != gate_verdict::UNDECIDED;
          ASSERT_FALSE(test::verdict_wrong(verdict, s)) << a << " " << b << " " << c << " " << d;
          const std::vector<std::string> faults = test::bound_violations(m, 2, proof, s, nullptr, true, true);
          ASSERT_TRUE(faults.empty()) << a << " " << b << " " << c << " " << d << ": " << faults.front();
        }
  EXPECT_GT(decided, total * 6 / 10) << decided << " of " << total;
}

// Where the sum is rounding noise, singular matrices give S != 0 and regular
// ones S = 0 as well as the reverse; the gate must leave both undecided.
TEST(GateNoise, LeavesRoundingNoiseUndecided) {
  int noise_nonzero = 0;  // S != 0 although D = 0
  int noise_zero = 0;     // S = 0 although D != 0
  for (matrix_kind k : {matrix_kind::double_dup_rows, matrix_kind::double_singular,
                        matrix_kind::int_large_singular, matrix_kind::decimal_singular})
    for (int n = 3; n <= 6; ++n)
      for (int index = 0; index < 100; ++index) {
        const std::vector<double> a = test::kind_matrix(k, n, index);
        const double s = zeva::matrix_det(a.data(), n, n);
        const test::Exact d = test::exact_det(a.data(), n);
        const bool s_zero = s == 0;
        if (s_zero == (d.sign() == 0)) continue;
        (s_zero ? noise_zero : noise_nonzero)++;
        EXPECT_EQ(zeva::decide_det_gate(a.data(), n), gate_verdict::UNDECIDED)
            << test::kind_name(k) << n << index;
      }
  EXPECT_GT(noise_zero, 0);
  EXPECT_GT(noise_nonzero, 0);
}

// The inverse takes its permutation array before deciding, so that its lack
// still refuses the matrix, and takes the same blocks as without the proof.
TEST(GateInInverse, KeepsThePermutationArrayAndItsFailure) {
  std::vector<double> a(81, 0);
  for (int i = 0; i < 9; ++i) {
    a[i * 9 + i] = 2;
    if (i + 1 < 9) a[i * 9 + i + 1] = 1;
  }
  zeva::heap_fail_next();
  double* inverse = nullptr;
  const std::string refused = test::capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), 9, 9); });
  EXPECT_EQ(inverse, nullptr);
  EXPECT_EQ(refused, "\nError in matrix_zeva: detMatr=0 (matrix is vyrogdennaya)");
  zeva::heap_fail_none();

  const long before = zeva::heap_requests();
  inverse = zeva::matrix_zeva(a.data(), 9, 9);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse[0], 0.5);
  zeva::heap_release(inverse);
  // The permutation array, the augmented matrix, the stepped form's working
  // block and the inverse.
  EXPECT_EQ(zeva::heap_requests() - before, 4);
}

}  // namespace
