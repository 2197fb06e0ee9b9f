#include "kernels/detail/row_kernels.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace {

using std::uint32_t;
using std::uint64_t;

// Every length up to a few vectors and a tail, from an unaligned start, so
// that the vector loops, their remainders and the scalar loop all run.
constexpr std::size_t kLongest = 70;

// Each instruction set the kernels are built for, where the processor runs
// it.
using zeva::detail::instruction_set;

class RowKernels : public ::testing::TestWithParam<instruction_set> {
 protected:
  void SetUp() override {
    if (!zeva::detail::runs(GetParam())) GTEST_SKIP() << "this processor does not run the set";
  }
  static const zeva::detail::row_kernels& kernels() { return zeva::detail::kernels_of(GetParam()); }
};

// Against the plain remainder in 64 bits, with the residues and factors at
// the ends of the range.
TEST_P(RowKernels, ModularMultipleIsTheRemainderOfTheExactDifference) {
  std::mt19937 random(3);
  for (const uint32_t p : {2147483647u, 1000003u, 3u}) {
    std::uniform_int_distribution<uint32_t> residue(0, p - 1);
    const auto edge = [&](std::size_t j) {
      switch (j % 5) {
        case 0:
          return 0u;
        case 1:
          return p - 1;
        default:
          return residue(random);
      }
    };
    for (const uint32_t f : {0u, 1u, p - 1, residue(random)}) {
      const auto quotient = static_cast<uint32_t>((uint64_t{f} << 32) / p);
      for (std::size_t count = 0; count <= kLongest; ++count) {
        std::vector<uint32_t> target(count + 1);
        std::vector<uint32_t> source(count + 1);
        for (std::size_t j = 0; j <= count; ++j) {
          target[j] = edge(j + 1);
          source[j] = edge(j + 3);
        }
        std::vector<uint32_t> result = target;
        kernels().subtract_multiple_mod(result.data() + 1, source.data() + 1, f, quotient, p, count);
        EXPECT_EQ(result[0], target[0]) << "written before the row";
        for (std::size_t j = 1; j <= count; ++j)
          ASSERT_EQ(result[j], (target[j] + p - uint64_t{f} * source[j] % p) % p)
              << "p=" << p << " f=" << f << " count=" << count << " j=" << j;
      }
    }
  }
}

// The double kernels in vectors give each element the plain expression's
// two roundings, never one fused operation, whatever the values: bit for
// bit, NaN for NaN.
bool same(double a, double b) {
  return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b) || (std::isnan(a) && std::isnan(b));
}

TEST_P(RowKernels, DoubleKernelsRoundEachOperationApart) {
  std::mt19937_64 random(5);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> moderate(-30, 30);
  std::uniform_int_distribution<int> extreme(-1080, 1030);
  const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0x1p-1074};
  const auto value = [&](std::size_t j) {
    if (j % 7 == 0) return specials[(j / 7) % 5];
    return std::ldexp(mantissa(random), j % 3 == 0 ? extreme(random) : moderate(random));
  };
  constexpr int kRows = zeva::detail::kMostPivotedRows;
  for (const double f : {0.1, -3.7, 1e300, 0x1p-1060}) {
    const double factors[kRows] = {f, -1.5, f * 0.75, 3.0, -f, 0x1p-30, 7.25, -f * 3};
    for (std::size_t count = 0; count <= kLongest; ++count) {
      std::vector<double> a(count + 1);
      std::vector<std::vector<double>> b(kRows, std::vector<double>(count + 1));
      for (std::size_t j = 0; j <= count; ++j) {
        a[j] = value(j);
        for (int q = 0; q < kRows; ++q) b[q][j] = value(j + 3 + q);
      }
      std::vector<double> upper = a;
      std::vector<double> lower = b[0];
      kernels().scale_into(upper.data() + 1, lower.data() + 1, f, count);
      std::vector<double> upward = a;
      kernels().scale_and_add(upward.data() + 1, b[0].data() + 1, f, count);
      for (std::size_t j = 1; j <= count; ++j) {
        // Stored, so that this loop rounds each product on its own too.
        volatile double product = a[j] * f;
        ASSERT_TRUE(same(upper[j], product) && same(lower[j], b[0][j] + product)) << count << " " << j;
        ASSERT_TRUE(same(upward[j], product + b[0][j])) << count << " " << j;
      }
      // The pivoted inverse by one to eight rows at once, against the row
      // operations one after another.
      for (int rows = 1; rows <= kRows; ++rows) {
        const double* sources[kRows];
        for (int q = 0; q < rows; ++q) sources[q] = b[q].data() + 1;
        std::vector<double> pivoted = a;
        kernels().subtract_multiples(pivoted.data() + 1, sources, factors, rows, count);
        EXPECT_EQ(pivoted[0], a[0]) << "written before the row";
        for (std::size_t j = 1; j <= count; ++j) {
          volatile double element = a[j];
          for (int q = 0; q < rows; ++q) {
            volatile double subtracted = factors[q] * b[q][j];
            element = element - subtracted;
          }
          ASSERT_TRUE(same(pivoted[j], element)) << rows << " " << count << " " << j;
        }
      }
    }
  }
}

