// The text heap: the budget, the free-byte count, and reuse of freed
// blocks.
#include "console/textheap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <random>
#include <utility>
#include <vector>

#include <unistd.h>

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

struct Block {
  std::uint8_t* p;
  std::size_t bytes;
  std::uint8_t fill;
};

// Each block is aligned, keeps the bytes written into it, and overlaps no
// other; the budget counts them exactly.
void AllocateAndCheck(std::size_t budget, std::size_t total,
                      const std::function<std::pair<std::size_t, std::size_t>()>& next) {
  ResetTextHeap(budget);
  std::vector<Block> blocks;
  std::size_t handed = 0;
  while (handed < total) {
    const auto [bytes, alignment] = next();
    auto* p = static_cast<std::uint8_t*>(HeapAllocate(bytes, alignment));
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignment, 0u) << bytes << " " << alignment;
    const auto fill = static_cast<std::uint8_t>(blocks.size() * 7 + 1);
    std::memset(p, fill, bytes);
    blocks.push_back({p, bytes, fill});
    handed += bytes;
  }
  EXPECT_EQ(HeapFreeBytes(), budget - handed);
  for (const Block& b : blocks) {
    ASSERT_EQ(std::count(b.p, b.p + b.bytes, b.fill), static_cast<long>(b.bytes))
        << "a block was overwritten by another";
  }
  std::sort(blocks.begin(), blocks.end(), [](const Block& a, const Block& b) { return a.p < b.p; });
  for (std::size_t i = 1; i < blocks.size(); ++i) {
    ASSERT_LE(blocks[i - 1].p + blocks[i - 1].bytes, blocks[i].p) << "blocks overlap";
  }
}

// Every packed size and alignment, mixed, over several chunks.
TEST_F(TextHeapTest, MixedBlocksOverManyChunksStayApart) {
  std::mt19937 random(5);
  AllocateAndCheck(std::size_t{64} << 20, std::size_t{12} << 20, [&] {
    const std::size_t alignment = std::size_t{1} << (random() % 5);
    const std::size_t bytes = random() % 3 == 0 ? 24 : 1 + random() % 512;
    return std::pair{bytes, alignment};
  });
}

// Tiny texts and nodes, so that where the two meet in a chunk the last
// blocks fill it to the byte.
TEST_F(TextHeapTest, TextsAndNodesMeetWithoutOverlapping) {
  std::mt19937 random(9);
  AllocateAndCheck(std::size_t{64} << 20, std::size_t{9} << 20, [&] {
    if (random() % 2 == 0) return std::pair{1 + random() % 9, std::size_t{1}};
    return std::pair{std::size_t{8} << (random() % 2), std::size_t{8} << (random() % 2)};
  });
}

TEST_F(TextHeapTest, ReleasedBlockIsReusedForItsSizeAndAlignmentOnly) {
  ResetTextHeap(1 << 20);
  void* text = HeapAllocate(59);
  void* node = HeapAllocate(24, 8);
  ASSERT_NE(text, nullptr);
  ASSERT_NE(node, nullptr);
  HeapRelease(text, 59);
  HeapRelease(node, 24, 8);
  void* otherSize = HeapAllocate(58);
  void* otherAlignment = HeapAllocate(24, 1);
  EXPECT_NE(otherSize, text);
  EXPECT_NE(otherAlignment, node);
  EXPECT_EQ(HeapAllocate(24, 8), node);
  EXPECT_EQ(HeapAllocate(59), text);
}

TEST_F(TextHeapTest, BudgetRefusalLeavesTheChunkUsable) {
  // A refused request takes nothing, also when it is refused at the end of
  // a chunk; the next one that fits is met.
  ResetTextHeap(3u << 20);
  std::size_t handed = 0;
  while (HeapFreeBytes() >= 512) {
    ASSERT_NE(HeapAllocate(500), nullptr);
    handed += 500;
  }
  const std::size_t left = HeapFreeBytes();
  EXPECT_EQ(HeapAllocate(left + 1), nullptr);
  EXPECT_EQ(HeapFreeBytes(), left);
  EXPECT_NE(HeapAllocate(left), nullptr);
  EXPECT_EQ(HeapFreeBytes(), 0u);
  EXPECT_EQ(handed + left, 3u << 20);
}

}  // namespace

