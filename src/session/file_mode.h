// zeva FILE...: each matrix file's inverse written to standard output, at
// full precision, for scripts.
#pragma once

#include <optional>
#include <vector>

#include "formats/formats.h"

namespace zeva {

struct file_mode_options {
  int digits = 0;                     // 0: the shortest text of each element
  std::optional<matrix_format> from;  // else chosen by each file's name
  std::optional<matrix_format> to;    // else the format read
};

// Inverts each file ("-" is standard input) as the dialogue inverts a named
// file, read in the format `from` names, else the one its name's ending
// chooses (standard input: the matrix file format), and writes each inverse
// in the format `to` names, else the format it was read in, as formats.h
// says. Each inverse is matrix_zeva_exact's: every element the double
// nearest the exact inverse of the doubles read. A file that fails gets one
// line on standard error, "zeva: FILE: " and the reason, and nothing on
// standard output; an inverse whose condition number exceeds 10^10 is
// followed by a warning there. 0 when every inverse was written, else 1.
int invert_files(const std::vector<const char*>& files, const file_mode_options& options);

}  // namespace zeva
