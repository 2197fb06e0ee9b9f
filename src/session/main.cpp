// zeva: inverts the matrices the user names or types, one per prompt.

#include <unistd.h>

#include <cstdio>

#include "session/command_line.h"
#include "session/session.h"
#ifdef ZEVA_LINE_EDITING
#include "session/line_editor.h"
#endif

int main(int argc, char** argv) {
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
  if (end == zeva::session_end::kOutputFailed) return 1;
  // So that the shell's prompt starts on a line of its own after Ctrl-D.
  if (end == zeva::session_end::kEndOfInput && isatty(STDOUT_FILENO) != 0) (void)std::fputs("\n", stdout);
  return zeva::output_written() ? 0 : 1;
}
