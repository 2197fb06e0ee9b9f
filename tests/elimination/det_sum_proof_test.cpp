#include "elimination/detail/det_sum_proof.h"
#include "verdict/detail/exact_verdict.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include "platform/detail/heap.h"
#include "support/capture.h"
#include "support/det_sum_proof_check.h"
#include "support/dialogue.h"
#include "support/exact.h"
#include "support/heap_seam.h"
#include "support/matrix_kinds.h"
#include "verdict/detail/exact_verdict.h"

namespace {

using test::matrix_kind;
using zeva::detail::sum_proof;
using zeva::detail::sum_verdict;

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
  sum_verdict verdict;
};

class SumProofDirected : public testing::TestWithParam<Directed> {};

TEST_P(SumProofDirected, GivesTheVerdictOfTheSum) {
  const Directed& c = GetParam();
  const int n = rows_of(c.matrix);
  sum_proof proof{};
  EXPECT_EQ(zeva::detail::prove_det_sum(c.matrix.data(), n, &proof), c.verdict);
  const double s = zeva::matrix_det(c.matrix.data(), n, n);
  EXPECT_FALSE(test::verdict_wrong(c.verdict, s)) << s;
  for (const std::string& fault : test::bound_violations(c.matrix.data(), n, proof, s, nullptr, true, true))
    ADD_FAILURE() << fault;
}

const std::vector<double> kB = {3, 5, 7, 1, 1, 2, 4, 6, 10};  // determinant -2
const double kS = std::ldexp(1.0, -560);

INSTANTIATE_TEST_SUITE_P(
    Cases, SumProofDirected,
    testing::Values(
        Directed{"singular_3x3", {1, 2, 3, 4, 5, 6, 7, 8, 9}, sum_verdict::kZero},
        Directed{"equal_rows", {1, 1, 1, 1}, sum_verdict::kZero},
        Directed{"nan_and_zero_row", {1, kNaN, 0, 0}, sum_verdict::kZero},
        Directed{"nan_inside", {1, 2, 3, 4, kNaN, 6, 7, 8, 10}, sum_verdict::kZero},
        Directed{"infinity_meets_zero", {kInf, 1, 2, 0}, sum_verdict::kZero},
        Directed{"zero_column", {1, 0, 0, -0.0, 5, 0, 7, 8, -0.0}, sum_verdict::kZero},
        Directed{"two_by_two", {1, 2, 3, 4}, sum_verdict::kNonzero},
        Directed{"exchange", {0, 1, 1, 0}, sum_verdict::kNonzero},
        Directed{"three_by_three", {2, 1, 1, 1, 3, 2, 1, 0, 0}, sum_verdict::kNonzero},
        Directed{"infinite_sum", {kInf, 0, 2, 1}, sum_verdict::kUndecided},
        Directed{"two_infinities", {kInf, 1, 1, kInf}, sum_verdict::kUndecided},
        // Exact although its terms are subnormal; one step lower the sum is 0
        // while the determinant is not; far up every product overflows.
        Directed{"exact_subnormal_terms", scaled(kB, -358), sum_verdict::kNonzero},
        Directed{"terms_lost_below", scaled(kB, -359), sum_verdict::kUndecided},
        Directed{"products_overflow", scaled(kB, 340), sum_verdict::kUndecided},
        Directed{"every_product_underflows", {1e-200, 2e-200, 3e-200, -5e-200}, sum_verdict::kZero},
        Directed{"prefixes_underflow",
                 {1e-170, 2e-170, 3e-170, 4e-170, 5e-170, -6e-170, 7e300, 8e300, 1e301},
                 sum_verdict::kZero},
        // Subnormal prefixes: the sum is far from the determinant, yet within
        // the bound.
        Directed{"subnormal_prefixes",
                 {1e-160, 2e-160, 3e-160, 4e-160, 5e-160, -6e-160, 7e300, 8e300, 1e301},
                 sum_verdict::kNonzero},
        // The sum is 0 while the determinant is about 7.5e-37: only the
        // underflow term of the products' error keeps the proof from kNonzero.
        Directed{
            "underflow_term", {0, 1, kS, kS, 2, -1, -kS, std::ldexp(1.0, 1000), 1}, sum_verdict::kUndecided},
        Directed{"decimal_singular", {0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9}, sum_verdict::kUndecided},
        Directed{"rows_dependent_4x4", {1, 2, 3, 4, 5, 6, 7, 8, 1, 2, 3, 4, 9, 1, 2, 3}, sum_verdict::kZero},
        // A prefix beyond the range, brought back by the last factor: the
        // sum is inf although the determinant is about 2^600.
        Directed{"prefix_overflows",
                 {std::ldexp(1.0, 600), 1, 0, 1, std::ldexp(1.0, 600), 0, 0, 0, std::ldexp(1.0, -600)},
                 sum_verdict::kUndecided},
        Directed{"largest_product_at_the_top",
                 {std::numeric_limits<double>::max(), 0, 0, 1},
                 sum_verdict::kUndecided},
        Directed{"tridiagonal_4x4", {2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2, 1, 0, 0, 1, 2}, sum_verdict::kNonzero}),
    [](const testing::TestParamInfo<Directed>& info) { return info.param.name; });

