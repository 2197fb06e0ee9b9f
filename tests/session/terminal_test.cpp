// The program at a terminal: driven through a pseudo-terminal, as a user at
// a console drives it, with line editing, history and completion.

#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "support/capture.h"
#include "support/dialogue.h"
#include "support/matrix_kinds.h"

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

// The program on a pseudo-terminal of 80 columns.
class Program {
 public:
  Program() = default;
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;
  ~Program() { stop(); }

  // Runs the program with `arguments` in `dir`, with HOME there and
  // XDG_STATE_HOME in its "state" folder, or the environment `changes` give
  // (an empty value unsets a variable).
  void start(const std::string& dir, const std::vector<std::pair<std::string, std::string>>& changes = {},
             std::vector<std::string> arguments = {}) {
    screen_.clear();
    arguments.insert(arguments.begin(), "zeva");
    std::vector<char*> argv;
    for (std::string& argument : arguments) argv.push_back(argument.data());
    argv.push_back(nullptr);
    struct winsize size {};
    size.ws_row = 24;
    size.ws_col = 80;
    child_ = forkpty(&master_, nullptr, nullptr, &size);
    if (child_ == 0) {
      if (chdir(dir.c_str()) != 0) _exit(126);
      // NOLINTBEGIN(concurrency-mt-unsafe): the child of fork has one thread.
      setenv("HOME", dir.c_str(), 1);
      setenv("XDG_STATE_HOME", (dir + "/state").c_str(), 1);
      setenv("TERM", "xterm", 1);
      for (const auto& [name, value] : changes)
        if (value.empty())
          unsetenv(name.c_str());
        else
          setenv(name.c_str(), value.c_str(), 1);
      // NOLINTEND(concurrency-mt-unsafe)
      execv(ZEVA_BINARY, argv.data());
      _exit(127);
    }
    ASSERT_GT(child_, 0);
  }

  // With a line editor, the keys wait until it has put the terminal in raw
  // mode (for 10 s at most): it shows its prompt before it switches, and
  // keys typed in between go through the terminal's own line editing, where
  // an end of input becomes a NUL that the editor then reads as a key. On a
  // pseudo-terminal the master's modes are the terminal's.
  void type(const std::string& keys, bool raw) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    termios modes{};
    while (raw && tcgetattr(master_, &modes) == 0 && (modes.c_lflag & ICANON) != 0 &&
           std::chrono::steady_clock::now() < deadline) {
      // What the program writes meanwhile is read, so that it never waits
      // on a full terminal.
      pollfd ready{master_, POLLIN, 0};
      if (poll(&ready, 1, 1) > 0) {
        char chunk[4096];
        const ssize_t got = read(master_, chunk, sizeof chunk);
        if (got <= 0) break;
        screen_.append(chunk, static_cast<std::size_t>(got));
      }
    }
    ASSERT_EQ(write(master_, keys.data(), keys.size()), keys.size());
  }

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
  // `wait` at most.
  bool shows(const std::string& part, std::size_t times = 1,
             std::chrono::seconds wait = std::chrono::seconds(10)) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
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

  const std::string& screen() const { return screen_; }

 private:
  std::string screen_;
  pid_t child_ = -1;
  int master_ = -1;
};

// The program in a folder of its own that also holds its state (the
// history). Without its line editor the terminal's own line discipline reads
// the lines, and only the end of input is tested.
class Terminal : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/zeva-terminal-XXXXXX";
    dir_ = mkdtemp(pattern);
    std::ofstream(dir_ + "/matrix_for_tab.txt") << "2 2\n1 2\n3 4\n";
  }
  void TearDown() override {
    program_.stop();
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

  void start(const std::vector<std::pair<std::string, std::string>>& changes = {}) {
    program_.start(dir_, changes);
  }
  void type(const std::string& keys) { program_.type(keys, edits()); }
  bool shows(const std::string& part, std::size_t times = 1) { return program_.shows(part, times); }
  int status() { return program_.status(); }
  std::string screen() const { return plain(program_.screen()); }
  std::string history_path() const { return dir_ + "/state/zeva/history"; }

  std::string dir_;
  Program program_;
};

TEST_F(Terminal, TabCompletesAFileNameAndTheMatrixIsInverted) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matr\t\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  // What reached the terminal holds the program's texts as over a pipe.
  const std::string text = screen();
  EXPECT_EQ(text.rfind(banner + prompt, 0), 0U) << text;
  EXPECT_TRUE(shows(kShown + prompt)) << text;
}

