// The built program, run as a user runs it: scripted standard input, files in
// a scratch folder that is its working folder, and what it wrote.
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace test {

// Files of the scratch folder: a name (with folders, if any) and the contents.
using Files = std::vector<std::pair<std::string, std::string>>;

struct Outcome {
  std::string out;
  int status = -1;
  std::string err;
  long peak_kib = 0;  // the most memory the program held
};

// Replaces the calling process (a forked child) with the program, run under
// the command that ZEVA_SESSION_LAUNCHER names when it is set (valgrind,
// for instance).
[[noreturn]] void exec_zeva(const std::vector<std::string>& arguments);

// Runs the program in a scratch folder holding `files`, with `input` on
// standard input; standard output goes to a file of the folder, or to
// `stdout_to` (/dev/full, say). The folder is gone afterwards.
Outcome run_zeva(const std::string& input, const Files& files = {},
                 const std::vector<std::string>& arguments = {}, const char* stdout_to = nullptr);

// Runs `command` with sh in the folder `dir`, standard input empty and the
// program's own folder first on PATH, so that `zeva` is the program built;
// `out` is what it wrote to standard output and standard error together.
Outcome run_shell(const std::string& command, const std::string& dir);

}  // namespace test
