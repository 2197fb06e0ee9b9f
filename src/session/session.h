// The dialogue: banner, then prompt after prompt until "/e" or the end of
// standard input.
#pragma once

namespace zeva {

// The prompt for a file name or a command, as it stands after its line end.
inline constexpr const char* kFileNamePrompt = "Input file name with matrix (/h - help) >";

enum class session_end {
  kExit,        // "/e"
  kEndOfInput,  // standard input ended at the prompt
};

// Runs the whole dialogue on standard input and output; the exit status is 0
// either way.
session_end run_session();

}  // namespace zeva
