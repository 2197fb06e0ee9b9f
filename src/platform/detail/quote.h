// Text from outside (a file's contents, a file's name, an argument) in the
// program's messages, shown as GNU tools show it: a terminal that prints a
// message must not take a byte of it for a command; and the system's words
// for an error.
#pragma once

#include <string>
#include <string_view>

namespace zeva {

// The text between single quotes, each byte that would not print as itself
// (a control character, DEL, a byte of no valid UTF-8 sequence, a C1 control)
// and each backslash written as a backslash and three octal digits.
std::string quote_text(std::string_view text);

// A file's name as it is where it needs no quoting (letters, digits, printable
// UTF-8 beyond ASCII and "-_./+,:@%=^~"), otherwise as the shell would take
// it back: 'a b', 'it'\''s', and a byte that would not print as
// '$'\033''.
std::string quote_name(std::string_view name);

// The system's words for the error number, as std::strerror gives them,
// from any thread.
std::string error_text(int error);

}  // namespace zeva
