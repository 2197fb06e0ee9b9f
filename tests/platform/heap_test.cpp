#include "platform/heap.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

namespace {

class Heap : public ::testing::Test {
 protected:
  void TearDown() override { zeva::heap_fail_none(); }
};

TEST_F(Heap, GivesZeroFilledBlocks) {
  auto* block = static_cast<unsigned char*>(zeva::heap_alloc(100, 8));
  ASSERT_NE(block, nullptr);
  for (int k = 0; k < 800; ++k) EXPECT_EQ(block[k], 0) << k;
  zeva::heap_release(block);
}

TEST_F(Heap, RefusesRequestsThatAreEmptyNegativeOrTooLarge) {
  EXPECT_EQ(zeva::heap_alloc(0, 8), nullptr);
  EXPECT_EQ(zeva::heap_alloc(5, 0), nullptr);
  EXPECT_EQ(zeva::heap_alloc(-1, 8), nullptr);
  EXPECT_EQ(zeva::heap_alloc(LLONG_MIN, 8), nullptr);
  EXPECT_EQ(zeva::heap_alloc(static_cast<long long>(SIZE_MAX / 8 + 1), 8), nullptr);
  EXPECT_EQ(zeva::heap_alloc(LLONG_MAX, 8), nullptr);
}

TEST_F(Heap, SeamFailsTheNextRequestOnly) {
  zeva::heap_fail_next();
  EXPECT_EQ(zeva::heap_alloc(1, 8), nullptr);
  void* block = zeva::heap_alloc(1, 8);
  EXPECT_NE(block, nullptr);
  zeva::heap_release(block);
}

TEST_F(Heap, SeamFailsTheKthRequestFromNow) {
  zeva::heap_fail_at(3);
  void* first = zeva::heap_alloc(1, 8);
  void* second = zeva::heap_alloc(1, 8);
  void* third = zeva::heap_alloc(1, 8);
  void* fourth = zeva::heap_alloc(1, 8);
  EXPECT_NE(first, nullptr);
  EXPECT_NE(second, nullptr);
  EXPECT_EQ(third, nullptr);
  EXPECT_NE(fourth, nullptr);
  for (void* block : {first, second, fourth}) zeva::heap_release(block);
}

TEST_F(Heap, SeamFailsEveryRequestFromTheKthOn) {
  zeva::heap_fail_at(2, true);
  void* first = zeva::heap_alloc(1, 8);
  EXPECT_NE(first, nullptr);
  for (int k = 0; k < 5; ++k) EXPECT_EQ(zeva::heap_alloc(1, 8), nullptr);
  zeva::heap_release(first);
  zeva::heap_fail_all();
  EXPECT_EQ(zeva::heap_alloc(1, 8), nullptr);
  zeva::heap_fail_none();
  void* again = zeva::heap_alloc(1, 8);
  EXPECT_NE(again, nullptr);
  zeva::heap_release(again);
}

TEST_F(Heap, CountsEveryRequestRefusedOrNot) {
  const long long before = zeva::heap_requests();
  zeva::heap_release(zeva::heap_alloc(1, 8));
  EXPECT_EQ(zeva::heap_alloc(0, 8), nullptr);
  EXPECT_EQ(zeva::heap_requests(), before + 2);
}

}  // namespace
