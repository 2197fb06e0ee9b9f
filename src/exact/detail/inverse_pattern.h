// The elements of an inverse that are zero by the matrix's pattern of zeros
// alone, whatever its other elements: an inverse of a triangular, a block
// diagonal or a permuted matrix has them by the thousand, and no enclosure
// of floating point can tell a zero's sign.
#pragma once

#include <cstdint>

namespace zeva::detail {

// For the n x n matrix a (row by row), the elements (i, j) of its inverse
// that its pattern proves zero, should it be regular, as `zero[i·n + j]` = 1
// (0 for the others); or, with *singular, that no perfect matching of its
// non-zeros exists, so that every term of its determinant is zero. With the columns matched to the rows (a
// perfect matching of non-zero elements, which a regular matrix has) the matrix a·P has a diagonal of
// non-zeros; where j cannot be reached from v along the non-zero elements of a·P (u to w where (a·P)_uw !=
// 0), a·P is block triangular with v's reach apart from j, and element (σ(v), j) of the inverse is zero.
// False (nothing written) when the work's memory cannot be had; true with `*any` false when no element is
// zero by the pattern, as for every matrix whose graph is strongly connected.
bool pattern_zeros(const double* a, int n, std::uint8_t* zero, bool* any, bool* singular);

}  // namespace zeva::detail
