/*
 * Drives the library into its error paths, mostly with null matrices, and checks where each
 * message goes: to the function given to set_message_handler, along with the context pointer set
 * beside it, or to standard output when no handler is set. The setting is shared by all threads,
 * so the fixture clears it after each test. Most handlers append to the fixture's Collected
 * through collect, and the tests compare its texts afterwards. The later tests change the setting
 * while other threads report, and from inside a running handler.
 */
#include <zeva/messages.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <zeva/elimination/determinant.h>
#include <zeva/elimination/inverse.h>
#include <zeva/matrix/matrix.h>
#include <zeva/textio/console.h>
#include <zeva/textio/matrix_text.h>
#include "support/capture.h"

namespace {

using test::capture_stdout;

// The messages handed to the handler, one string each.
struct Collected {
  // Held by collect for each append. The tests read texts without it, so threads that report must
  // be joined first.
  std::mutex lock;
  std::vector<std::string> texts;
};

void collect(const char* text, void* context) {
  auto* collected = static_cast<Collected*>(context);
  const std::lock_guard<std::mutex> hold(collected->lock);
  // Copies the text into a string of its own, so nothing here depends on how long the library
  // keeps its buffer.
  collected->texts.emplace_back(text);
}

// The handler is switched off again however a test ends.
class MessageHandler : public ::testing::Test {
 protected:
  // collected_ is destroyed with the fixture after this, so a handler left set would append to a
  // dead object at the next message.
  void TearDown() override { zeva::set_message_handler(nullptr, nullptr); }
  Collected collected_;
};

TEST_F(MessageHandler, TakesEveryKindOfMessageWholeAndNothingReachesStandardOutput) {
  zeva::set_message_handler(collect, &collected_);
  double matr[4] = {1, 2, 3, 4};
  const std::string written = capture_stdout([&] {
    zeva::matrix_zeva(nullptr, 2, 2);
    // Row 3 lies outside a 2 by 2 matrix, which gives the bound message.
    zeva::get_matr(matr, 2, 2, 3, 1);
    zeva::print_error("Error: custom");
    int n = 0;
    int m = 0;
    zeva::input_matrix_from_file(&n, &m, "/no/such/file");
    zeva::output_matrix_to_screen(nullptr, 1, 1);
    zeva::print_perest(nullptr, 3);
    // The 2 by 3 shape must be refused before any element is read, since matr holds four doubles,
    // not six.
    zeva::matrix_det(matr, 2, 3);
  });
  EXPECT_EQ(written, "");
  EXPECT_EQ(collected_.texts, (std::vector<std::string>{
                                  "\nError in matrix_zeva: pointer matr=0",
                                  "\n!Error in get_matr: incorrect bound",
                                  "\nError: custom",
                                  "\nError: incorrect file name (file not found)",
                                  "\nError in output_matrix_to_screen: pointer matr=0",
                                  "\nError in print_perest: pointer perest=0",
                                  "\nError in matrix_det: matrix is't quadratic",
                              }));
  // The error flag works as before.
  zeva::print_error("Error: again");
  EXPECT_EQ(zeva::get_error_flag(), 1);
}

TEST_F(MessageHandler, FormatsTheMessageWithItsArguments) {
  zeva::set_message_handler(collect, &collected_);
  // The header promises 2 by 2, four elements, but three follow: reading fails once the sizes are
  // known, and the message carries them as [2,2].
  const test::TempFile file("2 2 1 2 3");
  int n = 0;
  int m = 0;
  test::Owned matr(nullptr);
  EXPECT_EQ(capture_stdout([&] { matr.reset(zeva::input_matrix_from_file(&n, &m, file.path())); }), "");
  // Stops the test here if nothing was collected, since indexing an empty vector below is
  // undefined.
  ASSERT_EQ(collected_.texts.size(), 1U);
  EXPECT_EQ(collected_.texts[0], "\nError in input_matrix_from_file: can't read matrix [2,2] from file " +
                                     std::string(file.path()));
}

TEST_F(MessageHandler, LeavesOutputOnStandardOutput) {
  zeva::set_message_handler(collect, &collected_);
  double matr[2] = {1, 0.5};
  int perest[2] = {2, 1};
  // Results are not messages: they bypass the handler, so the printed matrix and permutation are
  // captured while texts stays empty.
  EXPECT_EQ(capture_stdout([&] {
              zeva::output_matrix_to_screen(matr, 1, 2);
              zeva::print_perest(perest, 2);
            }),
            "\nMatrix 1x2:\n\n1\t0.5\t\nperest  2 1");
  EXPECT_TRUE(collected_.texts.empty());
}

TEST_F(MessageHandler, ThatDropsMessagesSilencesThemAndNullBringsStandardOutputBack) {
  // A null context is a valid setting; it is the null function, set further down, that restores
  // standard output.
  zeva::set_message_handler([](const char*, void*) {}, nullptr);
  EXPECT_EQ(capture_stdout([] { zeva::matrix_zeva(nullptr, 1, 1); }), "");
  zeva::set_message_handler(nullptr, nullptr);
  EXPECT_EQ(capture_stdout([] { zeva::matrix_zeva(nullptr, 1, 1); }),
            "\nError in matrix_zeva: pointer matr=0");
}

// Four threads report at once, while the handler is set again and again:
// every message reaches the handler once, whole.
TEST_F(MessageHandler, TakesTheMessagesOfSeveralThreads) {
  zeva::set_message_handler(collect, &collected_);
  constexpr int kEach = 500;
  const std::string written = capture_stdout([&] {
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
      threads.emplace_back([] {
        for (int k = 0; k < kEach; ++k) zeva::matrix_zeva(nullptr, 1, 1);
      });
    // Sets the same handler and context each time, so a message that falls during a change still
    // has only one place to go.
    for (int k = 0; k < 100; ++k) zeva::set_message_handler(collect, &collected_);
    for (std::thread& thread : threads) thread.join();
  });
  EXPECT_EQ(written, "");
  // 4 threads times 500 messages make 2000; fewer means one was lost, more that one came twice.
  ASSERT_EQ(collected_.texts.size(), 4U * kEach);
  for (const std::string& text : collected_.texts) EXPECT_EQ(text, "\nError in matrix_zeva: pointer matr=0");
}

// A handler whose context its owner frees as soon as a new handler is set:
// the setting returns only once no call of the old one is running, so the
// calls of other threads never read a freed context (AddressSanitizer would
// say so).
void count_into(const char*, void* context) {
  auto* count = static_cast<std::atomic<int>*>(context);
  // Keeps the call running for a while before it touches the context, so that a new setting often
  // arrives in the middle of one.
  std::this_thread::sleep_for(std::chrono::microseconds(20));
  count->fetch_add(1, std::memory_order_relaxed);
}

TEST_F(MessageHandler, ANewSettingWaitsForTheCallsOfTheOld) {
  auto* context = new std::atomic<int>(0);
  zeva::set_message_handler(count_into, context);
  std::atomic<bool> done{false};
  // Raised only after matrix_zeva has returned, so each unit stands for a handler call that has
  // finished.
  std::atomic<int> made{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!done.load()) {
        zeva::matrix_zeva(nullptr, 1, 1);
        made.fetch_add(1);
      }
    });
  while (made.load() == 0) std::this_thread::yield();
  // Sums the counts of the retired contexts: if three contexts took 5, 3 and 4 calls, counted is
  // 12 and made must be 12 too.
  int counted = 0;
  for (int k = 0; k < 200; ++k) {
    std::this_thread::sleep_for(std::chrono::microseconds(50));
    auto* next = new std::atomic<int>(0);
    zeva::set_message_handler(count_into, next);
    // Read and freed straight after the setting returns, with no other wait: a call still running
    // on the old context would be missed in the sum or would touch freed memory.
    counted += context->load();
    delete context;
    context = next;
  }
  done.store(true);
  // Joined before the last context is read, so that both totals are final when compared.
  for (std::thread& thread : threads) thread.join();
  zeva::set_message_handler(nullptr, nullptr);
  counted += context->load();
  delete context;
  EXPECT_EQ(counted, made.load());
}

