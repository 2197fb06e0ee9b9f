// zeva FILE...: each matrix file's inverse written to standard output, at
// full precision, for scripts.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "formats/formats.h"

namespace zeva {

struct file_mode_options {
  int digits = 0;                     // 0: the shortest text of each element
  std::optional<matrix_format> from;  // else chosen by each file's name
  std::optional<matrix_format> to;    // else the format read
  bool as_written = false;            // each number the rational its text denotes
  bool fractions = false;             // each element an exact fraction
  const char* output = nullptr;       // the one file's inverse written there
  const char* output_dir = nullptr;   // each inverse written there, under its file's name
};

// Inverts each file ("-" is standard input) as the dialogue inverts a named
// file, read in the format `from` names, else the one its name's ending
// chooses (standard input: the matrix file format), and writes each inverse
// in the format `to` names, else the format it was read in, as formats.h
// says. Each inverse is matrix_zeva_exact's: every element the double
// nearest the exact inverse of the doubles read; with as_written,
// matrix_zeva_as_written's of the numbers' texts, and with fractions each
// element its exact fraction. A file that fails gets one line on standard
// error, "zeva: FILE: " and the reason, and no inverse; an inverse whose
// condition number exceeds 10^10 is followed by a warning there. On
// standard output the inverses of several files are separated by an empty
// line, where a file that failed leaves its place empty; into `output`, or
// into `output_dir`, each goes through a new file that replaces the old one
// only once it is whole. 0 when every inverse was written, else 1.
int invert_files(const std::vector<const char*>& files, const file_mode_options& options);

// Where --output-dir puts the inverse of `path`: in `folder`, under the
// last part of the path's name.
std::string output_in_folder(const char* folder, const char* path);

}  // namespace zeva
