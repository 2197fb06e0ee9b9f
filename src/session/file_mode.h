// zeva FILE...: each matrix file's inverse written to standard output in the
// matrix file format, at full precision, for scripts.
#pragma once

#include <vector>

namespace zeva {

// Inverts each file ("-" is standard input) as the dialogue inverts a named
// file, and writes each inverse as the counts on a line, then one line per
// row, its elements separated by one blank: the shortest text that reads back
// to the same double, or "%.<digits>g" with digits from 1 to 17. A file that
// fails gets one line on standard error, "zeva: FILE: " and the reason, and
// nothing on standard output; an inverse whose condition number exceeds
// 10^10 is followed by a warning there. 0 when every inverse was written,
// else 1.
int invert_files(const std::vector<const char*>& files, int digits);

}  // namespace zeva
