/*
 * Checks an allocator that gives zero-filled blocks or null, and the seam through which tests make
 * chosen requests fail. The seam's plan and the request count outlive a single call, so the
 * fixture clears the plan after each test and the counting test works with a difference. Blocks
 * that were obtained go back through heap_release.
 */
#include "platform/detail/heap.h"
#include "support/heap_seam.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

class Heap : public ::testing::Test {
 protected:
  // Runs even when an assertion has ended the test early, so a lasting failure set here cannot
  // reach the next test.
  void TearDown() override { zeva::detail::heap_fail_none(); }
};

TEST_F(Heap, GivesZeroFilledBlocks) {
  auto* block = static_cast<unsigned char*>(zeva::detail::heap_alloc(100, 8));
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 800; ++k) EXPECT_EQ(block[k], 0) << k;
  zeva::detail::heap_release(block);
}

TEST_F(Heap, RefusesRequestsThatAreEmptyNegativeOrTooLarge) {
  EXPECT_EQ(zeva::detail::heap_alloc(0, 8), nullptr);
  EXPECT_EQ(zeva::detail::heap_alloc(5, 0), nullptr);
  EXPECT_EQ(zeva::detail::heap_alloc(-1, 8), nullptr);
  EXPECT_EQ(zeva::detail::heap_alloc(LLONG_MIN, 8), nullptr);
  // With a 64-bit size_t the count is 2^61, and 2^61 * 8 = 2^64 wraps to 0. The product must
  // therefore be checked before it is used as a size.
  EXPECT_EQ(zeva::detail::heap_alloc(static_cast<long long>(SIZE_MAX / 8 + 1), 8), nullptr);
  EXPECT_EQ(zeva::detail::heap_alloc(LLONG_MAX, 8), nullptr);
}

TEST_F(Heap, SeamFailsTheNextRequestOnly) {
  zeva::detail::heap_fail_next();
  EXPECT_EQ(zeva::detail::heap_alloc(1, 8), nullptr);
  void* block = zeva::detail::heap_alloc(1, 8);
  EXPECT_NE(block, nullptr);
  zeva::detail::heap_release(block);
}

TEST_F(Heap, SeamFailsTheKthRequestFromNow) {
  // Counting starts at this call: 1 would be the very next request. Without a second argument just
  // that one fails, so the fourth succeeds.
  zeva::detail::heap_fail_at(3);
  void* first = zeva::detail::heap_alloc(1, 8);
  void* second = zeva::detail::heap_alloc(1, 8);
  void* third = zeva::detail::heap_alloc(1, 8);
  void* fourth = zeva::detail::heap_alloc(1, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  for (void* block : {first, second, fourth}) zeva::detail::heap_release(block);
}

TEST_F(Heap, SeamFailsEveryRequestFromTheKthOn) {
  // The second argument makes the failure last: request 1 succeeds and those from 2 on fail until
  // the plan is replaced or cleared.
  zeva::detail::heap_fail_at(2, true);
  void* first = zeva::detail::heap_alloc(1, 8);
  EXPECT_NE(first, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zeva::detail::heap_alloc(1, 8), nullptr);
  zeva::detail::heap_release(first);
  zeva::detail::heap_fail_all();
  EXPECT_EQ(zeva::detail::heap_alloc(1, 8), nullptr);
  zeva::detail::heap_fail_none();
  void* again = zeva::detail::heap_alloc(1, 8);
  EXPECT_NE(again, nullptr);
  zeva::detail::heap_release(again);
}

TEST_F(Heap, CountsEveryRequestRefusedOrNot) {
  const long long before = zeva::detail::heap_requests();
  zeva::detail::heap_release(zeva::detail::heap_alloc(1, 8));
  EXPECT_EQ(zeva::detail::heap_alloc(0, 8), nullptr);
  // The refused request for 0 elements counts like the one that succeeded.
  EXPECT_EQ(zeva::detail::heap_requests(), before + 2);
}

}  // namespace
