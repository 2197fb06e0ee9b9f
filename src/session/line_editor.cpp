#include "session/line_editor.h"

#include <editline/readline.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/detail/scan.h"
#include "session/session.h"

namespace zeva {
namespace {

constexpr int kHistoryLines = 1000;

// Standard output is replaced, while editing, by a stream that writes to the
// terminal every complete line, and holds back the text after the last line
// end: that is the prompt of the next read, which the editor shows itself.
struct Terminal {
  std::FILE* out = nullptr;  // the terminal, as standard output was
  std::FILE* held_stream = nullptr;
  std::string held;
  std::string history;  // the history file, or empty
};
Terminal terminal;

// A failed write of the terminal fails the held stream's write, so that the
// dialogue sees it.
ssize_t write_held(void*, const char* data, std::size_t size) {
  terminal.held.append(data, size);
  const std::size_t end = terminal.held.rfind('\n');
  if (end != std::string::npos) {
    const bool written = std::fwrite(terminal.held.data(), 1, end + 1, terminal.out) == end + 1 &&
                         std::fflush(terminal.out) == 0;
    terminal.held.erase(0, end + 1);
    if (!written) return -1;
  }
  return static_cast<ssize_t>(size);
}

int close_held(void*) {
  (void)std::fputs(terminal.held.c_str(), terminal.out);
  terminal.held.clear();
  return std::fflush(terminal.out);
}

// $XDG_STATE_HOME/zeva/history, or ~/.local/state/zeva/history; its folders
// are made as needed. Empty when neither variable is set.
std::string history_file() {
  std::string state;
  if (const char* xdg = std::getenv("XDG_STATE_HOME"); xdg != nullptr && *xdg == '/') {
    state = xdg;
  } else if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
    state = std::string(home) + "/.local/state";
  } else {
    return "";
  }
  const std::string folder = state + "/zeva";
  for (std::size_t at = 1; at != std::string::npos; at = folder.find('/', at + 1))
    (void)mkdir(folder.substr(0, at).c_str(), 0700);
  (void)mkdir(folder.c_str(), 0700);
  return folder + "/history";
}

// The scanner's source of lines: one line from the editor, with the held
// prompt. Only at the file-name prompt do lines go to the history and does
// Tab complete file names.
bool edited_line(void*, std::string* line) {
  const bool file_prompt = terminal.held == kFileNamePrompt;
  rl_inhibit_completion = file_prompt ? 0 : 1;
  char* typed = readline(terminal.held.c_str());
  terminal.held.clear();
  if (typed == nullptr) return false;
  line->assign(typed);
  line->push_back('\n');
  if (file_prompt && *typed != '\0') {
    add_history(typed);
    // The names typed are the user's own business: the file is theirs alone.
    if (!terminal.history.empty() && write_history(terminal.history.c_str()) == 0)
      (void)chmod(terminal.history.c_str(), 0600);
  }
  std::free(typed);
  return true;
}

}  // namespace

LineEditing::LineEditing() {
  if (isatty(STDIN_FILENO) == 0 || isatty(STDOUT_FILENO) == 0) return;
  const cookie_io_functions_t held{nullptr, write_held, nullptr, close_held};
  std::FILE* stream = fopencookie(nullptr, "w", held);
  if (stream == nullptr) return;
  (void)std::fflush(stdout);
  terminal.out = stdout;
  terminal.held_stream = stream;
  (void)std::setvbuf(stream, nullptr, _IOFBF, 1 << 16);
  stdout = stream;
  rl_instream = stdin;
  rl_outstream = terminal.out;
  (void)rl_initialize();
  stifle_history(kHistoryLines);
  terminal.history = history_file();
  if (!terminal.history.empty()) (void)read_history(terminal.history.c_str());
  detail::scan_lines_from(stdin, edited_line, nullptr);
}

LineEditing::~LineEditing() {
  if (terminal.held_stream == nullptr) return;
  detail::scan_lines_from(stdin, nullptr, nullptr);
  stdout = terminal.out;
  (void)std::fclose(terminal.held_stream);
  terminal.held_stream = nullptr;
}

}  // namespace zeva
