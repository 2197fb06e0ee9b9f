#include "editor/line_editor.h"

#include <editline/readline.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "platform/detail/quote.h"
#include "platform/detail/scan.h"
#include "platform/detail/tunables.h"

namespace zeva {
namespace {

// Standard output is replaced, while editing, by a stream that writes to the
// terminal every complete line, and holds back the text after the last line
// end: that is the prompt of the next read, which the editor shows itself.
struct Terminal {
  std::FILE* out = nullptr;  // the terminal, as standard output was
  std::FILE* held_stream = nullptr;
  std::string held;
  std::string prompt;             // the prompt of the last line read
  bool file_name_prompt = false;  // what the dialogue reads next, as it says
  int history_dir = -1;           // the history's folder, or -1 for no history
  std::string history_path;       // for what is said about it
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

void history_off(const std::string& why) {
  (void)std::fprintf(stderr, "zeva: history not kept: %s\n", why.c_str());
}

// An absolute path from the environment; the XDG rule ignores relative ones.
const char* absolute(const char* variable) {
  const char* value = std::getenv(variable);
  return value != nullptr && value[0] == '/' ? value : nullptr;
}

// Makes the folders of `folder` below `base` (0700), which is not made:
// the reason when one cannot be made.
bool made_below(const std::string& base, const std::string& folder, std::string* why) {
  for (std::size_t at = folder.find('/', base.size() + 1);; at = folder.find('/', at + 1)) {
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) {
      *why = "cannot make " + quote_name(part) + ": " + error_text(errno);
      return false;
    }
    if (at == std::string::npos) return true;
  }
}

// Opens $XDG_STATE_HOME/zeva, or $HOME/.local/state/zeva, making the folders
// it needs (0700) inside the folder that holds XDG_STATE_HOME (which the
// XDG rule has made where it is missing), or inside the home, which it never
// makes. The folder is used only when it is
// the user's own and no one else may write in it; -1 otherwise (said once
// on standard error, with the reason), or when neither variable holds an
// absolute path.
int open_history_dir() {
  std::string base;
  std::string folder;
  if (const char* xdg = absolute("XDG_STATE_HOME")) {
    folder = std::string(xdg) + "/zeva";
    base = folder.substr(0, folder.rfind('/', folder.size() - sizeof "/zeva"));
  } else if (const char* home = absolute("HOME")) {
    base = home;
    folder = base + "/.local/state/zeva";
  } else {
    return -1;
  }
  terminal.history_path = folder + "/history";
  std::string why;
  if (!made_below(base, folder, &why)) {
    history_off(why);
    return -1;
  }
  const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  struct stat about {};
  if (dir < 0 || fstat(dir, &about) != 0 || about.st_uid != geteuid() ||
      (about.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
    if (dir >= 0) close(dir);
    history_off(quote_name(folder) + " is not a folder of your own that only you may write");
    return -1;
  }
  return dir;
}

// Opens the history file in its folder, never through a symbolic link, and
// keeps it only when it is a regular file of the user's own. -1 with errno
// ENOENT when there is none yet.
int open_history(int flags) {
  const int file = openat(terminal.history_dir, "history", flags | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
  if (file < 0) return -1;
  struct stat about {};
  if (fstat(file, &about) != 0 || !S_ISREG(about.st_mode) || about.st_uid != geteuid()) {
    close(file);
    errno = EPERM;
    return -1;
  }
  return file;
}

// Whether the open file is still the one the folder names (a run that
// shortened the history has replaced it meanwhile).
bool still_named(int file) {
  struct stat open_one {};
  struct stat named {};
  return fstat(file, &open_one) == 0 &&
         fstatat(terminal.history_dir, "history", &named, AT_SYMLINK_NOFOLLOW) == 0 &&
         open_one.st_dev == named.st_dev && open_one.st_ino == named.st_ino;
}

// Files written by libedit's write_history start with this line and encode
// blanks and backslashes as \ooo and \\.
constexpr const char* kLibeditHeader = "_HiStOrY_V2_";

std::string decoded(const std::string& line) {
  std::string plain;
  for (std::size_t k = 0; k < line.size(); ++k) {
    if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '\\') {
      plain.push_back('\\');
      ++k;
    } else if (line[k] == '\\' && k + 3 < line.size() && line[k + 1] >= '0' && line[k + 1] <= '3' &&
               line[k + 2] >= '0' && line[k + 2] <= '7' && line[k + 3] >= '0' && line[k + 3] <= '7') {
      plain.push_back(
          static_cast<char>((line[k + 1] - '0') * 64 + (line[k + 2] - '0') * 8 + (line[k + 3] - '0')));
      k += 3;
    } else {
      plain.push_back(line[k]);
    }
  }
  return plain;
}

// The last kHistoryLines lines of the file's last kHistoryBytes bytes, the
// file locked meanwhile; `whole` tells whether that was all of the file.
std::vector<std::string> read_history_lines(int file, bool* whole) {
  struct stat about {};
  (void)fstat(file, &about);
  const off_t start = about.st_size > detail::kHistoryBytes ? about.st_size - detail::kHistoryBytes : 0;
  std::string text(static_cast<std::size_t>(about.st_size - start), '\0');
  const ssize_t got = pread(file, text.data(), text.size(), start);
  text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
  std::vector<std::string> lines;
  std::size_t at = 0;
  // A line cut by the start of the bytes read is no line; nor is the header.
  const bool libedit = start == 0 && text.compare(0, std::strlen(kLibeditHeader), kLibeditHeader) == 0;
  if (start > 0 || libedit) at = text.find('\n') == std::string::npos ? text.size() : text.find('\n') + 1;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    if (end > at) lines.push_back(libedit ? decoded(text.substr(at, end - at)) : text.substr(at, end - at));
    at = end + 1;
  }
  *whole = start == 0 && !libedit && lines.size() <= static_cast<std::size_t>(detail::kHistoryLines);
  if (lines.size() > static_cast<std::size_t>(detail::kHistoryLines))
    lines.erase(lines.begin(), lines.end() - detail::kHistoryLines);
  return lines;
}

// Replaces the history by `lines` through a new file and a rename, so that a
// crash leaves the old file or the new one, never a part of either.
void replace_history(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  const std::string temporary = "history." + std::to_string(std::random_device{}());
  const int file = openat(terminal.history_dir, temporary.c_str(),
                          O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (file < 0) return;
  const bool written =
      write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && fsync(file) == 0;
  close(file);
  if (!written || renameat(terminal.history_dir, temporary.c_str(), terminal.history_dir, "history") != 0)
    (void)unlinkat(terminal.history_dir, temporary.c_str(), 0);
}

// Reads the history into the editor. A file longer than what is kept, or one
// in libedit's form, is replaced by what was kept, under the file's lock so
// that no line another run appends meanwhile is lost.
void load_history() {
  const int file = open_history(O_RDONLY);
  if (file < 0) {
    if (errno != ENOENT) {
      history_off(terminal.history_path + " is not a regular file of your own");
      close(terminal.history_dir);
      terminal.history_dir = -1;
    }
    return;
  }
  (void)flock(file, LOCK_EX);
  bool whole = true;
  const std::vector<std::string> lines = read_history_lines(file, &whole);
  if (!whole && still_named(file)) replace_history(lines);
  close(file);
  for (const std::string& line : lines) add_history(line.c_str());
}

// Appends one line to the history file in one write, under the file's lock,
// so that runs at once each keep their lines and a hang-up loses at most the
// line being written.
void append_history(const std::string& line) {
  const std::string text = line + "\n";
  for (int attempt = 0; attempt < 3; ++attempt) {
    const int file = open_history(O_WRONLY | O_APPEND | O_CREAT);
    if (file < 0) return;
    (void)flock(file, LOCK_EX);
    if (!still_named(file)) {
      close(file);
      continue;
    }
    (void)fchmod(file, 0600);
    (void)!write(file, text.data(), text.size());
    close(file);
    return;
  }
}

// Tab completes file names; a folder's name gets its "/" instead of the
// blank after a file's, so that the next Tab goes on inside it.
char** complete_file_name(const char* text, int, int) {
  char** matches = rl_completion_matches(text, rl_filename_completion_function);
  rl_completion_append_character = ' ';
  // One match: alone, or (as libedit lists it) after itself as the common part.
  const bool one =
      matches != nullptr && matches[0] != nullptr &&
      (matches[1] == nullptr || (matches[2] == nullptr && std::strcmp(matches[0], matches[1]) == 0));
  if (one) {
    const std::size_t length = std::strlen(matches[0]);
    struct stat about {};
    if (length > 0 && matches[0][length - 1] == '/')
      rl_completion_append_character = '\0';
    else if (stat(matches[0], &about) == 0 && S_ISDIR(about.st_mode))
      rl_completion_append_character = '/';
  }
  return matches;
}

// The scanner's source of lines: one line from the editor, with the held
// prompt. An empty line leaves nothing held, and the next line is read at
// the same prompt. Only at the file-name prompt do lines go to the history
// (without the blanks that completion leaves at their end) and does Tab
// complete file names.
bool edited_line(void*, std::string* line) {
  if (!terminal.held.empty()) {
    terminal.prompt = terminal.held;
    terminal.held.clear();
  }
  const bool file_prompt = terminal.file_name_prompt;
  rl_inhibit_completion = file_prompt ? 0 : 1;
  char* typed = readline(terminal.prompt.c_str());
  if (typed == nullptr) return false;
  line->assign(typed);
  line->push_back('\n');
  std::string kept(typed);
  std::free(typed);
  kept.erase(kept.find_last_not_of(" \t") + 1);
  if (file_prompt && !kept.empty()) {
    add_history(kept.c_str());
    if (terminal.history_dir >= 0) append_history(kept);
  }
  return true;
}

}  // namespace

void LineEditing::at_file_name_prompt(bool file_name_prompt) { terminal.file_name_prompt = file_name_prompt; }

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
  rl_attempted_completion_function = complete_file_name;
  stifle_history(detail::kHistoryLines);
  terminal.history_dir = open_history_dir();
  if (terminal.history_dir >= 0) load_history();
  detail::scan_lines_from(detail::stdin_reader(), edited_line, nullptr);
}

LineEditing::~LineEditing() {
  if (terminal.held_stream == nullptr) return;
  detail::scan_lines_from(detail::stdin_reader(), nullptr, nullptr);
  stdout = terminal.out;
  (void)std::fclose(terminal.held_stream);
  terminal.held_stream = nullptr;
  if (terminal.history_dir >= 0) close(terminal.history_dir);
  terminal.history_dir = -1;
}

}  // namespace zeva
