// The elements of a matrix text, read one way for the library's reader and
// the program's file mode alike; each reports where it stopped in its own
// words.
#pragma once

#include "platform/detail/scan.h"

namespace zeva::detail {

// Where a reading of elements stopped: nowhere (all were read), at an
// element the text ends before, or at one that is no number.
struct elements_read {
  enum class stop { kNone, kMissing, kNotANumber };
  stop stopped = stop::kNone;
  int row = 0;  // 1-based, of the element it stopped at
  int column = 0;
};

// The n x m elements, row by row, into the block matr (as set_matr), up to
// the first that cannot be read: each the longest number its text starts
// with, which leaves what follows to the next read, or, `whole`, only a
// number that its text is all of up to the next white space or the end.
// errno is 0 before each read, so that a read error leaves its own.
elements_read scan_elements(scan_reader& reader, double* matr, int n, int m, bool whole);

}  // namespace zeva::detail