// The exponent checks of the exact side at their edges: B * 2^-358 sits
// where the smallest prefix is exactly representable, and so does a matrix
// whose largest prefix reaches the top of the range exactly.
TEST(SumProofExactSide, ClaimsExactnessUpToTheEdgesOfTheRange) {
  sum_proof proof{};
  const std::vector<double> low = scaled(kB, -358);
  zeva::detail::prove_det_sum(low.data(), 3, &proof);
  EXPECT_TRUE(proof.exact);
  const std::vector<double> lower = scaled(kB, -359);
  zeva::detail::prove_det_sum(lower.data(), 3, &proof);
  EXPECT_FALSE(proof.exact);

  // diag(3, 5, 7) * 2^e: the exponents of the rows add up to 3e, which may
  // reach 970 (e = 323) but not 972.
  for (int e : {323, 324}) {
    const std::vector<double> top = {std::ldexp(3, e), 0, 0, 0, std::ldexp(5, e), 0, 0, 0, std::ldexp(7, e)};
    zeva::detail::prove_det_sum(top.data(), 3, &proof);
    const double s = zeva::matrix_det(top.data(), 3, 3);
    EXPECT_EQ(proof.exact, e == 323) << e;
    EXPECT_TRUE(std::isfinite(s));
  }
}

// Phi_M at 2^53 is exact, just above it is not: for [[p, q], [r, s]] with
// ps > 0 > qr the last partial sum is |ps| + |qr| = Phi_M.
TEST(SumProofExactSide, NeedsThePartialSumBoundWithinTwoTo53) {
  const double p = std::ldexp(1.0, 53) - 1;
  for (double q : {1.0, 3.0}) {
    const std::vector<double> a = {p, q, -1, 1};
    sum_proof proof{};
    const sum_verdict verdict = zeva::detail::prove_det_sum(a.data(), 2, &proof);
    EXPECT_EQ(proof.phi_m, static_cast<zeva::detail::i128>(p) + static_cast<zeva::detail::i128>(q));
    EXPECT_EQ(proof.exact, q == 1.0) << q;
    EXPECT_FALSE(test::verdict_wrong(verdict, zeva::matrix_det(a.data(), 2, 2)));
  }
}

int matrices_per(int n) { return n <= 6 ? 150 : (n == 7 ? 40 : 15); }

// Matrices found by search to sit close to a bound of the proof, so that a
// weaker bound gives a wrong verdict or a broken invariant on them.
struct NearBound {
  enum Bound { kPhi, kSum } bound;
  std::string name;
  std::vector<double> matrix;
};

class SumProofNearBound : public testing::TestWithParam<NearBound> {};

