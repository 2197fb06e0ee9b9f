// The program at a terminal: driven through a pseudo-terminal, as a user at
// a console drives it, with line editing, history and completion.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "support/dialogue.h"

namespace {

using test::dialogue::banner;
using test::dialogue::prompt;

constexpr const char* kFilePromptText = "Input file name with matrix (/h - help) >";

const std::string kShown =
    "\nYour matrix is\nMatrix 2x2:\n\n1\t2\t\n\n3\t4\t\n\nmatrix^-1=\nMatrix 2x2:\n\n-2\t1\t\n\n1.5\t-0.5\t";

// What reached the terminal with its line ends as the program wrote them,
// and without the editor's control sequences and bells.
std::string plain(const std::string& screen) {
  std::string text;
  for (std::size_t k = 0; k < screen.size(); ++k) {
    const char c = screen[k];
    if (c == '\r' || c == '\a') continue;
    if (c == '\x1b' && k + 1 < screen.size() && screen[k + 1] == '[') {
      k += 2;
      while (k < screen.size() && !(screen[k] >= '@' && screen[k] <= '~')) ++k;
      continue;
    }
    text.push_back(c);
  }
  return text;
}

std::size_t count(const std::string& text, const std::string& part) {
  std::size_t found = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
  return found;
}

// The program on a pseudo-terminal of 80 columns, in a folder of its own
// that also holds its state (the history). Without its line editor the
// terminal's own line discipline reads the lines, and only the end of input
// is tested.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zeva-terminal-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/matrix_for_tab.txt") << "2 2\n1 2\n3 4\n";
  }
  void TearDown() override {
    stop();
    if (!dir_.empty()) std::filesystem::remove_all(dir_);
  }

  // Whether the program was built with its line editor.
  static bool edits() {
#ifdef ZEVA_LINE_EDITING
    return true;
#else
    return false;
#endif
  }

  void start() {
    screen_.clear();
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(126);
      setenv("HOME", dir_.c_str(), 1);
      setenv("XDG_STATE_HOME", (dir_ + "/state").c_str(), 1);
      setenv("TERM", "xterm", 1);
      execl(ZEVA_BINARY, "zeva", static_cast<char*>(nullptr));
      _exit(127);
    }
    ASSERT_GT(child_, 0);
  }

  void type(const std::string& keys) { ASSERT_EQ(write(master_, keys.data(), keys.size()), keys.size()); }

  // Reads what the terminal has within 100 ms; false at its end.
  bool drain() {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) return true;
    char chunk[4096];
    const ssize_t got = read(master_, chunk, sizeof chunk);
    if (got <= 0) return false;
    screen_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }

  // Reads the terminal until its plain text holds `part` `times` times, for
  // 10 s at most.
  bool shows(const std::string& part, std::size_t times = 1) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (count(plain(screen_), part) < times)
      if (!drain() || std::chrono::steady_clock::now() > deadline)
        return count(plain(screen_), part) >= times;
    return true;
  }

  // The exit status, once the program has ended (within 10 s), else -1.
  int status() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < deadline) {
      const bool open = drain();
      int status = 0;
      if (waitpid(child_, &status, WNOHANG) == child_) {
        while (open && drain() && screen_.size() < (1 << 20)) {
        }
        child_ = -1;
        close(master_);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
    }
    return -1;
  }

  void stop() {
    if (child_ <= 0) return;
    kill(child_, SIGKILL);
    waitpid(child_, nullptr, 0);
    close(master_);
    child_ = -1;
  }

  std::string dir_;
  std::string screen_;
  pid_t child_ = -1;
  int master_ = -1;
};

TEST_F(Terminal, TabCompletesAFileNameAndTheMatrixIsInverted) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matr\t\r");
  ASSERT_TRUE(shows(kShown)) << plain(screen_);
  // What reached the terminal holds the program's texts as over a pipe.
  const std::string text = plain(screen_);
  EXPECT_EQ(text.rfind(banner + prompt, 0), 0U) << text;
  EXPECT_TRUE(shows(kShown + prompt)) << text;
}

TEST_F(Terminal, UpRecallsTheLastNameAndLeftEditsIt) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown));
  type("\x1b[A\r");
  ASSERT_TRUE(shows(kShown, 2)) << plain(screen_);
  // "matrix_for_tab.xt", two steps left, "t" typed there.
  type("matrix_for_tab.xt\x1b[D\x1b[Dt\r");
  ASSERT_TRUE(shows(kShown, 3)) << plain(screen_);
}

// The shell's keys: Ctrl-U deletes the line, Ctrl-W the word before the
// cursor, Ctrl-A goes to the start and Ctrl-K deletes to the end, Ctrl-L
// redraws the prompt and the line.
TEST_F(Terminal, EditsWithTheShellsKeys) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("junk\x15matrix_for_tab.txt extra\x17\r");
  ASSERT_TRUE(shows(kShown)) << plain(screen_);
  type("ab\x01matrix_for_tab.txt \x0b\r");
  ASSERT_TRUE(shows(kShown, 2)) << plain(screen_);
  type("matr\x0c");
  ASSERT_TRUE(shows(std::string(kFilePromptText) + "matr", 2)) << plain(screen_);
  type("\t\r");
  ASSERT_TRUE(shows(kShown, 3)) << plain(screen_);
}

// The reads see the typed lines as they are: several numbers on one line,
// and "/e" typed at an element prompt, which the element read refuses and
// the next prompt takes.
TEST_F(Terminal, KeepsTheSharedInputOfTheReads) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("/k\r");
  ASSERT_TRUE(shows("\nInput dim-strok: "));
  type("2 2 1 2 3 4\r");
  ASSERT_TRUE(shows(kShown)) << plain(screen_);
  type("/k\r1 1\r/e\r");
  EXPECT_EQ(status(), 0);
  // The element prompt, the typed "/e" and its line end, the read's message.
  EXPECT_NE(plain(screen_).find("Input matrix[1,1]: /e\n\nError: incorrect input"), std::string::npos)
      << plain(screen_);
}

TEST_F(Terminal, CtrlDEndsWithStatusZeroOnALineOfItsOwn) {
  start();
  ASSERT_TRUE(shows(prompt));
  type("\x04");
  EXPECT_EQ(status(), 0);
  const std::string text = plain(screen_);
  const std::string end = prompt + "^D\n";
  const std::string end_without_echo = prompt + "\n";
  EXPECT_TRUE(
      text.size() >= end_without_echo.size() &&
      (text.compare(text.size() - end.size(), end.size(), end) == 0 ||
       text.compare(text.size() - end_without_echo.size(), end_without_echo.size(), end_without_echo) == 0))
      << text;
}

TEST_F(Terminal, HistorySurvivesASecondRun) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown));
  type("\x04");
  ASSERT_EQ(status(), 0);
  namespace fs = std::filesystem;
  const fs::path history = dir_ + "/state/zeva/history";
  ASSERT_TRUE(fs::exists(history));
  EXPECT_EQ(fs::status(history).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  start();
  ASSERT_TRUE(shows(prompt));
  type("\x1b[A\r");
  EXPECT_TRUE(shows(kShown)) << plain(screen_);
}

}  // namespace
