// The dialogue: banner, then prompt after prompt until "/e" or the end of
// standard input.
#pragma once

namespace zeva {

// The prompt for a file name or a command, as it stands after its line end.
inline constexpr const char* kFileNamePrompt = "Input file name with matrix (/h - help) >";

enum class session_end {
  kExit,          // "/e"
  kEndOfInput,    // standard input ended at the prompt
  kInputFailed,   // standard input could not be read (closed, a folder): said on standard error
  kOutputFailed,  // standard output could not be written (a full disk, a closed pipe)
};

// Told before each read of standard input whether it reads the word at the
// file-name prompt (a line editor keeps those lines and completes file names
// there) or anything else.
using prompt_listener = void (*)(bool file_name_prompt);

// Runs the whole dialogue on standard input and output, until "/e", the end
// of the input, or a cycle after which standard output has failed.
// With `exact`, each inverse is matrix_zeva_exact's, in its words when
// there is none, where it is otherwise matrix_zeva's.
session_end run_session(prompt_listener listener = nullptr, bool exact = false);

}  // namespace zeva