TEST_P(SumProofNearBound, HoldsWhereAWeakerBoundFails) {
  const NearBound& c = GetParam();
  const int n = rows_of(c.matrix);
  sum_proof proof{};
  const sum_verdict verdict = zeva::detail::prove_det_sum(c.matrix.data(), n, &proof);
  const test::SumTrace trace = test::computed_sum(c.matrix.data(), n);
  EXPECT_FALSE(test::verdict_wrong(verdict, trace.sum));
  for (const std::string& fault :
       test::bound_violations(c.matrix.data(), n, proof, trace.sum, &trace, n <= 6, n <= 5))
    ADD_FAILURE() << fault;
  const test::Exact d = test::exact_det(c.matrix.data(), n);
  const test::Exact off = (test::Exact::of(trace.sum) - d).magnitude();
  if (c.bound == NearBound::kPhi) {
    // Integers whose determinant and every term are within 2^53, while a
    // partial sum is not, and rounds: only the partial-sum bound refuses
    // exactness.
    const zeva::detail::i128 limit = static_cast<zeva::detail::i128>(1) << 53;
    ASSERT_TRUE(proof.integral);
    EXPECT_LE(proof.det_m < 0 ? -proof.det_m : proof.det_m, limit);
    EXPECT_GT(proof.phi_m, limit);
    EXPECT_NE(off.sign(), 0);
    EXPECT_FALSE(proof.exact);
  } else {
    // The sum's rounding exceeds what gamma_12 in place of gamma_(n! - 1)
    // would allow.
    ASSERT_TRUE(proof.rounded && proof.no_overflow);
    const double weaker = proof.product_error + 0x1.800000000000ap-50 * proof.partial_bound;
    EXPECT_LT(test::Exact::of(weaker) * test::Exact::of(1, proof.tau), off);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SumProofNearBound,
    testing::Values(
        NearBound{NearBound::kPhi,
                  "phi_3x3_a",
                  {0x1.2c4c4p+18, 0x1.e3268p+17, 0x1.d3f8p+17, 0x1.4307p+18, 0x1.bc91p+16, 0x1.5ad34p+18,
                   -0x1.18f8p+16, -0x1.0dbfp+18, 0x1.0b72p+18}},
        NearBound{NearBound::kPhi,
                  "phi_3x3_singular",
                  {-0x1.0cb64p+18, -0x1.a56dp+17, -0x1.650acp+18, 0x1.cac3p+16, -0x1.d6a4p+16, 0x1.61edp+16,
                   -0x1.340bp+17, -0x1.485f8p+18, -0x1.0c8f8p+18}},
        NearBound{NearBound::kPhi,
                  "phi_4x4",
                  {-0x1.5eap+12, -0x1.f0ap+12, -0x1.ec8p+11, -0x1.9ccp+11, 0x1.e42p+11, 0x1.07dp+12,
                   -0x1.d0ep+13, 0x1.0f8p+13, 0x1.03cp+12, 0x1.27c4p+14, 0x1.d2ap+13, 0x1.dd98p+13,
                   -0x1.c49p+13, -0x1.11fp+13, 0x1.5c3p+13, 0x1.0aap+13}},
        NearBound{NearBound::kSum,
                  "sum_7x7_a",
                  {0x1.ap+5,   0x1.e8p+8,   0x1.48p+17,  -0x1.68p+25, 0x1.a4p+30,  -0x1.6p+33,  -0x1.8p+37,
                   0x1.5cp+8,  0x1.e8p+11,  0x1.58p+22,  0x1.2p+23,   -0x1.dp+28,  -0x1.8p+29,  0x1.9p+43,
                   0x1.9p+6,   -0x1.54p+16, -0x1.c8p+21, 0x1.bp+28,   -0x1.3p+31,  0x1.8p+31,   -0x1.64p+42,
                   0x1.9cp+10, -0x1.98p+12, -0x1p+8,     0x1.88p+25,  -0x1.ap+32,  -0x1.bcp+36, 0x1.e8p+45,
                   -0x1.acp+2, -0x1.3cp+13, -0x1.cp+18,  -0x1.5p+25,  0x1.08p+28,  -0x1.98p+33, 0x1.4p+45,
                   0x1.1p+6,   -0x1.0cp+14, -0x1.68p+15, -0x1.d4p+26, -0x1.fcp+28, -0x1.6p+34,  -0x1.4p+37,
                   -0x1.dp+4,  0x1.5p+13,   0x1.c8p+14,  -0x1.4p+26,  -0x1.88p+34, -0x1.c8p+39, 0x1.64p+40}},
        NearBound{NearBound::kSum,
                  "sum_7x7_b",
                  {-0x1.08p+4, -0x1.98p+8,  -0x1.b8p+14, 0x1.74p+26,  -0x1.34p+33, 0x1.2cp+36,  0x1.48p+42,
                   0x1.68p+9,  0x1.bp+8,    0x1.3cp+17,  0x1.9p+22,   -0x1.38p+27, -0x1.2p+34,  -0x1.0cp+38,
                   0x1.1p+0,   -0x1.3cp+13, 0x1.18p+16,  -0x1.9p+23,  0x1.ep+23,   0x1.ep+36,   0x1.b8p+42,
                   -0x1.ep+1,  0x1.94p+13,  0x1.bp+13,   -0x1.94p+28, -0x1.6p+29,  -0x1.5p+32,  0x1.3cp+41,
                   0x1.d8p+7,  0x1.e8p+9,   0x1.04p+21,  0x1.e8p+26,  -0x1.bp+28,  -0x1.1cp+38, 0x1.2p+38,
                   0x1.d8p+8,  0x1.8p+6,    -0x1.bp+22,  -0x1.cp+25,  -0x1.bp+30,  -0x1.88p+38, 0x1.7p+45,
                   0x1.ap+1,   0x1.fcp+14,  0x1.8cp+16,  0x1.e8p+26,  -0x1.84p+28, 0x1.88p+32,  0x1.5cp+38}},
        NearBound{NearBound::kSum,
                  "sum_8x8_a",
                  {-0x1.54p+10, -0x1.2p+13,  -0x1p+14,    0x1.b4p+25,  -0x1.b8p+27, 0x1.2p+33,   -0x1.d4p+43,
                   0x1.f4p+52,  0x1.78p+2,   0x1.cp+11,   0x1.24p+18,  -0x1p+26,    -0x1.7p+33,  -0x1p+33,
                   0x1p+46,     -0x1.48p+49, -0x1.d8p+6,  -0x1.ep+12,  0x1.cp+17,   -0x1.44p+24, 0x1.f4p+32,
                   -0x1.88p+39, 0x1.68p+38,  -0x1.bp+45,  0x1p+7,      -0x1.3cp+16, 0x1.f8p+14,  0x1.dp+23,
                   -0x1.88p+28, 0x1.f8p+32,  0x1.fp+38,   -0x1.a4p+52, 0x1.2p+7,    -0x1.d8p+13, 0x1.3p+18,
                   -0x1.38p+23, -0x1.2p+24,  -0x1.78p+33, 0x1.d4p+42,  0x1.2p+50,   -0x1.f4p+6,  -0x1.b8p+12,
                   0x1.a8p+21,  -0x1.54p+26, -0x1.58p+33, -0x1.58p+33, -0x1.6p+44,  -0x1.dp+48,  -0x1.2p+0,
                   0x1.fp+10,   0x1.8p+17,   0x1.98p+27,  -0x1.a8p+26, 0x1.fp+31,   0x1.f4p+42,  -0x1.8p+50,
                   0x1.f8p+7,   0x1.cp+13,   -0x1.bp+16,  0x1.18p+24,  0x1.28p+29,  -0x1.d4p+39, -0x1p+37,
                   -0x1.98p+48}},
        NearBound{NearBound::kSum,
                  "sum_8x8_b",
                  {0x1.28p+7,  0x1.b8p+15,  0x1.a8p+15,  -0x1.c8p+21, -0x1.cp+34,  -0x1.c8p+34, 0x1.2p+38,
                   -0x1.2p+43, -0x1.14p+5,  0x1.ap+7,    0x1.bp+21,   0x1p+16,     -0x1.c8p+33, -0x1.d8p+34,
                   -0x1.cp+35, -0x1.3p+45,  -0x1.7p+3,   -0x1p+13,    -0x1.ep+15,  -0x1.8p+18,  -0x1p+28,
                   0x1.ep+36,  -0x1.34p+39, 0x1.cp+51,   0x1.6p+2,    0x1.1p+7,    0x1.c8p+15,  0x1.18p+20,
                   0x1.64p+29, 0x1.bp+34,   0x1.78p+40,  -0x1.ap+42,  0x1.bp+3,    0x1.ecp+9,   0x1.6cp+20,
                   0x1.2p+19,  0x1.bp+24,   -0x1.bcp+33, -0x1.78p+39, 0x1.8p+40,   0x1.5p+7,    0x1.8p+9,
                   0x1.88p+13, -0x1.c8p+22, -0x1.08p+28, 0x1.ep+34,   0x1.cp+42,   -0x1.bcp+46, 0x1.78p+4,
                   -0x1.34p+9, -0x1.3p+20,  -0x1.58p+24, 0x1.0cp+33,  -0x1.8p+32,  -0x1.f8p+38, 0x1.2p+49,
                   0x1.28p+7,  -0x1.dp+10,  0x1.6p+15,   0x0p+0,      -0x1.3cp+34, 0x1.5cp+39,  -0x1.e8p+40,
                   -0x1.dcp+49}}),
    [](const testing::TestParamInfo<NearBound>& info) { return info.param.name; });

// A kind, and whether the proof must reach each verdict on it: the kinds
// whose sums are rounding noise reach few or none.
struct Kind {
  matrix_kind kind;
  bool zero;
  bool nonzero;
};

class SumProofDifferential : public testing::TestWithParam<Kind> {};

// n = 2..8: the verdict never contradicts the sum, and every bound of the
// proof holds against the exact values.
TEST_P(SumProofDifferential, AgreesWithTheSum) {
  const matrix_kind k = GetParam().kind;
  int zero = 0;
  int nonzero = 0;
  for (int n = 2; n <= 8; ++n)
    for (int index = 0; index < matrices_per(n); ++index) {
      const std::vector<double> a = test::kind_matrix(k, n, index);
      sum_proof proof{};
      const sum_verdict verdict = zeva::detail::prove_det_sum(a.data(), n, &proof);
      const test::SumTrace trace = test::computed_sum(a.data(), n);
      const double s = zeva::matrix_det(a.data(), n, n);
      const std::string where = "n=" + std::to_string(n) + " #" + std::to_string(index);
      ASSERT_TRUE(std::bit_cast<std::uint64_t>(s) == std::bit_cast<std::uint64_t>(trace.sum) ||
                  (std::isnan(s) && std::isnan(trace.sum)))
          << where;
      EXPECT_FALSE(test::verdict_wrong(verdict, s)) << where << " S=" << s;
      for (const std::string& fault : test::bound_violations(a.data(), n, proof, s, &trace, n <= 6, n <= 5))
        ADD_FAILURE() << where << ": " << fault;
      zero += verdict == sum_verdict::kZero;
      nonzero += verdict == sum_verdict::kNonzero;
    }
  EXPECT_EQ(zero > 0, GetParam().zero) << zero;
  EXPECT_EQ(nonzero > 0, GetParam().nonzero) << nonzero;
}

INSTANTIATE_TEST_SUITE_P(
    Kinds, SumProofDifferential,
    testing::Values(
        Kind{matrix_kind::kIntSmall, true, true}, Kind{matrix_kind::kIntDigits, true, true},
        Kind{matrix_kind::kIntLarge, false, true}, Kind{matrix_kind::kIntSingular, true, false},
        Kind{matrix_kind::kIntLargeSingular, true, false}, Kind{matrix_kind::kIntEdge, false, true},
        Kind{matrix_kind::kIntEdgeSingular, true, false}, Kind{matrix_kind::kDyadic, false, true},
        Kind{matrix_kind::kDyadicSingular, true, false}, Kind{matrix_kind::kDecimal, false, true},
        Kind{matrix_kind::kDecimalSingular, true, false}, Kind{matrix_kind::kDoubleUniform, false, true},
        Kind{matrix_kind::kDoubleDupRows, false, false}, Kind{matrix_kind::kDoubleSingular, false, true},
        Kind{matrix_kind::kWide, false, true}, Kind{matrix_kind::kWideScaled, true, true},
        Kind{matrix_kind::kNearSingular, true, true}, Kind{matrix_kind::kIllConditioned, false, true},
        Kind{matrix_kind::kIntPow2Scaled, true, true}, Kind{matrix_kind::kUnderflowMid, true, true},
        Kind{matrix_kind::kTiny, true, true}, Kind{matrix_kind::kHuge, false, true},
        Kind{matrix_kind::kSparse, true, true}, Kind{matrix_kind::kSpecial, true, false}),
    [](const testing::TestParamInfo<Kind>& info) { return test::kind_name(info.param.kind); });

// Every 2 x 2 matrix over fourteen awkward values.
TEST(SumProofAwkward, AgreesOnEveryTwoByTwo) {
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
          sum_proof proof{};
          const sum_verdict verdict = zeva::detail::prove_det_sum(m, 2, &proof);
          const double s = zeva::matrix_det(m, 2, 2);
          ++total;
          decided += verdict != sum_verdict::kUndecided;
          ASSERT_FALSE(test::verdict_wrong(verdict, s)) << a << " " << b << " " << c << " " << d;
          const std::vector<std::string> faults = test::bound_violations(m, 2, proof, s, nullptr, true, true);
          ASSERT_EQ(faults, std::vector<std::string>{}) << a << " " << b << " " << c << " " << d;
        }
  EXPECT_GT(decided, total * 6 / 10) << decided << " of " << total;
}