// A handler that calls the library, and one that sets the handler again,
// do not wait for themselves.
void report_again(const char* text, void* context) {
  auto* collected = static_cast<Collected*>(context);
  // Only a matrix_zeva message triggers the nested call. The matrix_det message comes back to this
  // same handler, does not match, and ends the recursion. The nested call comes before collect,
  // whose lock is not recursive and so must not be held across it.
  if (std::string(text).find("matrix_zeva") != std::string::npos) zeva::matrix_det(nullptr, 1, 1);
  collect(text, collected);
}

void switch_off(const char* text, void* context) {
  collect(text, context);
  zeva::set_message_handler(nullptr, nullptr);
}

TEST_F(MessageHandler, ThatCallsTheLibraryGoesOn) {
  zeva::set_message_handler(report_again, &collected_);
  zeva::matrix_zeva(nullptr, 1, 1);
  zeva::set_message_handler(switch_off, &collected_);
  zeva::matrix_zeva(nullptr, 1, 1);
  EXPECT_EQ(capture_stdout([] { zeva::matrix_det(nullptr, 1, 1); }), "\nError in matrix_det: pointer matr=0");
  // The first call gives two texts, the nested matrix_det one ahead of the matrix_zeva one that
  // caused it. The second gives one and switches the handler off, so the last matrix_det message
  // goes to standard output and is not in the list.
  EXPECT_EQ(collected_.texts, (std::vector<std::string>{"\nError in matrix_det: pointer matr=0",
                                                        "\nError in matrix_zeva: pointer matr=0",
                                                        "\nError in matrix_zeva: pointer matr=0"}));
}

}  // namespace
