#include "session/progress.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <string>
#include <thread>

namespace {

using std::chrono::milliseconds;

// A pseudo-terminal whose far end collects what reaches it.
class ProgressAtATerminal : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(fcntl(master_, F_SETFL, O_NONBLOCK), 0);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  std::string screen() const {
    std::string text;
    char buffer[256];
    pollfd ready{master_, POLLIN, 0};
    while (poll(&ready, 1, 100) > 0) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      text.append(buffer, static_cast<std::size_t>(got));
    }
    return text;
  }
  int master_ = -1;
  int slave_ = -1;
};

void sleep_for(milliseconds time) { std::this_thread::sleep_for(time); }

// Past its delay the line appears, each second rewritten in place with the
// seconds gone, and is erased when the work ends: spaces over its longest
// text, the cursor back at the start of the line.
TEST_F(ProgressAtATerminal, LongWorkShowsItsLineThenErasesIt) {
  bool ran = false;
  zeva::with_progress("zeva: big.csv: ", slave_, milliseconds(100), [&] {
    sleep_for(milliseconds(1400));
    ran = true;
  });
  EXPECT_TRUE(ran);
  const std::string text = screen();
  const std::string line = "\rzeva: big.csv: inverting, ";
  std::size_t at = 0;
  int seconds = 0;
  for (; text.compare(at, line.size(), line) == 0; ++seconds) {
    const std::string expected = std::to_string(seconds) + " s";
    ASSERT_EQ(text.substr(at + line.size(), expected.size()), expected) << text;
    at += line.size() + expected.size();
  }
  EXPECT_GE(seconds, 1) << text;
  EXPECT_EQ(text.substr(at), "\r" + std::string(line.size() + 2, ' ') + "\r") << text;
}

// A child that shows the line for `work`, for the tests of what a signal
// does to it.
pid_t showing_child(int slave, milliseconds work) {
  const pid_t child = fork();
  if (child == 0) {
    zeva::with_progress("zeva: big.csv: ", slave, milliseconds(100), [&] { sleep_for(work); });
    _exit(0);
  }
  return child;
}

// SIGINT or SIGTERM while the line shows: the line is erased, and the
// program ends by the signal, as it would without the line.
TEST_F(ProgressAtATerminal, ASignalThatEndsTheProgramErasesTheLineFirst) {
  for (const int signal : {SIGINT, SIGTERM}) {
    const pid_t child = showing_child(slave_, milliseconds(5000));
    std::string text;
    while (text.find(" s") == std::string::npos) text += screen();
    kill(child, signal);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    text += screen();
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    const std::string line = "\rzeva: big.csv: inverting, 0 s";
    EXPECT_EQ(text, line + "\r" + std::string(line.size() - 1, ' ') + "\r") << signal;
  }
}

// Stopped for three seconds (Ctrl-Z, then fg) in a run of four and a half,
// the line counts the seconds the program ran: two at the most.
TEST_F(ProgressAtATerminal, CountsTheTimeTheProgramRanNotTheTimeItWasStopped) {
  const pid_t child = showing_child(slave_, milliseconds(4500));
  std::string text;
  while (text.find(" s") == std::string::npos) text += screen();
  kill(child, SIGSTOP);
  sleep_for(milliseconds(3000));
  kill(child, SIGCONT);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  text += screen();
  EXPECT_TRUE(WIFEXITED(status)) << status;
  EXPECT_NE(text.find("inverting, 1 s"), std::string::npos) << text;
  EXPECT_EQ(text.find("inverting, 3 s"), std::string::npos) << text;
}

TEST_F(ProgressAtATerminal, ShortWorkShowsNothing) {
  zeva::with_progress("zeva: small.txt: ", slave_, milliseconds(2000), [] { sleep_for(milliseconds(20)); });
  EXPECT_EQ(screen(), "");
}

// A pipe, as a script's standard error is, never gets the line.
TEST(Progress, IsNeverWrittenToAPipe) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  bool ran = false;
  zeva::with_progress("zeva: big.csv: ", ends[1], milliseconds(0), [&] {
    sleep_for(milliseconds(200));
    ran = true;
  });
  close(ends[1]);
  char c = 0;
  EXPECT_TRUE(ran);
  EXPECT_EQ(read(ends[0], &c, 1), 0);
  close(ends[0]);
}

}  // namespace
