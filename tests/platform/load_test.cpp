// The library's own sizing of a team by the system's load, which every
// other test replaces by the tests' seam.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "platform/detail/team.h"

namespace {

// Two threads of this process keep two processors busy: a team asked for
// then gets two processors fewer than are online (fewer still when other
// tasks run), and never less than one.
TEST(TeamSize, TakesOnlyTheProcessorsThatAreFree) {
  const auto online = static_cast<int>(std::thread::hardware_concurrency());
  EXPECT_EQ(zeva::detail::team_size_for(0), 1);
  if (online < 4) GTEST_SKIP() << "too few processors";
  std::atomic<bool> stop{false};
  std::atomic<int> spinning{0};
  std::vector<std::thread> busy;
  for (int k = 0; k < 2; ++k)
    busy.emplace_back([&] {
      spinning.fetch_add(1);
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  while (spinning.load() < 2) std::this_thread::yield();
  EXPECT_LE(zeva::detail::team_size_for(online), online - 2);
  EXPECT_GE(zeva::detail::team_size_for(online), 1);
  stop.store(true);
  for (std::thread& thread : busy) thread.join();
}

}  // namespace