TEST_F(Terminal, UpRecallsTheLastNameAndLeftEditsIt) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown + prompt));
  type("\x1b[A\r");
  ASSERT_TRUE(shows(kShown + prompt, 2)) << screen();
  // "matrix_for_tab.xt", two steps left, "t" typed there.
  type("matrix_for_tab.xt\x1b[D\x1b[Dt\r");
  ASSERT_TRUE(shows(kShown + prompt, 3)) << screen();
}

// The shell's keys: Ctrl-U deletes the line, Ctrl-W the word before the
// cursor, Ctrl-A goes to the start and Ctrl-K deletes to the end, Ctrl-L
// redraws the prompt and the line.
TEST_F(Terminal, EditsWithTheShellsKeys) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("junk\x15matrix_for_tab.txt extra\x17\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  type("ab\x01matrix_for_tab.txt \x0b\r");
  ASSERT_TRUE(shows(kShown + prompt, 2)) << screen();
  type("matr\x0c");
  ASSERT_TRUE(shows(std::string(kFilePromptText) + "matr", 2)) << screen();
  type("\t\r");
  ASSERT_TRUE(shows(kShown + prompt, 3)) << screen();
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
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  type("/k\r1 1\r/e\r");
  EXPECT_EQ(status(), 0);
  // The element prompt, the typed "/e" and its line end, the read's message.
  EXPECT_NE(screen().find("Input matrix[1,1]: /e\n\nError: incorrect input"), std::string::npos) << screen();
}

TEST_F(Terminal, CtrlDEndsWithStatusZeroOnALineOfItsOwn) {
  start();
  ASSERT_TRUE(shows(prompt));
  type("\x04");
  EXPECT_EQ(status(), 0);
  const std::string text = screen();
  const auto ends_with = [&](const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
  };
  EXPECT_TRUE(ends_with(prompt + "^D\n") || ends_with(prompt + "\n")) << text;
}

TEST_F(Terminal, HistorySurvivesASecondRun) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown + prompt));
  type("\x04");
  ASSERT_EQ(status(), 0);
  namespace fs = std::filesystem;
  const fs::path history = history_path();
  ASSERT_TRUE(fs::exists(history));
  EXPECT_EQ(fs::status(history).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write);

  start();
  ASSERT_TRUE(shows(prompt));
  type("\x1b[A\r");
  EXPECT_TRUE(shows(kShown + prompt)) << screen();
}

// An empty line at the file-name prompt: the next line is read at the same
// prompt, with completion, and goes to the history without the blank that
// completion leaves after a name.
TEST_F(Terminal, AnEmptyLineKeepsThePrompt) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start();
  ASSERT_TRUE(shows(prompt));
  type("\r");
  ASSERT_TRUE(shows(kFilePromptText, 2)) << screen();
  type("matr\t\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  type("\x04");
  ASSERT_EQ(status(), 0);
  EXPECT_EQ(test::read_file(history_path()), "matrix_for_tab.txt\n");
}

// The warning of an inaccurate inverse comes after the inverse's last row,
// which the line editor holds back with the next prompt until a line end.
TEST_F(Terminal, WarnsAfterTheWholeInverse) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  std::ofstream(dir_ + "/near.txt") << "2 2 1 1 1 1.0000000001\n";
  start();
  ASSERT_TRUE(shows(prompt));
  type("near.txt\r");
  const std::string warning =
      "zeva: warning: condition number 4e+10, the inverse may be inaccurate (zeva --exact gives every "
      "digit)\n";
  ASSERT_TRUE(shows(warning)) << screen();
  ASSERT_TRUE(shows(prompt, 2)) << screen();
  const std::string text = screen();
  const std::size_t last_row = text.find("\n\n-1e+10\t1e+10\t");
  ASSERT_NE(last_row, std::string::npos) << text;
  EXPECT_LT(last_row, text.find(warning)) << text;
}

