// Whether the exact determinant of a matrix of doubles is zero: each element
// is a binary fraction, so the determinant of the stored values is a number
// with no rounding at all, and its being zero is decided with certainty, in
// 64- and 128-bit integers (and GMP's, for a kernel vector of thousands of
// bits), whatever the size and the exponents.
//
// Each row, times a power of two, becomes a row of integers (which changes
// the determinant by a non-zero factor). Its determinant modulo a prime p,
// by elimination modulo p, proves it non-zero whenever it is non-zero mod
// p, which for a regular matrix the first prime almost always is: beyond 12
// rows first 2^19 - 1, without exchanges (unpivoted_residues.h), which only
// ever proves it non-zero; then 2^31 - 1, whose elimination runs in
// vectors, then primes of 62 bits. A residue of zero is followed up three
// ways, all certain:
//  - an integer vector y != 0 with A·y = 0 or y·A = 0, found from the kernel
//    mod p by rational reconstruction (the small prime's first, then the
//    first 62-bit prime's) and checked exactly (sums of products of doubles
//    and 64-bit integers, in integers of 2300 bits), proves the determinant
//    zero;
//  - so does a kernel vector of large entries, found by p-adic lifting from
//    the small prime's elimination and checked exactly (kernel_lift.h);
//  - otherwise further primes: one with a non-zero residue proves it non-zero,
//    and once the product of the primes exceeds twice Hadamard's bound on
//    |det| of the integer rows, each column also divided by the power of two
//    common to its elements, a zero residue for all of them proves it zero.
#pragma once

#include <cstddef>

namespace zeva::detail {

enum class exact_verdict {
  kZero,
  kNonZero,
  kNoMemory,  // the workspace could not be had
};

class team;

// The verdict for the n x n matrix of finite doubles, row by row. Up to
// kVerdictStackRows rows its workspace is on the stack; beyond, it is one
// block of the heap. Large matrices are eliminated on the shared team, or
// on one of their own.
exact_verdict exact_det_verdict(const double* a, int n, team* shared = nullptr);

}  // namespace zeva::detail
