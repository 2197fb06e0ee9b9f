/*
 * Turns the program's arguments into an exit status or the decision to open the dialogue. One pass
 * over argv collects FILEs and options, with valued_option() consuming those that take a value;
 * checks on how they combine follow, and only then does invert_files() get the list. A usage error
 * is printed where it is found and its status 2 returned straight up, so no inverse is written
 * after one.
 */
#include "session/command_line.h"

#include <sys/stat.h>

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/detail/quote.h"
#include "session/file_mode.h"

namespace zeva {
namespace {

// The range of --digits and the format names stand here as text only; digits_of(), kFormatsTaken
// and the error messages repeat them and have to change along with it.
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
    "named on standard error with the reason. The inverses of several FILEs are\n"
    "separated by an empty line, where a FILE that failed leaves its place\n"
    "empty. Exit status 0 when every inverse was written, 1 otherwise, 2 for a\n"
    "usage error.\n"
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
    "Options (a value also as --digits=N, --from=FORMAT, ..., -oFILE):\n"
    "  --digits N          with FILEs, write N significant digits (1 to 17)\n"
    "  --from FORMAT       read every FILE in FORMAT, whatever its name\n"
    "  --to FORMAT         write the inverses in FORMAT\n"
    "  --as-written        take each number as the exact fraction its text\n"
    "                      denotes (0.1 is 1/10), not as the double nearest it\n"
    "  --fractions         write each element as its exact fraction (-2/3)\n"
    "  -o, --output FILE   write the inverse of the one FILE into FILE\n"
    "  --output-dir DIR    write the inverse of each FILE into DIR, under the\n"
    "                      FILE's own name\n"
    "  --exact             without FILE, the dialogue shows exact inverses\n"
    "  --                  end of the options: what follows are FILEs\n"
    "  -h, --help          show this help and exit\n"
    "  -V, --version       show the version and exit\n";

int usage_error(const std::string& what) {
  (void)std::fprintf(stderr, "zeva: %s\nTry 'zeva --help' for more information.\n", what.c_str());
  return 2;
}

// The same, with the argument at fault quoted after what is wrong with it.
int usage_error(const std::string& what, const char* argument) {
  return usage_error(what + " " + quote_text(argument));
}

constexpr const char* kFormatsTaken = "takes zeva, csv, tsv, rows or mtx, not";

// N of --digits N: 1 to 17, or 0.
int digits_of(const char* text) {
  // Zero is free to mean failure, and chosen.digits is later read as not given when it is 0.
  // from_chars takes neither blanks nor a plus sign, so "17" gives 17 while "+5", "5x" and "18"
  // give 0.
  int digits = 0;
  const char* end = text + std::strlen(text);
  const auto [stop, error] = std::from_chars(text, end, digits);
  return error == std::errc() && stop == end && digits >= 1 && digits <= 17 ? digits : 0;
}

// The options that take a value: "--name VALUE" or "--name=VALUE", and
// "-o VALUE" or "-oVALUE" for the one with a short form.
struct Valued {
  const char* name;
  const char* short_name;
};
constexpr Valued kValued[] = {{"--digits", nullptr},
                              {"--from", nullptr},
                              {"--to", nullptr},
                              {"--output", "-o"},
                              {"--output-dir", nullptr}};

// The option of kValued that argv[*k] names, with *k moved past it and its
// value, or null when it names none; *value is null when the value is
// missing.
const char* valued_option(int argc, char** argv, int* k, const char** value) {
  const char* argument = argv[*k];
  *value = nullptr;
  for (const Valued& option : kValued) {
    const std::size_t length = std::strlen(option.name);
    const bool short_form = option.short_name != nullptr && std::strncmp(argument, option.short_name, 2) == 0;
    if (std::strcmp(argument, option.name) == 0 || (short_form && argument[2] == '\0')) {
      // The next argument is the value whatever it looks like: in "--digits --exact" it is
      // "--exact", which digits_of() then refuses. *k moves only here, so that the caller's loop
      // steps past both.
      if (*k + 1 < argc) *value = argv[++*k];
      return option.name;
    }
    // The '=' has to follow the name directly, which keeps "--output-dir=d" from matching
    // "--output". "--from=" gives an empty value, not a null one, and the caller refuses both.
    if (std::strncmp(argument, option.name, length) == 0 && argument[length] == '=') {
      *value = argument + length + 1;
      return option.name;
    }
    // Reached with text right after the short name: "-oa.csv" gives "a.csv", and "-o=a.csv" gives
    // "=a.csv", since the short form has no equals sign.
    if (short_form) {
      *value = argument + 2;
      return option.name;
    }
  }
  return nullptr;
}

// Whether two paths name one existing file.
bool same_file(const char* a, const char* b) {
  struct stat first = {};
  struct stat second = {};
  // Device and inode identify a file, so "a", "./a" and a link to it count as one. A path that
  // does not exist yet matches nothing, itself included.
  return stat(a, &first) == 0 && stat(b, &second) == 0 && first.st_dev == second.st_dev &&
         first.st_ino == second.st_ino;
}

// What the outputs of -o and --output-dir cannot be: a name two FILEs
// share, or one of the FILEs themselves (whose inverse would replace it).
int output_clash(const std::vector<const char*>& files, const file_mode_options& chosen) {
  if (chosen.output != nullptr && chosen.output_dir != nullptr)
    return usage_error("-o and --output-dir do not go together");
  if (chosen.output != nullptr && files.size() > 1)
    return usage_error("-o takes the inverse of one FILE, not of " + std::to_string(files.size()) +
                       ": give --output-dir DIR for several");
  if (chosen.output == nullptr && chosen.output_dir == nullptr) return 0;
  std::vector<std::string> targets;
  for (const char* path : files) {
    if (chosen.output_dir != nullptr && std::strcmp(path, "-") == 0)
      return usage_error("--output-dir names each inverse after its FILE, and standard input has no name:",
                         path);
    // One target per FILE, in order, so that index k means the same in both lists; with -o there
    // is exactly one, as the number of FILEs was checked above.
    targets.push_back(chosen.output != nullptr ? chosen.output : output_in_folder(chosen.output_dir, path));
  }
  for (std::size_t k = 0; k < targets.size(); ++k) {
    // The text comparison catches targets that do not exist yet, such as a/m.csv and b/m.csv both
    // going to m.csv in DIR; same_file() catches existing ones that links make one.
    for (std::size_t other = 0; other < k; ++other)
      if (targets[other] == targets[k] || same_file(targets[other].c_str(), targets[k].c_str()))
        return usage_error("--output-dir would write the inverses of " + quote_text(files[other]) + " and " +
                               quote_text(files[k]) + " into one file,",
                           targets[k].c_str());
    // Compared with every FILE, not only its own: the inverse of the first could otherwise replace
    // the second.
    for (const char* path : files)
      if (same_file(targets[k].c_str(), path))
        return usage_error("the inverse of " + quote_text(files[k]) + " would replace the FILE", path);
  }
  return 0;
}

}  // namespace

// Returns -1 when the dialogue should start, otherwise the exit status. *exact_dialogue is set
// only along with -1, so after any other answer it holds what the caller put there.
int answer_command_line(int argc, char** argv, bool* exact_dialogue) {
  std::vector<const char*> files;
  file_mode_options chosen;
  bool exact = false;
  bool help = false;
  bool version = false;
  bool options = true;
  for (int k = 1; k < argc; ++k) {
    const char* argument = argv[k];
    const char* value = nullptr;
    // May move k past a separate value, so that the loop's own step lands on the next argument.
    // After "--" it is not asked, and even "--to" is a FILE.
    const char* option = options ? valued_option(argc, argv, &k, &value) : nullptr;
    // A lone "-" counts as a FILE, and so does an empty argument, which has no leading dash.
    if (option == nullptr && (!options || argument[0] != '-' || argument[1] == '\0')) {
      files.push_back(argument);
    } else if (option == nullptr) {
      if (std::strcmp(argument, "--") == 0) {
        options = false;
      } else if (std::strcmp(argument, "-h") == 0 || std::strcmp(argument, "--help") == 0) {
        help = true;
      } else if (std::strcmp(argument, "-V") == 0 || std::strcmp(argument, "--version") == 0) {
        version = true;
      } else if (std::strcmp(argument, "--exact") == 0) {
        exact = true;
      } else if (std::strcmp(argument, "--as-written") == 0) {
        chosen.as_written = true;
      } else if (std::strcmp(argument, "--fractions") == 0) {
        chosen.fractions = true;
      } else {
        return usage_error("unknown option", argument);
      }
    } else if (std::strcmp(option, "--digits") == 0) {
      if (value == nullptr || digits_of(value) == 0)
        return usage_error("--digits takes a number from 1 to 17, not", value != nullptr ? value : "");
      chosen.digits = digits_of(value);
    } else if (std::strcmp(option, "--from") == 0 || std::strcmp(option, "--to") == 0) {
      matrix_format format = matrix_format::kZeva;
      if (value == nullptr || !format_named(value, &format))
        return usage_error(std::string(option) + " " + kFormatsTaken, value != nullptr ? value : "");
      (option[2] == 'f' ? chosen.from : chosen.to) = format;
    } else {
      if (value == nullptr || *value == '\0')
        return usage_error(std::string(option) + " takes a file name, not", value != nullptr ? value : "");
      (std::strcmp(option, "--output") == 0 ? chosen.output : chosen.output_dir) = value;
    }
  }
  // Comes after the loop, so "--help --bogus" is still a usage error, but before the checks below,
  // so "--help --digits 5" without a FILE prints the help. Help wins over the version.
  if (help || version) {
    (void)std::fputs(help ? kUsage : "zeva " ZEVA_VERSION "\n", stdout);
    return 0;
  }
  if (chosen.fractions && chosen.digits != 0) return usage_error("--digits does not go with --fractions");
  if (files.empty()) {
    // Picks the first option given that means nothing without a FILE, to name it in the error.
    // --exact is absent, since it belongs to the dialogue.
    const char* option = chosen.digits != 0             ? "--digits"
                         : chosen.from                  ? "--from"
                         : chosen.to                    ? "--to"
                         : chosen.as_written            ? "--as-written"
                         : chosen.fractions             ? "--fractions"
                         : chosen.output != nullptr     ? "--output"
                         : chosen.output_dir != nullptr ? "--output-dir"
                                                        : nullptr;
    if (option != nullptr) return usage_error(std::string(option) + " needs a FILE: none after", option);
    *exact_dialogue = exact;
    return -1;
  }
  // Checked before invert_files() starts, so a clash among the last FILEs leaves the first ones
  // unwritten too.
  if (const int clash = output_clash(files, chosen); clash != 0) return clash;
  return invert_files(files, chosen);
}

}  // namespace zeva
