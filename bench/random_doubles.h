// The benchmarks' random matrices: the same n x n doubles in (-1, 1) for
// every benchmark of that size, so that their times compare.
#pragma once

#include <random>
#include <vector>

namespace bench {

inline std::vector<double> random_doubles(int n) {
  std::mt19937_64 random(static_cast<unsigned>(n));
  std::uniform_real_distribution<double> entry(-1, 1);
  std::vector<double> matr(static_cast<std::size_t>(n) * n);
  for (double& x : matr) x = entry(random);
  return matr;
}

}  // namespace bench