namespace {

// Blocks given back are kept for their own size, and split for a smaller
// one once the budget allows no new chunk: a heap that frees texts of one
// size and then asks for others must not take more memory from the system
// than the budget allows, and can still hand out most of it.
TEST_F(TextHeapTest, FootprintStaysWithinTheBudgetWhenSizesChange) {
  constexpr std::size_t Budget = std::size_t{16} << 20;
  ResetTextHeap(Budget);
  for (std::size_t size : {200u, 61u, 60u, 59u, 7u, 1u}) {
    std::vector<void*> blocks;
    while (void* p = HeapAllocate(size)) blocks.push_back(p);
    EXPECT_GE(blocks.size() * size, Budget / 100 * 85) << size;
    EXPECT_LE(HeapFootprint(), Budget + HeapFootprintSlack) << size;
    for (void* p : blocks) HeapRelease(p, size);
  }
  EXPECT_EQ(HeapFreeBytes(), Budget);
  // Blocks cannot grow back together: a bigger request is refused, and
  // the refusal takes nothing.
  const std::size_t footprint = HeapFootprint();
  while (HeapAllocate(300) != nullptr) {
  }
  EXPECT_LE(HeapFootprint(), HeapFootprintLimit());
  EXPECT_GE(HeapFootprint(), footprint);
}

TEST_F(TextHeapTest, SlotsAreNumberedReusedAndCounted) {
  ResetTextHeap(1000);
  const std::uint32_t a = HeapAllocateSlot();
  const std::uint32_t b = HeapAllocateSlot();
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_NE(a, b);
  EXPECT_EQ(HeapSlotOf(HeapSlotAddress(b)), b);
  EXPECT_EQ(HeapFreeBytes(), 1000u - 2 * HeapSlotBytes);
  HeapReleaseSlot(a);
  EXPECT_EQ(HeapAllocateSlot(), a);
  ResetTextHeap(HeapSlotBytes);
  EXPECT_NE(HeapAllocateSlot(), 0u);
  EXPECT_EQ(HeapAllocateSlot(), 0u) << "a slot past the budget";
}

// Link records are numbered from 1 and reused, take nothing of the budget,
// and are there even when the budget is spent: a relink cannot be refused.
TEST_F(TextHeapTest, LinkRecordsAreReusedAndOutsideTheBudget) {
  ResetTextHeap(HeapSlotBytes);
  ASSERT_NE(HeapAllocateSlot(), 0u);
  EXPECT_EQ(HeapFreeBytes(), 0u);
  std::vector<std::uint32_t> records;
  for (int i = 0; i < 10000; ++i) {
    const std::uint32_t record = HeapAllocateLinkRecord();
    ASSERT_NE(record, 0u);
    HeapLinkRecordAt(record) = {std::uint64_t{1} << 35, static_cast<std::uint32_t>(i), 7};
    records.push_back(record);
  }
  EXPECT_EQ(HeapFreeBytes(), 0u);
  EXPECT_EQ(HeapLinkRecordsInUse(), 10000u);
  std::vector<std::uint32_t> sorted = records;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << "a record twice";
  EXPECT_EQ(sorted.front(), 1u);
  for (int i = 0; i < 10000; ++i) EXPECT_EQ(HeapLinkRecordAt(records[i]).next, std::uint32_t(i));
  HeapReleaseLinkRecord(records[500]);
  EXPECT_EQ(HeapAllocateLinkRecord(), records[500]);
  for (std::uint32_t record : records) HeapReleaseLinkRecord(record);
  EXPECT_EQ(HeapLinkRecordsInUse(), 0u);
}

// A run is counted like its texts and slots one by one, has the read slack
// around it, and gives each text back on its own.
TEST_F(TextHeapTest, RunIsCountedAndReleasedPieceByPiece) {
  ResetTextHeap(1 << 20);
  HeapRun run;
  ASSERT_TRUE(HeapAllocateRun(3000, 100, run));
  EXPECT_EQ(HeapFreeBytes(), (1u << 20) - 3000 - 100 * HeapSlotBytes);
  std::memset(run.texts - HeapReadSlack, 1, 3000 + 2 * HeapReadSlack);  // readable and writable
  const std::uint32_t slot = HeapAllocateSlot();
  EXPECT_TRUE(slot < run.firstSlot || slot >= run.firstSlot + 100) << "a slot of the run again";
  void* text = HeapAllocate(30);
  ASSERT_NE(text, nullptr);
  EXPECT_TRUE(text < run.texts || text >= run.texts + 3000) << "a text inside the run";
  HeapRelease(run.texts, 3000);
  for (std::uint32_t i = 0; i < 100; ++i) HeapReleaseSlot(run.firstSlot + i);
  HeapRelease(text, 30);
  HeapReleaseSlot(slot);
  EXPECT_EQ(HeapFreeBytes(), 1u << 20);
  EXPECT_FALSE(HeapAllocateRun(1 << 20, 1, run)) << "a run past the budget";
  EXPECT_EQ(HeapFreeBytes(), 1u << 20);
}

TEST_F(TextHeapTest, MachineBudgetIsPartOfThePhysicalMemory) {
  const std::size_t budget = MachineHeapBudget();
  const auto physical = static_cast<std::size_t>(::sysconf(_SC_PHYS_PAGES)) *
                        static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  EXPECT_GE(budget, std::size_t{1} << 20);
  EXPECT_LE(budget, physical / 4 * 3 + 4096);
}

}  // namespace
