// The program's command line: --help and --version, and nothing else.
#pragma once

namespace zeva {

// For a command line with arguments: writes the usage (--help, -h) or the
// version (--version, -V) to standard output and gives 0, or for anything
// else says so on standard error and gives 2. The dialogue runs only
// without arguments.
int answer_command_line(int argc, char** argv);

}  // namespace zeva
