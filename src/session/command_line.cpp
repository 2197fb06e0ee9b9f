#include "session/command_line.h"

#include <cstdio>
#include <cstring>

namespace zeva {
namespace {

constexpr const char* kUsage =
    "Usage: zeva [--help | --version]\n"
    "Inverts real matrices. At its prompt, type the name of a matrix file, or\n"
    "  /k  to type a matrix in, element by element\n"
    "  /h  for help on the file format\n"
    "  /e  to quit\n"
    "The program shows each matrix and its inverse, or says why there is none.\n"
    "\n"
    "Options:\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

bool is(const char* argument, const char* short_form, const char* long_form) {
  return std::strcmp(argument, short_form) == 0 || std::strcmp(argument, long_form) == 0;
}

}  // namespace

int answer_command_line(int argc, char** argv) {
  for (int k = 1; k < argc; ++k)
    if (!is(argv[k], "-h", "--help") && !is(argv[k], "-V", "--version")) {
      (void)std::fprintf(stderr, "zeva: unknown option '%s'\nTry 'zeva --help' for more information.\n",
                         argv[k]);
      return 2;
    }
  (void)std::fputs(is(argv[1], "-h", "--help") ? kUsage : "zeva " ZEVA_VERSION "\n", stdout);
  return 0;
}

}  // namespace zeva
