// zeva: inverts the matrices the user names or types, one per prompt.

#include <gmp.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdio>
#include <cstdlib>

#include "session/command_line.h"
#include "session/output.h"
#include "session/session.h"
#ifdef ZEVA_LINE_EDITING
#include "editor/line_editor.h"
#endif

namespace {

// GMP's digits in the library's exact arithmetic. The library refuses
// beforehand what cannot fit in the memory the process may take, but where
// memory still runs out GMP cannot go on, and its own allocator aborts with
// a core: this one ends the program as its other failures do, what was
// written kept.
[[noreturn]] void out_of_memory() {
  // Once, from the first thread that finds it; the others wait for the end.
  static std::atomic_flag ending = ATOMIC_FLAG_INIT;
  if (ending.test_and_set())
    for (;;) pause();
  (void)std::fflush(stdout);
  constexpr char kMessage[] = "zeva: not enough memory\n";
  (void)!write(STDERR_FILENO, kMessage, sizeof kMessage - 1);
  _exit(1);
}

void* gmp_allocate(std::size_t size) {
  void* block = std::malloc(size);
  if (block == nullptr) out_of_memory();
  return block;
}

void* gmp_reallocate(void* block, std::size_t /*old_size*/, std::size_t size) {
  void* moved = std::realloc(block, size);
  if (moved == nullptr) out_of_memory();
  return moved;
}

void gmp_release(void* block, std::size_t /*size*/) { std::free(block); }

}  // namespace

int main(int argc, char** argv) {
  mp_set_memory_functions(gmp_allocate, gmp_reallocate, gmp_release);
  // Every read of standard input flushes standard output first, so the
  // output can be fully buffered even on a terminal.
  (void)std::setvbuf(stdout, nullptr, _IOFBF, 1 << 16);
  bool exact = false;
  if (argc > 1) {
    const int status = zeva::answer_command_line(argc, argv, &exact);
    // The files' inverses were checked as they were written, and a failed
    // write said so once.
    if (status > 0) return status;
    if (status == 0) return zeva::output_written() ? 0 : 1;
  }
  zeva::session_end end = zeva::session_end::kExit;
  {
#ifdef ZEVA_LINE_EDITING
    const zeva::LineEditing editing;
    end = zeva::run_session(zeva::LineEditing::at_file_name_prompt, exact);
#else
    end = zeva::run_session(nullptr, exact);
#endif
  }
  if (end == zeva::session_end::kOutputFailed || end == zeva::session_end::kInputFailed) return 1;
  // So that the shell's prompt starts on a line of its own after Ctrl-D.
  if (end == zeva::session_end::kEndOfInput && isatty(STDOUT_FILENO) != 0) (void)std::fputs("\n", stdout);
  return zeva::output_written() ? 0 : 1;
}
