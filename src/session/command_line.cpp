#include "session/command_line.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/detail/quote.h"
#include "session/file_mode.h"

namespace zeva {
namespace {

constexpr const char* kUsage =
    "Usage: zeva [OPTION]... [FILE]...\n"
    "Inverts real matrices.\n"
    "\n"
    "Without FILE, a dialogue: at its prompt, type the name of a matrix file, or\n"
    "  /k  to type a matrix in, element by element\n"
    "  /h  for help on the file format\n"
    "  /e  to quit\n"
    "It shows each matrix and its inverse, or says why there is none.\n"
    "\n"
    "With FILEs (- is standard input), no dialogue: each inverse is written to\n"
    "standard output in the format its FILE was read in, each element as the\n"
    "shortest text that reads back to the same number; a FILE that fails is\n"
    "named on standard error with the reason. Exit status 0 when every inverse\n"
    "was written, 1 otherwise, 2 for a usage error.\n"
    "\n"
    "The inverses of FILEs, and of the dialogue with --exact, are exact: each\n"
    "element is the double nearest the exact inverse of the numbers read, every\n"
    "digit proven. On large matrices that costs about three times the dialogue's\n"
    "inverse, and far more on matrices near singular.\n"
    "\n"
    "Formats: zeva, the matrix file (the row and column counts, then the\n"
    "elements), for any other name and for -; csv and tsv, a row per line, for\n"
    "names ending in .csv and .tsv; rows, a row per line of numbers separated\n"
    "by blanks; mtx, MatrixMarket, for names ending in .mtx.\n"
    "\n"
    "Options:\n"
    "  --digits N     with FILEs, write N significant digits (1 to 17)\n"
    "  --from FORMAT  read every FILE in FORMAT, whatever its name\n"
    "  --to FORMAT    write the inverses in FORMAT\n"
    "  --exact        without FILE, the dialogue shows exact inverses\n"
    "  --             end of the options: what follows are FILEs\n"
    "  -h, --help     show this help and exit\n"
    "  -V, --version  show the version and exit\n";

bool is(const char* argument, const char* short_form, const char* long_form) {
  return std::strcmp(argument, short_form) == 0 || std::strcmp(argument, long_form) == 0;
}

int usage_error(const char* what, const char* argument) {
  (void)std::fprintf(stderr, "zeva: %s %s\nTry 'zeva --help' for more information.\n", what,
                     quote_text(argument).c_str());
  return 2;
}

constexpr const char* kFormatsTaken = "takes zeva, csv, tsv, rows or mtx, not";

// N of --digits N: 1 to 17, or 0.
int digits_of(const char* text) {
  int digits = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, digits);
  return error == std::errc() && stop == end && digits >= 1 && digits <= 17 ? digits : 0;
}

}  // namespace

int answer_command_line(int argc, char** argv, bool* exact_dialogue) {
  std::vector<const char*> files;
  file_mode_options chosen;
  bool exact = false;
  bool help = false;
  bool version = false;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const char* argument = argv[k];
    if (options && std::strcmp(argument, "--") == 0) {
      options = false;
    } else if (options && is(argument, "-h", "--help")) {
      help = true;
    } else if (options && is(argument, "-V", "--version")) {
      version = true;
    } else if (options && std::strcmp(argument, "--exact") == 0) {
      exact = true;
    } else if (options && std::strcmp(argument, "--digits") == 0) {
      if (k + 1 >= argc || digits_of(argv[k + 1]) == 0)
        return usage_error("--digits takes a number from 1 to 17, not", k + 1 < argc ? argv[k + 1] : "");
      chosen.digits = digits_of(argv[++k]);
    } else if (options && (std::strcmp(argument, "--from") == 0 || std::strcmp(argument, "--to") == 0)) {
      matrix_format format = matrix_format::kZeva;
      if (k + 1 >= argc || !format_named(argv[k + 1], &format))
        return usage_error((std::string(argument) + " " + kFormatsTaken).c_str(),
                           k + 1 < argc ? argv[k + 1] : "");
      (argument[2] == 'f' ? chosen.from : chosen.to) = format;
      ++k;
    } else if (options && argument[0] == '-' && argument[1] != '\0') {
      return usage_error("unknown option", argument);
    } else {
      files.push_back(argument);
    }
  }
  if (help || version) {
    (void)std::fputs(help ? kUsage : "zeva " ZEVA_VERSION "\n", stdout);
    return 0;
  }
  if (files.empty()) {
    const char* option = chosen.digits != 0 ? "--digits"
                         : chosen.from      ? "--from"
                         : chosen.to        ? "--to"
                                            : nullptr;
    if (option != nullptr)
      return usage_error((std::string(option) + " needs a FILE: none after").c_str(), option);
    *exact_dialogue = exact;
    return -1;
  }
  return invert_files(files, chosen);
}

}  // namespace zeva
