// A first, fast try at proving a large matrix's determinant non-zero: its
// integer rows eliminated without exchanges modulo the prime 2^19 - 1, the
// residues held in doubles, so that a block's products are summed exactly
// by the same strips in registers as the pivoted inverse's.
#pragma once

#include "verdict/detail/integer_rows.h"

namespace zeva::detail {

class team;

// True when every leading principal minor of the view's integer rows is
// non-zero modulo 2^19 - 1: then their determinant is non-zero modulo that
// prime, and the matrix's determinant is not zero. False otherwise, and
// where the work's memory cannot be had: that decides nothing.
bool unpivoted_residues_regular(const View& a, const Scaling& scale, team* shared);

}  // namespace zeva::detail
