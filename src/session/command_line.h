// The program's command line: the options, and the files of the file mode.
#pragma once

namespace zeva {

// Without arguments the dialogue runs (-1), and with --exact alone the
// dialogue of exact inverses (-1, *exact_dialogue set). Otherwise: --help, -h and
// --version, -V write the usage or the version and give 0; FILE... inverts
// each file as file_mode.h says (--digits N, N from 1 to 17, for "%.Ng"
// instead of the shortest text; --from FORMAT and --to FORMAT, the formats
// formats.h names; --as-written, --fractions; -o FILE or --output FILE for
// one FILE, --output-dir DIR for any; each value also as --name=VALUE, and
// -oFILE; --exact changes nothing there; "--" ends the options, "-" is
// standard input) and gives its status; an unknown option, one without its
// value or FILE, options that do not go together, and outputs that would
// replace a FILE or each other are said on standard error, before anything
// is read, and give 2.
int answer_command_line(int argc, char** argv, bool* exact_dialogue);

}  // namespace zeva
