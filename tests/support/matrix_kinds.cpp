/*
 * Builds pseudo-random test matrices, stored row by row, that range from small integers to
 * singular, badly scaled and non-finite ones. kind_matrix seeds one Draw from the kind, the size
 * and the index, so within one build the same three values give the same matrix again. The helpers
 * take their numbers from that Draw by reference, so adding, removing or moving a draw changes
 * what follows it. ldu_matrix and randsvd instead advance a generator the caller owns, and build a
 * matrix from chosen pivots or a chosen condition number.
 */
#include "support/matrix_kinds.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <numeric>
#include <random>

namespace test {
namespace {

class Draw {
 public:
  // Mixes the three values into one seed: n sits from bit 40 up and the index in the low bits, so
  // neighbouring sizes and indices do not collide. The + 1 keeps the first term from vanishing for
  // a kind of value 0.
  Draw(matrix_kind kind, int n, int index)
      : random_(0x9e3779b97f4a7c15ULL * (static_cast<std::uint64_t>(kind) + 1) ^
                (static_cast<std::uint64_t>(n) << 40) ^ static_cast<std::uint64_t>(index)) {}
  long integer(long low, long high) { return std::uniform_int_distribution<long>(low, high)(random_); }
  double real(double low, double high) { return std::uniform_real_distribution<double>(low, high)(random_); }
  bool chance(double p) { return real(0, 1) < p; }
  template <typename T>
  void shuffle(std::vector<T>& v) {
    std::shuffle(v.begin(), v.end(), random_);
  }