// Where the sum is rounding noise, singular matrices give S != 0 and regular
// ones S = 0 as well as the reverse; the proof must leave both undecided.
TEST(SumProofNoise, LeavesRoundingNoiseUndecided) {
  int noise_nonzero = 0;  // S != 0 although D = 0
  int noise_zero = 0;     // S = 0 although D != 0
  for (matrix_kind k : {matrix_kind::kDoubleDupRows, matrix_kind::kDoubleSingular,
                        matrix_kind::kIntLargeSingular, matrix_kind::kDecimalSingular})
    for (int n = 3; n <= 6; ++n)
      for (int index = 0; index < 100; ++index) {
        const std::vector<double> a = test::kind_matrix(k, n, index);
        const double s = zeva::matrix_det(a.data(), n, n);
        const test::Exact d = test::exact_det(a.data(), n);
        const bool s_zero = s == 0;
        if (s_zero == (d.sign() == 0)) continue;
        (s_zero ? noise_zero : noise_nonzero)++;
        EXPECT_EQ(zeva::detail::prove_det_sum(a.data(), n), sum_verdict::kUndecided)
            << test::kind_name(k) << n << index;
      }
  EXPECT_GT(noise_zero, 0);
  EXPECT_GT(noise_nonzero, 0);
}

// The inverse takes its permutation array before deciding, so that its lack
// still refuses the matrix (for want of memory), and takes the same blocks
// as without the proof.
TEST(SumProofInInverse, KeepsThePermutationArrayAndItsFailure) {
  std::vector<double> a(81, 0);
  for (int i = 0; i < 9; ++i) {
    a[i * 9 + i] = 2;
    if (i + 1 < 9) a[i * 9 + i + 1] = 1;
  }
  const test::FailingHeap failing(1);
  double* inverse = nullptr;
  const std::string refused = test::capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), 9, 9); });
  EXPECT_EQ(inverse, nullptr);
  EXPECT_EQ(refused, "\nError in matrix_zeva: not enough memory.");

  const long before = zeva::detail::heap_requests();
  inverse = zeva::matrix_zeva(a.data(), 9, 9);
  ASSERT_NE(inverse, nullptr);
  EXPECT_EQ(inverse[0], 0.5);
  zeva::detail::heap_release(inverse);
  // The permutation array, the proof's workspace, the augmented matrix and
  // the inverse: the rows are stepped already, so the stepped form
  // exchanges none.
  EXPECT_EQ(zeva::detail::heap_requests() - before, 4);
}