// An exact inverse that takes seconds (a matrix beyond the doubles' reach,
// which only exact fractions decide) shows its progress line on standard
// error on a line of its own, where "matrix^-1=" comes next, and erases it
// before the inverse is shown.
TEST_F(Terminal, TheExactDialogueShowsTheProgressOfALongInverse) {
  constexpr int kRows = 200;
  std::mt19937 random(7);
  {
    std::ofstream file(dir_ + "/ill.txt");
    file.precision(17);
    file << kRows << ' ' << kRows << '\n';
    for (const double element : test::randsvd(kRows, 1e40, random)) file << element << ' ';
  }
  program_.start(dir_, {}, {"--exact"});
  ASSERT_TRUE(shows(prompt));
  type("ill.txt\r");
  ASSERT_TRUE(program_.shows(prompt, 2, std::chrono::seconds(300)));
  const std::string& raw = program_.screen();
  const std::size_t inverse = raw.find("matrix^-1=");
  const std::size_t progress = raw.find("\rzeva: inverting, ");
  ASSERT_NE(inverse, std::string::npos);
  ASSERT_LT(progress, inverse);
  EXPECT_EQ(raw.compare(progress - 2, 2, "\r\n"), 0);
  // "\rzeva: inverting, N s" one or more times, then spaces over it between
  // two returns.
  const std::string shown = raw.substr(progress, inverse - progress);
  const std::string line = "\rzeva: inverting, ";
  std::size_t at = 0;
  while (shown.compare(at, line.size(), line) == 0) {
    at += line.size();
    while (at < shown.size() && std::isdigit(static_cast<unsigned char>(shown[at])) != 0) ++at;
    ASSERT_EQ(shown.compare(at, 2, " s"), 0) << shown;
    at += 2;
  }
  ASSERT_GT(at, 0U) << shown;
  EXPECT_EQ(shown.substr(at), "\r" + std::string(shown.size() - at - 2, ' ') + "\r") << shown;
  EXPECT_GE(shown.size() - at, line.size() + 3) << shown;
  EXPECT_EQ(raw.find("inverting", inverse), std::string::npos);
}

TEST_F(Terminal, TabCompletesAFolderWithItsSlash) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  std::filesystem::create_directory(dir_ + "/examples");
  std::ofstream(dir_ + "/examples/m.txt") << "2 2 1 2 3 4\n";
  start();
  ASSERT_TRUE(shows(prompt));
  type("exa\t");
  ASSERT_TRUE(shows(std::string(kFilePromptText) + "examples/")) << screen();
  type("\t\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
}

// Two candidates, a folder and a file that starts with its name: Tab
// completes their common part and adds nothing to it, neither the folder's
// "/" nor a file's blank, so that the name can go on to the file.
TEST_F(Terminal, TabCompletesTheCommonPartOfTwoCandidatesAlone) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  std::filesystem::create_directory(dir_ + "/data");
  std::ofstream(dir_ + "/data.txt") << "2 2 1 2 3 4\n";
  start();
  ASSERT_TRUE(shows(prompt));
  type("da\t");
  ASSERT_TRUE(shows(std::string(kFilePromptText) + "data")) << screen();
  type(".txt\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
}

// What stands where the history file belongs, when it is not a regular file
// of the user's own, is neither read nor written: the program says so once
// and runs without history.
struct Hostile {
  const char* name;
  void (*plant)(const std::string& history, const std::string& outside);
};

class TerminalHistory : public Terminal, public ::testing::WithParamInterface<Hostile> {};