 private:
  std::mt19937_64 random_;
};

using Matrix = std::vector<double>;

Matrix filled(int n, const auto& element) {
  Matrix a(static_cast<std::size_t>(n) * n);
  for (double& x : a) x = element();
  return a;
}

// One row (sometimes two) replaced by a combination of two others with the
// given coefficients, computed in double.
void make_singular(Matrix& a, int n, Draw& d, const auto& coefficient) {
  // A single row has no other row to be a combination of, so a 1 x 1 matrix stays as drawn.
  if (n < 2) return;
  const int rows = n >= 4 && d.chance(0.3) ? 2 : 1;
  for (int r = 0; r < rows; ++r) {
    const int target = static_cast<int>(d.integer(0, n - 1));
    int first = static_cast<int>(d.integer(0, n - 1));
    // A source equal to the target moves on to the next row, wrapping round: target 2 with n = 3
    // becomes 0. The two sources may still be the same row.
    if (first == target) first = (first + 1) % n;
    int second = static_cast<int>(d.integer(0, n - 1));
    if (second == target) second = (second + 1) % n;
    const double x = coefficient();
    // With two rows both sources are the one other row, so a single coefficient is enough.
    const double y = n > 2 ? coefficient() : 0;
    for (int j = 0; j < n; ++j) a[target * n + j] = x * a[first * n + j] + y * a[second * n + j];
  }
}

// Each factor is asked for once per row, then once per column, so factors that draw random numbers
// use them in that order. An element ends up multiplied by both.
void scale_rows_and_columns(Matrix& a, int n, const auto& row_factor, const auto& column_factor) {
  for (int i = 0; i < n; ++i) {
    const double f = row_factor(i);
    for (int j = 0; j < n; ++j) a[i * n + j] *= f;
  }
  for (int j = 0; j < n; ++j) {
    const double f = column_factor(j);
    for (int i = 0; i < n; ++i) a[i * n + j] *= f;
  }
}

Matrix small_integers(int n, Draw& d) {
  return filled(n, [&] { return static_cast<double>(d.integer(-9, 9)); });
}

// The combinations stay far below 2^53 even for a range of 1000000, so they are computed without
// rounding and the matrix is exactly singular from n = 2 on.
Matrix singular_integers(int n, Draw& d, long range) {
  Matrix a = filled(n, [&] { return static_cast<double>(d.integer(-range, range)); });
  make_singular(a, n, d, [&] { return static_cast<double>(d.integer(-3, 3)); });
  return a;
}

Matrix edge_integers(int n, Draw& d) {
  // Chosen so that a product of n elements lies around 2^53, where doubles stop holding every
  // integer. For n = 2 the scale is 2^26.5, about 94.9 million, and elements run from about 28 to
  // 190 million in magnitude.
  const double scale = std::exp2(53.0 / n);
  return filled(n, [&] { return std::round((d.chance(0.5) ? -1 : 1) * scale * d.real(0.3, 2)); });
}

Matrix sparse(int n, Draw& d) {
  // Drawn once, so the density varies between matrices and not within one. Zeros come with either
  // sign, which compare equal but differ in their bits.
  const double zeros = d.real(0.4, 0.85);
  return filled(n, [&] {
    if (d.chance(zeros)) return d.chance(0.5) ? 0.0 : -0.0;
    return static_cast<double>(d.integer(-9, 9));
  });
}

Matrix wide(int n, Draw& d) {
  return filled(n, [&] { return d.real(-1, 1) * std::pow(10.0, d.real(-30, 30)); });
}

}  // namespace

std::string kind_name(matrix_kind kind) {
  // Indexed by the enumerator's value, so the names must stay in the order of matrix_kind.
  static const char* const names[kMatrixKinds] = {"int_small",
                                                  "int_digits",
                                                  "int_large",
                                                  "int_singular",
                                                  "int_large_singular",
                                                  "int_edge",
                                                  "int_edge_singular",
                                                  "dyadic",
                                                  "dyadic_singular",
                                                  "decimal",
                                                  "decimal_singular",
                                                  "double_uniform",
                                                  "double_dup_rows",
                                                  "double_singular",
                                                  "wide",
                                                  "wide_scaled",
                                                  "near_singular",
                                                  "ill_conditioned",
                                                  "int_pow2_scaled",
                                                  "underflow_mid",
                                                  "tiny",
                                                  "huge",
                                                  "sparse",
                                                  "special"};
  return names[static_cast<int>(kind)];
}

Matrix kind_matrix(matrix_kind kind, int n, int index) {
  Draw d(kind, n, index);
  switch (kind) {
    case matrix_kind::kIntSmall:
      return small_integers(n, d);
    case matrix_kind::kIntDigits:
      return filled(n, [&] { return static_cast<double>(d.integer(0, 9)); });
    case matrix_kind::kIntLarge:
      return filled(n, [&] { return static_cast<double>(d.integer(-1000000, 1000000)); });
    case matrix_kind::kIntSingular:
      return singular_integers(n, d, 9);
    case matrix_kind::kIntLargeSingular:
      return singular_integers(n, d, 1000000);
    case matrix_kind::kIntEdge:
      return edge_integers(n, d);
    case matrix_kind::kIntEdgeSingular: {
      Matrix a = edge_integers(n, d);
      make_singular(a, n, d, [&] { return static_cast<double>(d.integer(-2, 2)); });
      return a;
    }
    case matrix_kind::kDyadic:
    case matrix_kind::kDyadicSingular: {
      Matrix a = filled(n, [&] {
        return std::ldexp(static_cast<double>(d.integer(-64, 64)), -static_cast<int>(d.integer(0, 12)));
      });
      // The elements and coefficients are short integers over small powers of two, so the
      // combination is exact and the row is truly dependent.
      if (kind == matrix_kind::kDyadicSingular)
        make_singular(a, n, d, [&] {
          return std::ldexp(static_cast<double>(d.integer(-4, 4)), -static_cast<int>(d.integer(0, 3)));
        });
      return a;
    }
    case matrix_kind::kDecimal: {
      const double divisor = std::pow(10.0, static_cast<double>(d.integer(1, 3)));
      return filled(n, [&] { return static_cast<double>(d.integer(-999, 999)) / divisor; });
    }
    case matrix_kind::kDecimalSingular: {
      Matrix a = singular_integers(n, d, 999);
      // Divides after the dependent row is made, so the dependence survives only up to the
      // rounding of each quotient.
      const double divisor = std::pow(10.0, static_cast<double>(d.integer(1, 3)));
      for (double& x : a) x /= divisor;
      return a;
    }
    case matrix_kind::kDoubleUniform:
      return filled(n, [&] { return d.real(-1, 1); });
    case matrix_kind::kDoubleDupRows: {
      Matrix a = filled(n, [&] { return d.real(-1, 1); });
      const int target = static_cast<int>(d.integer(0, n - 1));
      // Steps 1 to n - 1 rows on from the target, so it never picks the target itself: target 3, n
      // = 4 and a draw of 2 give row 2. This needs n of at least 2, as the draw's range is empty
      // otherwise.
      const int source = (target + 1 + static_cast<int>(d.integer(0, n - 2))) % n;
      const double factor = d.real(-3, 3);
      for (int j = 0; j < n; ++j) a[target * n + j] = factor * a[source * n + j];
      return a;
    }
    case matrix_kind::kDoubleSingular: {
      Matrix a = filled(n, [&] { return d.real(-1, 1); });
      make_singular(a, n, d, [&] { return d.real(-2, 2); });
      return a;
    }
    case matrix_kind::kWide:
      return wide(n, d);
    case matrix_kind::kWideScaled: {
      Matrix a = wide(n, d);
      // Rows and columns together reach 10^200 and wide elements 10^30, so the results stay below
      // overflow.
      auto factor = [&](int) { return std::pow(10.0, d.real(-100, 100)); };
      scale_rows_and_columns(a, n, factor, factor);
      return a;
    }
    case matrix_kind::kNearSingular: {
      Matrix a = singular_integers(n, d, 9);
      const auto k = static_cast<std::size_t>(d.integer(0, static_cast<long>(a.size()) - 1));
      // Moves one element by 2^-5 to 2^-50 either way. The step can be lost to rounding, as in 16
      // + 2^-50, and the matrix then stays singular.
      a[k] += (d.chance(0.5) ? -1 : 1) * std::ldexp(1.0, -static_cast<int>(d.integer(5, 50)));
      return a;
    }
    case matrix_kind::kIllConditioned: {
      std::vector<int> order(static_cast<std::size_t>(n));
      std::iota(order.begin(), order.end(), 0);
      d.shuffle(order);
      Matrix a(static_cast<std::size_t>(n) * n);
      for (int i = 0; i < n; ++i) {
        const double scale = std::ldexp(1.0, static_cast<int>(d.integer(-3, 3)));
        // These are the rows of a Hilbert matrix in shuffled order, each times a power of two,
        // which leaves the rounding of the quotients unchanged.
        for (int j = 0; j < n; ++j) a[i * n + j] = scale / (order[i] + j + 1);
      }
      if (d.chance(0.5)) {
        double& x = a[static_cast<std::size_t>(d.integer(0, static_cast<long>(a.size()) - 1))];
        // Each step moves x to an adjacent double with its own choice of direction, so steps can
        // cancel. The elements are positive, so 2 * x lies above x.
        for (long steps = d.integer(1, 4); steps > 0; --steps)
          x = std::nextafter(x, d.chance(0.5) ? 0.0 : 2 * x);
      }
      return a;
    }
    case matrix_kind::kIntPow2Scaled: {
      Matrix a = d.chance(0.5) ? singular_integers(n, d, 9) : small_integers(n, d);
      // Row and column exponents whose sums reach both ends of the range.
      const int reach = static_cast<int>(d.integer(100, 1000)) / n;
      // Powers of two change only the exponent, so a singular matrix stays exactly singular while
      // its elements remain normal. With n = 4 and a reach of 250, an element gains up to 2^500,
      // and a product of one element from each row and column up to 2^2000.
      auto factor = [&](int) { return std::ldexp(1.0, static_cast<int>(d.integer(-reach, reach))); };
      scale_rows_and_columns(a, n, factor, factor);
      return a;
    }
    case matrix_kind::kUnderflowMid: {
      Matrix a = filled(n, [&] { return d.real(-1, 1); });
      const int low_rows = std::max(1, n / 2);
      const double depth = d.real(290, 330);
      // The first rows' factors multiply to 10^-depth and the others' to 10^depth, so a product
      // taken in row order dips towards or below the least subnormal and then returns. With n = 5
      // and a depth of 300, two rows get 10^-150 and three get 10^100.
      auto factor = [&](int i) {
        return i < low_rows ? std::pow(10.0, -depth / low_rows)
                            : std::pow(10.0, depth / std::max(1, n - low_rows));
      };
      scale_rows_and_columns(a, n, factor, [](int) { return 1.0; });
      return a;
    }
    case matrix_kind::kTiny: {
      Matrix a = filled(n, [&] { return d.real(-1, 1); });
      // About one row in five is made large and the others are pushed down to where doubles become
      // subnormal, so a product can lose digits or vanish before a large row brings it back.
      auto factor = [&](int) {
        return d.chance(0.2) ? std::pow(10.0, d.real(100, 300)) : std::pow(10.0, d.real(-323, -295));
      };
      scale_rows_and_columns(a, n, factor, [](int) { return 1.0; });
      return a;
    }
    case matrix_kind::kHuge: {
      Matrix a = filled(n, [&] { return d.real(-1, 1); });
      const double total = d.real(295, 312);
      // Splits the total exponent over the rows, so single elements stay moderate while their
      // product nears or passes the largest double: a total of 308 with n = 4 gives about 10^77
      // per row.
      auto factor = [&](int) { return std::pow(10.0, total / n + d.real(-2, 2)); };
      scale_rows_and_columns(a, n, factor, [](int) { return 1.0; });
      return a;
    }
    case matrix_kind::kSparse:
      return sparse(n, d);
    case matrix_kind::kSpecial: {
      Matrix a = d.chance(0.5) ? small_integers(n, d) : sparse(n, d);
      constexpr double kInf = std::numeric_limits<double>::infinity();
      const double specials[] = {kInf, -kInf, std::numeric_limits<double>::quiet_NaN()};
      // Both draws may hit the same position, which leaves a single special element.
      for (long count = d.integer(1, 2); count > 0; --count)
        a[static_cast<std::size_t>(d.integer(0, static_cast<long>(a.size()) - 1))] =
            specials[d.integer(0, 2)];
      return a;
    }
  }
  // Reached only for a value that no case names.
  return {};
}

// Multiplies a unit lower triangle by an upper one whose row j carries d[j], so the determinant is
// the product of d, apart from rounding. For d = (2, 3) with both random units 1, the result is [2
// 2; 2 5], of determinant 6.
std::vector<double> ldu_matrix(const std::vector<double>& d, std::mt19937& random) {
  const int n = static_cast<int>(d.size());
  const auto at = [n](int i, int j) { return static_cast<std::size_t>(i) * n + j; };
  std::uniform_int_distribution<int> unit(-1, 1);
  std::vector<double> lower(at(n, 0), 0.0);
  std::vector<double> upper(at(n, 0), 0.0);
  for (int i = 0; i < n; ++i) {
    lower[at(i, i)] = 1;
    upper[at(i, i)] = d[i];
    for (int j = 0; j < i; ++j) {
      lower[at(i, j)] = unit(random);
      upper[at(j, i)] = unit(random) * d[j];
    }
  }
  std::vector<double> a(at(n, 0), 0.0);
  // The lower factor is zero right of its diagonal, so k stops at i.
  for (int i = 0; i < n; ++i)
    for (int k = 0; k <= i; ++k)
      for (int j = 0; j < n; ++j) a[at(i, j)] += lower[at(i, k)] * upper[at(k, j)];
  return a;
}

// Sums left and right singular vectors weighted by chosen singular values, which gives a matrix
// with the requested 2-norm condition number up to rounding. n must be at least 2, since the
// exponent divides by n - 1.
std::vector<double> randsvd(int n, double condition, std::mt19937& random) {
  std::normal_distribution<double> normal;
  const auto size = static_cast<std::size_t>(n);
  const auto orthogonal = [&] {
    std::vector<double> q(size * size);  // column by column
    for (double& x : q) x = normal(random);
    // Gram-Schmidt on random columns: each loses its parts along the earlier ones and is scaled to
    // length 1. The second pass removes what rounding left of those parts after the first.
    for (std::size_t j = 0; j < size; ++j)
      for (int pass = 0; pass < 2; ++pass) {
        for (std::size_t k = 0; k < j; ++k) {
          double dot = 0;
          for (std::size_t i = 0; i < size; ++i) dot += q[k * size + i] * q[j * size + i];
          for (std::size_t i = 0; i < size; ++i) q[j * size + i] -= dot * q[k * size + i];
        }
        double norm = 0;
        for (std::size_t i = 0; i < size; ++i) norm += q[j * size + i] * q[j * size + i];
        for (std::size_t i = 0; i < size; ++i) q[j * size + i] /= std::sqrt(norm);
      }
    return q;
  };
  const std::vector<double> left = orthogonal();
  const std::vector<double> right = orthogonal();
  std::vector<double> a(size * size, 0.0);
  for (std::size_t k = 0; k < size; ++k) {
    // Singular values fall geometrically from 1 to 1/condition: n = 3 and a condition of 10^4 give
    // 1, 10^-2 and 10^-4.
    const double sigma = std::pow(condition, -static_cast<double>(k) / (n - 1.0));
    for (std::size_t i = 0; i < size; ++i)
      for (std::size_t j = 0; j < size; ++j)
        a[i * size + j] += left[k * size + i] * sigma * right[k * size + j];
  }
  return a;
}

}  // namespace test
