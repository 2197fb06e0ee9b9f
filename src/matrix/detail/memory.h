// The memory of matrices, and what the library says when it is short.
#pragma once

namespace zeva::detail {

// A zero-filled block for an n x m matrix, without a message: null unless
// both counts are at least 1 and the memory can be had. The operations that
// make matrices take their blocks here and report a null in their own words.
double* matrix_block(int n, int m);

// get_sub_matrix's memory message, with the size of an n2 x m2 block in whole
// kilobytes; also said by the operations whose temporary rows it would have
// made. Returns null.
double* fail_sub_matrix_memory(int n2, int m2);

}  // namespace zeva::detail
