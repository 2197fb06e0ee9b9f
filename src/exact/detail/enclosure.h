// The inverse of a matrix of doubles enclosed in floating point: each
// element of the exact inverse within a proven distance of a sum of a few
// doubles, and rounded where that proves which double is nearest.
#pragma once

#include <cstdint>

#include "kernels/detail/row_kernels.h"

namespace zeva::detail {

class team;

// What the enclosure did.
struct enclosure_report {
  bool regular = false;   // ‖I − B·C‖∞ < 1 proven: the matrix is regular
  int terms = 0;          // the doubles summed for each element at the last round
  long long decided = 0;  // the elements it proved and wrote
};

// For the n x n matrix of finite doubles a (row by row): every
// element (i, j) with decided[i·n + j] = 0 whose nearest double the
// enclosure proves is written to inverse[i·n + j] and marked decided. The
// others it encloses (an exact zero, a tie, an element within the
// enclosure's width of a point halfway between two doubles) are left
// undecided, their place holding a double near them, unproven; all are
// left as they are where the matrix is too ill-conditioned for an
// approximate inverse in doubles.
//
// B = D·A, each row scaled by a power of two; C ≈ B⁻¹ its pivoted inverse.
// The first residual H = I − B·C is computed with the products split
// exactly (FMA) and summed by error-free additions in two levels, with a
// proven bound on what the last level loses; ‖H‖∞ ≤ η < 1 proves the
// matrix regular, and B⁻¹ = C·(I − H)⁻¹.
//
// Where η < 2^-30, X = C + C·Ĥ + (C·Ĥ)·Ĥ, the series of (I − H)⁻¹ to its
// third term with both products in doubles, is bounded directly: the
// products' errors and what the series leaves out are of the order of u·η
// and η³ of C. Otherwise X = C + C·Ĥ, and its residual goes on from the
// first one's sums.
//
// For the columns that still have elements left, X = X₁ + ... + X_t is
// refined from its residual R = I − B·X, computed anew in three levels,
// each new term C·R̂: B⁻¹ − X = C·Y with Y = R + H·Y gives |B⁻¹ − X| ≤
// |C|·|R| + (|C|·h)·y elementwise, h the row sums of |H| and y_j = max_i
// |R|_ij / (1 − η). Every bound is computed in rounding to nearest and
// raised by the most its roundings can take from it (and by 2^-1000 for
// any underflow). False (and *no_memory) when its memory cannot be had.
//
// Its loops run with AVX-512, or AVX2 and FMA, where the processor has
// them, and as plain loops elsewhere or with `plain`, so that the tests can
// check each.
bool enclosed_inverse(const double* a, int n, team* shared, double* inverse, std::uint8_t* decided,
                      enclosure_report* report, bool* no_memory, bool plain = false);

// out (n x c) = left (n x n) · right (n x c), or |left|·right with
// `magnitudes`, rows on the team: each element within γ_n·Σ_k |left_ik|·
// |right_kj| of the exact sum (γ_n = n·u / (1 − n·u)), without underflow,
// as the bounds above take it, with the enclosure's `loops`.
void enclosure_product(const double* left, bool magnitudes, const double* right, double* out, int n, int c,
                       team* shared, instruction_set loops);

}  // namespace zeva::detail
