// A line on standard error that tells a user at a terminal that a long
// computation goes on: "zeva: FILE: inverting, 3 s", rewritten in place
// each second and erased once the computation ends. Never in a pipe or a
// file, where a script reads standard error. It starts at the beginning of
// the line it is on, so the text before it must end with a line end.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace zeva {

// Runs work() on the calling thread. Where it outlasts `delay` and `fd` is
// a terminal, a helper thread writes the line, `label` then "inverting,
// N s" (the seconds it ran, not those it was stopped), to fd, from then on
// each second, and erases it before this returns; where no thread can be
// had, work() runs without one. SIGINT and SIGTERM, where they end the
// program, erase the line first.
void with_progress(const std::string& label, int fd, std::chrono::milliseconds delay,
                   const std::function<void()>& work);

}  // namespace zeva