TEST_P(TerminalHistory, IsNotUsedWhenItIsNotTheUsersOwn) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  namespace fs = std::filesystem;
  fs::create_directories(dir_ + "/state/zeva");
  fs::permissions(dir_ + "/state/zeva", fs::perms::owner_all);
  const std::string outside = dir_ + "/outside.txt";
  std::ofstream(outside) << "precious\n";
  fs::permissions(outside, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
  GetParam().plant(history_path(), outside);
  start();
  ASSERT_TRUE(shows(prompt)) << screen();
  EXPECT_EQ(count(screen(), "zeva: history not kept: "), 1U) << screen();
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  type("\x04");
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(test::read_file(outside), "precious\n");
  EXPECT_EQ(fs::status(outside).permissions() & fs::perms::all,
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

INSTANTIATE_TEST_SUITE_P(
    Plants, TerminalHistory,
    ::testing::Values(Hostile{"SymbolicLink",
                              [](const std::string& history, const std::string& outside) {
                                std::filesystem::create_symlink(outside, history);
                              }},
                      Hostile{"LinkToDevZero",
                              [](const std::string& history, const std::string&) {
                                std::filesystem::create_symlink("/dev/zero", history);
                              }},
                      Hostile{"Fifo", [](const std::string& history,
                                         const std::string&) { (void)mkfifo(history.c_str(), 0600); }},
                      Hostile{"Folder",
                              [](const std::string& history, const std::string&) {
                                std::filesystem::create_directory(history);
                              }},
                      Hostile{"FolderWritableByOthers",
                              [](const std::string& history, const std::string&) {
                                std::filesystem::permissions(std::filesystem::path(history).parent_path(),
                                                             std::filesystem::perms::all);
                              }}),
    [](const ::testing::TestParamInfo<Hostile>& info) { return std::string(info.param.name); });

// A history longer than what is kept is read from its end and replaced by
// its last 1000 lines; one in libedit's own form is read too.
TEST_F(Terminal, HistoryIsReadWithABound) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  std::filesystem::create_directories(dir_ + "/state/zeva");
  {
    std::ofstream history(history_path());
    for (int k = 0; k < 200000; ++k) history << "name" << k << ".txt\n";
    history << "matrix_for_tab.txt\n";
  }
  start();
  ASSERT_TRUE(shows(prompt));
  type("\x1b[A\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  type("\x04");
  ASSERT_EQ(status(), 0);
  const std::string kept = test::read_file(history_path());
  EXPECT_EQ(count(kept, "\n"), 1001U);
  EXPECT_EQ(kept.rfind("name199001.txt\n", 0), 0U) << kept.substr(0, 40);

  std::ofstream(history_path()) << "_HiStOrY_V2_\nmatrix_for_tab.txt\\040/e\n";
  start();
  ASSERT_TRUE(shows(prompt));
  type("\x1b[A\r");
  ASSERT_TRUE(shows(kShown + prompt)) << screen();
  EXPECT_EQ(status(), 0);
  // Read, written in the plain form, and the recalled line added again.
  EXPECT_EQ(test::read_file(history_path()), "matrix_for_tab.txt /e\nmatrix_for_tab.txt /e\n");
}

// Two runs at once each append their own lines; neither loses the other's.
TEST_F(Terminal, HistoryKeepsTheLinesOfTwoRunsAtOnce) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  Program other;
  start();
  other.start(dir_);
  ASSERT_TRUE(shows(prompt));
  ASSERT_TRUE(other.shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown + prompt));
  other.type("/h\r", true);
  ASSERT_TRUE(other.shows("HELP:"));
  type("matr\t\r");
  ASSERT_TRUE(shows(kShown + prompt, 2));
  ASSERT_TRUE(other.shows(prompt, 2));
  type("\x04");
  other.type("\x04", true);
  EXPECT_EQ(status(), 0);
  EXPECT_EQ(other.status(), 0);
  EXPECT_EQ(test::read_file(history_path()), "matrix_for_tab.txt\n/h\nmatrix_for_tab.txt\n");
}

// A home that does not exist is not made, nor any folder above the one
// that XDG_STATE_HOME names: the history is not kept, and the reason says
// which folder could not be made and why.
TEST_F(Terminal, MakesNoHomeForTheHistory) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  const std::string home = dir_ + "/gone/home";
  const std::string state = dir_ + "/gone/state";
  const std::pair<std::vector<std::pair<std::string, std::string>>, std::string> cases[] = {
      {{{"XDG_STATE_HOME", ""}, {"HOME", home}},
       "cannot make " + home + "/.local: No such file or directory"},
      {{{"XDG_STATE_HOME", state}}, "cannot make " + state + ": No such file or directory"},
  };
  for (const auto& [changes, reason] : cases) {
    start(changes);
    ASSERT_TRUE(shows(prompt)) << screen();
    EXPECT_EQ(count(screen(), "zeva: history not kept: " + reason), 1U) << screen();
    type("\x04");
    EXPECT_EQ(status(), 0);
    EXPECT_FALSE(std::filesystem::exists(dir_ + "/gone"));
  }
}

// A relative HOME or XDG_STATE_HOME is ignored: no folders appear where
// the program runs.
TEST_F(Terminal, RelativeStateFoldersAreIgnored) {
  if (!edits()) GTEST_SKIP() << "built without line editing";
  start({{"HOME", "home"}, {"XDG_STATE_HOME", "state-here"}});
  ASSERT_TRUE(shows(prompt));
  type("matrix_for_tab.txt\r");
  ASSERT_TRUE(shows(kShown + prompt));
  type("\x04");
  EXPECT_EQ(status(), 0);
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/home"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/state-here"));
  EXPECT_FALSE(std::filesystem::exists(dir_ + "/state"));
}

}  // namespace