// A block of pivot rows by strips: one to six target rows at once, blocks
// of one to 64 pivot rows, every width up to a few strips and a tail,
// against the row operations one after another, with values at the ends of
// the range, zeros of both signs, infinities and NaNs among them.
TEST_P(RowKernels, PackedStripsGiveTheRowOperationsBits) {
  std::mt19937_64 random(9);
  std::uniform_real_distribution<double> mantissa(-1, 1);
  std::uniform_int_distribution<int> exponent(-1080, 1030);
  const double specials[] = {0.0, -0.0, std::numeric_limits<double>::infinity(),
                             std::numeric_limits<double>::quiet_NaN(), 0x1p-1074};
  const auto value = [&](int k) {
    if (k % 11 == 0) return specials[(k / 11) % 5];
    return std::ldexp(mantissa(random), k % 3 == 0 ? exponent(random) : 0);
  };
  constexpr std::size_t kWide = zeva::detail::kPackedWidth;
  for (const int depth : {1, 7, 64})
    for (std::size_t count = 0; count <= kLongest; ++count) {
      // The pivot rows, and their strips.
      std::vector<std::vector<double>> sources(depth, std::vector<double>(count));
      std::vector<double> packed((count + kWide - 1) / kWide * depth * kWide, 0.0);
      int k = 0;
      for (int q = 0; q < depth; ++q)
        for (std::size_t j = 0; j < count; ++j) {
          sources[q][j] = value(++k);
          packed[j / kWide * depth * kWide + q * kWide + j % kWide] = sources[q][j];
        }
      for (int rows = 1; rows <= zeva::detail::kMostPackedRows; ++rows) {
        std::vector<std::vector<double>> targets(rows, std::vector<double>(count + 2));
        std::vector<std::vector<double>> factors(rows, std::vector<double>(depth));
        double* target_rows[zeva::detail::kMostPackedRows];
        const double* factor_rows[zeva::detail::kMostPackedRows];
        for (int i = 0; i < rows; ++i) {
          for (double& x : targets[i]) x = value(++k);
          for (double& f : factors[i]) f = value(++k);
          target_rows[i] = targets[i].data() + 1;
          factor_rows[i] = factors[i].data();
        }
        const auto before = targets;
        kernels().subtract_packed(target_rows, factor_rows, rows, packed.data(), depth, count);
        for (int i = 0; i < rows; ++i) {
          EXPECT_TRUE(same(targets[i][0], before[i][0]) && same(targets[i][count + 1], before[i][count + 1]))
              << "written beside the row";
          for (std::size_t j = 0; j < count; ++j) {
            volatile double element = before[i][j + 1];
            for (int q = 0; q < depth; ++q) {
              volatile double subtracted = factors[i][q] * sources[q][j];
              element = element - subtracted;
            }
            ASSERT_TRUE(same(targets[i][j + 1], element)) << depth << " " << count << " " << rows << " " << j;
          }
        }
      }
    }
}

INSTANTIATE_TEST_SUITE_P(Sets, RowKernels,
                         ::testing::Values(instruction_set::kBaseline, instruction_set::kAvx2,
                                           instruction_set::kAvx512),
                         [](const ::testing::TestParamInfo<instruction_set>& info) {
                           switch (info.param) {
                             case instruction_set::kAvx2:
                               return std::string("avx2");
                             case instruction_set::kAvx512:
                               return std::string("avx512");
                             case instruction_set::kBaseline:
                               break;
                           }
                           return std::string("baseline");
                         });

}  // namespace
