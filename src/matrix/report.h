// How every operation of the library reports a failure: it writes its message
// to standard output exactly as it stands, with nothing added, and hands back
// its failure value in the same statement, so no path can print and go on.
#pragma once

#include "platform/format.h"

namespace zeva {

template <typename T>
T fail(const char* message, T failure) {
  write_text(message);
  return failure;
}

inline double* fail_null(const char* message) { return fail<double*>(message, nullptr); }

// get_sub_matrix's memory message, with the size of an n2 x m2 block in whole
// kilobytes; also said by the operations whose temporary rows it would have
// made.
double* fail_sub_matrix_memory(int n2, int m2);

}  // namespace zeva
