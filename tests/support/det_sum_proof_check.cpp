/*
 * Recomputes a determinant's sum of signed permutation products both in doubles and exactly, then
 * holds a proof's claims against the results. walk_terms drives both versions in the library's own
 * permutation order, since partial sums depend on that order. Exact determinants and permanents
 * come instead from bottom_minors, a table indexed by column set. bound_violations gathers
 * failures as text rather than stopping at the first, going from the integer claims to the exact
 * claim and then to the rounded bounds.
 */
#include "support/det_sum_proof_check.h"

#include <bit>
#include <cmath>
#include <cstdint>

#include <zeva/elimination/determinant.h>
#include "elimination/detail/determinant.h"

namespace test {
namespace {

using zeva::detail::sum_proof;
using zeva::detail::sum_verdict;

Exact power_of_two(long exponent) { return Exact::of(1, static_cast<int>(exponent)); }

// The walk's terms, each handed to visit(sign, perest) in order.
template <typename Visit>
void walk_terms(int n, Visit visit) {
  // Room for n up to 12. Entries are 1-based column numbers, starting from the identity
  // permutation.
  int perest[12];
  for (int k = 0; k < n; ++k) perest[k] = k + 1;
  zeva::detail::perest_walk walk{};
  zeva::detail::perest_walk_start(&walk);
  int sign = 1;
  int a = 0;
  int b = 0;
  // The identity is visited first with sign +1. Each later permutation differs from the one before
  // by a single swap of positions a and b, so flipping the sign every time keeps it equal to the
  // permutation's parity.
  do {
    visit(sign, perest);
    sign = -sign;
  } while (zeva::detail::perest_walk_next(&walk, n, &a, &b) &&
           (std::swap(perest[a - 1], perest[b - 1]), true));
}

// Determinant (signed) or permanent of magnitudes of the bottom minors of
// the exact matrix x, by column set.
std::vector<Exact> bottom_minors(const std::vector<Exact>& x, int n, bool permanent) {
  // value[set] belongs to the last popcount(set) rows and the columns in set; the empty minor is
  // 1. Removing a bit gives a smaller number, so counting upward finds every smaller minor ready.
  std::vector<Exact> value(std::size_t{1} << n);
  value[0] = Exact::of(1, 0);
  for (unsigned set = 1; set < value.size(); ++set) {
    // Expands along the minor's top row. For n = 3 and set = 0b110 this is row 1: column 1 adds
    // x[1][1] * x[2][2], then column 2 subtracts x[1][2] * x[2][1]. A permanent adds both, using
    // magnitudes.
    const int row = n - std::popcount(set);
    int t = 0;
    for (unsigned rest = set; rest != 0; rest &= rest - 1, ++t) {
      const int j = std::countr_zero(rest);
      const Exact& element = x[static_cast<std::size_t>(row) * n + j];
      const Exact term = (permanent ? element.magnitude() : element) * value[set & ~(1U << j)];
      value[set] = permanent || t % 2 == 0 ? value[set] + term : value[set] - term;
    }
  }
  return value;
}

std::vector<Exact> exact_elements(const double* a, int n) {
  std::vector<Exact> x;
  for (int k = 0; k < n * n; ++k) x.push_back(Exact::of(a[k]));
  return x;
}

std::string describe(const char* what, const Exact& value, const Exact& bound) {
  return std::string(what) + ": " + std::to_string(value.approximate()) + " against " +
         std::to_string(bound.approximate());
}

}  // namespace

SumTrace computed_sum(const double* a, int n) {
  SumTrace trace{0, 0};
  walk_terms(n, [&](int sign, const int* perest) {
    double product = 1;
    for (int k = 0; k < n; ++k) product *= a[k * n + perest[k] - 1];
    trace.sum += sign * product;
    // fmax ignores a NaN operand, so a partial sum that turns NaN leaves the largest earlier
    // magnitude in place.
    trace.largest = std::fmax(trace.largest, std::fabs(trace.sum));
  });
  return trace;
}

Exact exact_det(const double* a, int n) { return bottom_minors(exact_elements(a, n), n, false).back(); }

Exact exact_largest_partial(const double* a, int n) {
  const std::vector<Exact> x = exact_elements(a, n);
  Exact sum;
  Exact largest;
  walk_terms(n, [&](int sign, const int* perest) {
    Exact product = Exact::of(sign, 0);
    for (int k = 0; k < n; ++k) product = product * x[static_cast<std::size_t>(k * n + perest[k] - 1)];
    sum = sum + product;
    if (largest < sum.magnitude()) largest = sum.magnitude();
  });
  return largest;
}

bool verdict_wrong(sum_verdict verdict, double s) {
  // A NaN sum counts as zero here because both comparisons fail: it contradicts kNonzero but not
  // kZero. An infinite sum contradicts both.
  const bool zero = !(s < 0 || s > 0);
  return (verdict == sum_verdict::kZero && !zero) ||
         (verdict == sum_verdict::kNonzero && (zero || std::isinf(s)));
}

std::vector<std::string> bound_violations(const double* a, int n, const sum_proof& p, double s,
                                          const SumTrace* trace, bool partials, bool minors) {
  std::vector<std::string> found;
  if (p.step < 4) return found;  // decided by the pattern of the elements alone
  const Exact d = exact_det(a, n);
  // Walks all n! terms in exact arithmetic, hence only on request; otherwise it stays zero and is
  // not compared.
  const Exact largest = partials ? exact_largest_partial(a, n) : Exact();
  auto require = [&](bool holds, const std::string& what) {
    if (!holds) found.push_back(what);
  };

  if (p.integral) {
    for (int i = 0; i < n; ++i) require(p.column_shift[i] >= 0, "negative column shift");
    // Each element must equal its integer m times 2^(row shift + column shift), with no rounding.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j)
        require(Exact::of(a[i * n + j]) == Exact::of(p.m[i * n + j], p.row_shift[i] + p.column_shift[j]),
                "element (" + std::to_string(i + 1) + ", " + std::to_string(j + 1) + ") is not its integer");
    require(Exact::of(p.det_m, p.shift) == d,
            describe("integer determinant", Exact::of(p.det_m, p.shift), d));
    const Exact phi = Exact::of(p.phi_m, p.shift);
    if (partials) {
      require(largest <= phi, describe("integer partial-sum bound", largest, phi));
      // The bound must also be useful: less than 2^n times the true largest partial sum. A zero
      // largest is exempt, since nothing nonnegative is strictly below zero.
      require(largest.sign() == 0 || phi < largest * power_of_two(n),
              describe("integer bound loose", phi, largest));
    }
    if (p.exact && trace != nullptr)
      require(Exact::of(trace->largest) <= phi, "computed partial sum above bound");
  }
  if (p.exact) require(std::isfinite(s) && Exact::of(s) == d, describe("exact claim", Exact::of(s), d));

  if (!p.rounded) return found;
  // The rounded bounds are in units of 2^tau, so they are multiplied by it before meeting values
  // of the original matrix. Exact has no infinity or NaN, which is why each bound is tested for
  // finiteness first.
  const Exact unit = power_of_two(p.tau);
  if (std::isfinite(p.lower))
    require(Exact::of(p.lower) * unit <= d.magnitude(),
            describe("lower bound", Exact::of(p.lower) * unit, d));
  if (std::isfinite(p.phi) && partials)
    require(largest <= Exact::of(p.phi) * unit,
            describe("partial-sum bound", largest, Exact::of(p.phi) * unit));
  if (p.no_overflow && std::isfinite(p.error)) {
    require(std::isfinite(s), "sum not finite although no addition overflows");
    if (std::isfinite(s))
      require((Exact::of(s) - d).magnitude() <= Exact::of(p.error) * unit,
              describe("|S - D|", (Exact::of(s) - d).magnitude(), Exact::of(p.error) * unit));
    if (trace != nullptr) {
      // |partial| <= Mt (1 + gamma) 2^tau, with 1 + gamma = 2^53 / (2^53 - (n! - 1)).
      const Exact terms = Exact::of(zeva::factorial(n) - 1, 0);
      // Both sides are multiplied by 2^53 - (n! - 1) to avoid a division, which Exact is not given
      // here. For n = 3 the subtracted count is 5.
      const Exact lhs = Exact::of(trace->largest) * (power_of_two(53) - terms);
      require(lhs <= Exact::of(p.partial_bound) * unit * power_of_two(53), "computed partial sum beyond Mt");
    }
  }
  // The arrays by column set are whole only where their loop ended.
  const bool rounded_minors = p.float_minors && std::isfinite(p.lower);
  // The set of all columns, 7 for n = 3, whose minor is the whole determinant.
  const unsigned full = (1U << n) - 1;
  if (rounded_minors)
    require((Exact::of(p.minor[full]) * unit - d).magnitude() <= Exact::of(p.minor_error[full]) * unit,
            "rounded determinant beyond its error bound");
  if (!minors || !std::isfinite(p.permanent)) return found;
  // Minors are compared in the scaled matrix's own units, so the factor 2^tau does not appear
  // below.
  const std::vector<Exact> scaled = exact_elements(p.scaled, n);
  const std::vector<Exact> det = bottom_minors(scaled, n, false);
  const std::vector<Exact> perm = bottom_minors(scaled, n, true);
  require(perm[full] <= Exact::of(p.permanent), describe("permanent", perm[full], Exact::of(p.permanent)));
  for (unsigned set = 1; set <= full; ++set) {
    require(perm[set] <= Exact::of(p.minor_permanent[set]), "minor permanent " + std::to_string(set));
    if (rounded_minors)
      require((Exact::of(p.minor[set]) - det[set]).magnitude() <= Exact::of(p.minor_error[set]),
              "minor error " + std::to_string(set));
  }
  return found;
}

}  // namespace test
