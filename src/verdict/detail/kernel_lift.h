// The proof of a zero determinant where the kernel vector is of large
// height, as for a product B·C of small integers (B n x (n-1)), whose kernel
// entries are minors of n - 1 rows: a kernel vector found by p-adic lifting
// (Dixon's method) in as many steps as its own size needs, and checked
// exactly, instead of one elimination per 62-bit prime until Hadamard's
// bound is passed.
//
// The integer rows' elimination modulo 2^31 - 1 gives the rank r
// modulo p, the pivot rows R and columns P, and the first column f without
// a pivot. With y_f = 1 and y = 0 at the other columns without a pivot, the
// r x r system A[R, P]·y_P = -A[R, f] is regular; its solution modulo p^k
// grows by one digit per step, each step a solve modulo p and a product
// with the integer rows. From time to time it is made a rational vector by
// rational reconstruction and its integer multiple v is checked: A·v = 0
// exactly proves the determinant zero. Where A has a larger rank than its
// residues (p divides every r + 1 minor), or where the determinant is not
// zero at all, the check fails on a row outside R once the solution is
// exact, and the lifting gives up.
#pragma once

#include <cstdint>

#include "verdict/detail/integer_rows.h"

namespace zeva::detail {

class team;

// The rows' elimination modulo 2^31 - 1 through every column, as
// ModularElimination leaves it (the integer rows with the rows' powers of
// two taken out): the residues, which the lifting changes, and each row's
// pivot column or -1.
struct small_elimination {
  std::uint32_t* residues;
  const int* pivot_of;
};

// Whether a kernel vector of the view's integer rows, with the powers of two
// of `scale` (rows and columns) taken out, is found from the rows'
// elimination, in which some column has no pivot, and checked exactly.
// False also where an integer element has more than 62 bits or the
// workspace cannot be had. On the shared team, or on one of its own.
bool lifted_kernel_shown(const View& a, const Scaling& scale, const small_elimination& rows, team* shared);

}  // namespace zeva::detail
