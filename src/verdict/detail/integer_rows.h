// A matrix of doubles as rows of integers: each element a binary fraction
// m·2^k, each row times the power of two that makes all of its elements
// integers, which changes the determinant by a non-zero factor only.
#pragma once

#include <bit>
#include <cstddef>

#include "platform/detail/integers.h"

namespace zeva::detail {

// A double as m·2^k, m an odd integer of at most 53 bits with the sign of x
// (0 for a zero), so that small integers stay small.
struct Binary {
  i64 m;
  int k;
};

inline Binary binary_of(double x) {
  const u64 bits = std::bit_cast<u64>(x);
  const int field = static_cast<int>((bits >> 52) & 0x7ff);
  u64 m = bits & ((u64{1} << 52) - 1);
  int k = -1074;
  if (field != 0) {
    m |= u64{1} << 52;
    k = field - 1075;
  }
  if (m == 0) return {0, 0};
  const int zeros = std::countr_zero(m);
  m >>= zeros;
  k += zeros;
  return {(bits >> 63) != 0 ? -static_cast<i64>(m) : static_cast<i64>(m), k};
}

// The matrix or its transpose, element (i, j) 0-based.
struct View {
  const double* a;
  int n;
  bool transposed;
  double operator()(int i, int j) const {
    return transposed ? a[static_cast<std::size_t>(j) * n + i] : a[static_cast<std::size_t>(i) * n + j];
  }
};

// The powers of two that make the view's elements integers: element (i, j)
// times 2^-(row[i] + column[j]), or 2^-row[i] where there are no column
// factors. Each is a non-zero factor of the determinant.
struct Scaling {
  const int* row;
  const int* column = nullptr;
  int of(int i, int j) const { return row[i] + (column != nullptr ? column[j] : 0); }
};

// The residues of the integer rows i = first, first + step, ... of the view
// modulo the field's prime.
template <class Field>
void reduce_rows(const View& a, const Scaling& scale, const Field& field, typename Field::residue* residues,
                 int first, int step) {
  for (int i = first; i < a.n; i += step)
    for (int j = 0; j < a.n; ++j) {
      const Binary x = binary_of(a(i, j));
      residues[static_cast<std::size_t>(i) * a.n + j] =
          x.m == 0 ? 0 : field.residue_of(x.m, x.k - scale.of(i, j));
    }
}

// log2 of Hadamard's bound on |det| of the scaled integers, rounded up:
// each row's Euclidean length is at most sqrt(n) times its largest
// magnitude.
double hadamard_bits(const View& a, const Scaling& scale);

// The least exponent of each row of the view; false for a row of zeros.
bool row_lows(const View& a, int* low);

// The least exponent of each column of the integer rows that `row_low`
// makes (0 for a column of zeros): with them, each column's power of two
// common to all of its elements is gone as well.
void column_lows(const View& a, const int* row_low, int* column_low);

}  // namespace zeva::detail
