// The dialogue: banner, then prompt after prompt until "/e" or the end of
// standard input.
#pragma once

namespace zeva {

// Runs the whole dialogue on standard input and output and returns the exit
// status, 0.
int run_session();

}  // namespace zeva
