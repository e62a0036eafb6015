// The text heap: the budget, the free-byte count, and reuse of freed
// blocks.
#include <gtest/gtest.h>

#include <vector>

#include "console/textheap.h"

namespace {

class TextHeapTest : public ::testing::Test {
 protected:
  void TearDown() override { ResetTextHeap(); }
};

TEST_F(TextHeapTest, CountsEveryByteHandedOutAndGivenBack) {
  ResetTextHeap(1000);
  EXPECT_EQ(HeapBudget(), 1000u);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
  void* a = HeapAllocate(24, alignof(void*));
  void* b = HeapAllocate(7);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(a) % alignof(void*), 0u);
  EXPECT_EQ(HeapFreeBytes(), 1000u - 31);
  HeapRelease(a, 24, alignof(void*));
  EXPECT_EQ(HeapFreeBytes(), 1000u - 7);
  HeapRelease(b, 7);
  EXPECT_EQ(HeapFreeBytes(), 1000u);
}

TEST_F(TextHeapTest, RefusesPastTheBudgetAndRecoversAfterARelease) {
  ResetTextHeap(100);
  void* a = HeapAllocate(60);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(HeapAllocate(41), nullptr);
  EXPECT_EQ(HeapFreeBytes(), 40u);  // a refusal takes nothing
  void* b = HeapAllocate(40);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(HeapFreeBytes(), 0u);
  EXPECT_EQ(HeapAllocate(1), nullptr);
  HeapRelease(a, 60);
  EXPECT_NE(HeapAllocate(60), nullptr);
}

TEST_F(TextHeapTest, ManySmallBlocksFitTheirBudgetExactly) {
  // Pool overhead is not charged to the budget: 1000 blocks of 10 bytes fit
  // a budget of 10000 bytes.
  ResetTextHeap(10000);
  std::vector<void*> blocks;
  for (int i = 0; i < 1000; ++i) {
    void* p = HeapAllocate(10);
    ASSERT_NE(p, nullptr) << "block " << i;
    static_cast<char*>(p)[9] = 'x';
    blocks.push_back(p);
  }
  EXPECT_EQ(HeapFreeBytes(), 0u);
  EXPECT_EQ(HeapAllocate(1), nullptr);
  for (void* p : blocks) HeapRelease(p, 10);
  EXPECT_EQ(HeapFreeBytes(), 10000u);
}

TEST_F(TextHeapTest, LargeBlocksBeyondThePoolSizesWork) {
  ResetTextHeap(1 << 20);
  void* p = HeapAllocate(100000);
  ASSERT_NE(p, nullptr);
  static_cast<char*>(p)[99999] = 1;
  EXPECT_EQ(HeapFreeBytes(), (1u << 20) - 100000);
  HeapRelease(p, 100000);
  EXPECT_EQ(HeapFreeBytes(), 1u << 20);
}

TEST_F(TextHeapTest, ResetStartsAnEmptyHeap) {
  ResetTextHeap(500);
  ASSERT_NE(HeapAllocate(200), nullptr);
  ResetTextHeap(300);
  EXPECT_EQ(HeapFreeBytes(), 300u);
}

}  // namespace