// From 9 rows on the inverse takes the proof's verdict: it refuses exactly the
// matrices whose sum is 0 or NaN, on every kind.
// At 9 rows the inverse refuses a matrix with an element that is not finite
// exactly when the sum is zero; otherwise exactly when its exact
// determinant (the test support's) is zero, or the sum is zero while its
// products stay in range.
TEST(SumProofInInverse, RefusesExactlyWhenTheSumOrTheExactDeterminantIsZero) {
  const std::string& refusal = test::dialogue::singular;
  for (int kind = 0; kind < test::kMatrixKinds; ++kind)
    for (int index = 0; index < 6; ++index) {
      const auto k = static_cast<matrix_kind>(kind);
      std::vector<double> a = test::kind_matrix(k, 9, index);
      const double s = zeva::matrix_det(a.data(), 9, 9);
      const bool sum_zero = !(s < 0 || s > 0);
      bool finite = true;
      for (double x : a) finite = finite && std::isfinite(x);
      const bool refused = !finite ? sum_zero
                                   : test::exact_inverse(a.data(), 9).divisor.sign() == 0 ||
                                         (sum_zero && zeva::detail::det_sum_in_range(a.data(), 9));
      double* inverse = nullptr;
      const std::string said = test::capture_stdout([&] { inverse = zeva::matrix_zeva(a.data(), 9, 9); });
      EXPECT_EQ(said.rfind(refusal, 0) == 0, refused) << test::kind_name(k) << " #" << index << " S=" << s;
      zeva::detail::heap_release(inverse);
    }
}

}  // namespace
