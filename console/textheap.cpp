// The text heap: line texts packed without rounding in chunks of a text
// region, node slots in a region of their own, each released block kept for
// the next request of its exact size, and the byte budget counted on what is
// handed out, so that the free space the editor sees is exactly what it can
// still get.
//
// Both regions are reserved address space at the reset and made usable
// chunk by chunk as the heap grows. The chunks they make usable are the
// heap's footprint, and that stays under the budget plus the slack: a block
// the budget allows but no chunk can hold any more is refused like one the
// budget does not allow.
//
// Why not a pool resource alone: line texts are 1 to 256 bytes of every
// size, and the pool's size classes (64 bytes for a 59-byte text, 192 for
// 129) add about a quarter to the memory of a big file; its block search
// also slows to many milliseconds per thousand blocks once blocks have been
// released. Bump allocation plus exact-size reuse wastes nothing and costs a
// few nanoseconds a block. Chunks of the system allocator aligned to huge
// pages cost twice their size in address space and often in memory too.
#include "console/textheap.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

// Blocks up to this size are packed; bigger ones (rare: nothing in the
// editor's text is bigger than a line) are mapped one by one.
constexpr std::size_t LargestPacked = 512;
// Alignments 1, 2, 4, 8 and 16 have their own reuse lists.
constexpr std::size_t AlignmentClasses = 5;
constexpr std::size_t LargestAlignment = std::size_t{1} << (AlignmentClasses - 1);
static_assert(HeapReadSlack % LargestAlignment == 0, "a chunk's first block suits every class");
// A released block this big keeps the link to the next released block of
// its list in itself; smaller ones are listed in a vector.
constexpr std::size_t SmallestLinked = sizeof(void*);

// A region is made usable a chunk at a time. A chunk is one huge page of
// the processor (2 MiB, aligned to it): the system then maps a big text's
// memory in a few dozen page faults instead of twenty thousand, which took
// longer than reading the file.
constexpr std::size_t ChunkBytes = std::size_t{2} << 20;
// A small text keeps ordinary pages, so that it is not charged 2 MiB of
// memory for a few lines: only the chunks after the first ask for huge
// pages. (Waiting for four chunks made the start on a 6 MB file a quarter
// slower.)
constexpr std::size_t SmallRegionBytes = ChunkBytes;

constexpr std::size_t RoundUp(std::size_t n, std::size_t unit) {
  return (n + unit - 1) / unit * unit;
}

// Reserved address space, made usable from its start on.
class Region {
 public:
  Region() = default;
  Region(const Region&) = delete;
  Region& operator=(const Region&) = delete;
  ~Region() {
    if (reserved_ != 0) ::munmap(mapping_, reserved_ + ChunkBytes);
  }

  // False when the system has no address space for it.
  bool Reserve(std::size_t bytes) {
    bytes = RoundUp(std::max(bytes, ChunkBytes), ChunkBytes);
    // One chunk more, so that the region can start on a huge page.
    void* p = ::mmap(nullptr, bytes + ChunkBytes, PROT_NONE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return false;
    mapping_ = p;
    reserved_ = bytes;
    base_ =
        reinterpret_cast<std::uint8_t*>(RoundUp(reinterpret_cast<std::uintptr_t>(p), ChunkBytes));
    return true;
  }

  std::uint8_t* Base() const { return base_; }
  std::size_t Committed() const { return committed_; }

  // Makes the region usable up to `end` bytes from its start, in steps of
  // `unit` (a divisor of a chunk); false when that is past the reservation,
  // past the footprint limit or refused by the system. Huge pages are asked
  // for below `hugeEnd` only: a chunk that is only partly filled is mapped
  // page by page, so that its empty part costs no memory.
  bool CommitTo(std::size_t end, std::size_t& footprint, std::size_t limit,
                std::size_t unit = ChunkBytes, std::size_t hugeEnd = ~std::size_t{0}) {
    if (end <= committed_) return true;
    if (end > reserved_) return false;
    const std::size_t to = RoundUp(end, unit);
    const std::size_t more = to - committed_;
    if (footprint + more > limit) return false;
    if (::mprotect(base_ + committed_, more, PROT_READ | PROT_WRITE) != 0) return false;
    // Only a hint: without huge pages the chunks are mapped page by page.
    const std::size_t hugeFrom = RoundUp(std::max(committed_, SmallRegionBytes), ChunkBytes);
    const std::size_t hugeTo = std::min(to, hugeEnd) / ChunkBytes * ChunkBytes;
    if (hugeTo > hugeFrom) ::madvise(base_ + hugeFrom, hugeTo - hugeFrom, MADV_HUGEPAGE);
    committed_ = to;
    footprint += more;
    return true;
  }

 private:
  void* mapping_ = nullptr;
  std::uint8_t* base_ = nullptr;
  std::size_t reserved_ = 0;
  std::size_t committed_ = 0;
};

// The free middle of the current text chunk: texts (alignment 1) are cut
// from its top down and everything else from its bottom up, so that texts
// and aligned blocks never pad each other. What is left between the two
// ends when a block does not fit (less than the block) is not used.
struct Chunk {
  std::uint8_t* low = nullptr;
  std::uint8_t* high = nullptr;
};

// Released blocks of one size and alignment: linked through themselves
// when they can hold a pointer, listed in a vector when not.
struct ReleasedList {
  void* linked = nullptr;
  std::vector<void*> listed;
};

// Link records are few (one for each node an edit relinked away from its
// neighbours) and made usable in small steps.
constexpr std::size_t RecordUnit = std::size_t{64} << 10;
constexpr std::size_t RecordBytes = sizeof(HeapLinkRecord);
// Records made usable ahead of their use: when the system stops giving
// memory, the relinks in progress still get theirs.
constexpr std::size_t RecordsAhead = RecordUnit / RecordBytes;

struct Store {
  Region texts;
  Region slots;
  Region records;
  std::size_t footprint = 0;
  std::size_t footprintLimit = 0;
  // The link records' memory, beside the budget and its limit.
  std::size_t recordFootprint = 0;
  // The text region up to here has been cut into chunks or runs.
  std::size_t textsUsed = 0;
  Chunk current;
  std::array<std::array<ReleasedList, LargestPacked + 1>, AlignmentClasses> released;
  // Slots from here on were never handed out; below it the free ones are
  // linked through their first four bytes.
  std::uint32_t nextSlot = 1;
  std::uint32_t freeSlot = 0;
  // The same for the link records, linked through their first four bytes.
  std::uint32_t nextRecord = 1;
  std::uint32_t freeRecord = 0;
  std::size_t recordsInUse = 0;

  Store() = default;
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;
};

std::optional<Store> store;
// ResetTextHeap calls so far.
std::uint64_t resets = 0;

void MakeStore(std::size_t budget) {
  store.emplace();
  Store& st = *store;
  st.footprintLimit = budget + HeapFootprintSlack;
  // The address space is cheap and not yet memory: each region may grow to
  // the whole footprint limit, whatever the mix of texts and nodes.
  std::size_t slotSpace =
      std::min(st.footprintLimit, (std::size_t{MaxHeapSlots} + 1) * HeapSlotBytes);
  std::size_t textSpace = std::min(st.footprintLimit, MaxHeapBudget);
  // Under a limit of the address space less is reserved: the heap is then
  // full where its space ends.
  while (!st.texts.Reserve(textSpace) && textSpace > ChunkBytes) textSpace /= 2;
  while (!st.slots.Reserve(slotSpace) && slotSpace > ChunkBytes) slotSpace /= 2;
  // Records: at most one a slot.
  std::size_t recordSpace = std::min(slotSpace / HeapSlotBytes * RecordBytes,
                                     (std::size_t{MaxHeapLinkRecords} + 1) * RecordBytes);
  while (!st.records.Reserve(recordSpace) && recordSpace > ChunkBytes) recordSpace /= 2;
  if (st.texts.Base() == nullptr || st.slots.Base() == nullptr) {
    // Without address space the heap holds nothing; every request is
    // refused as if the budget were spent.
    st.footprintLimit = 0;
  }
  TextHeapBases = {st.slots.Base(), st.texts.Base(),
                   reinterpret_cast<HeapLinkRecord*>(st.records.Base())};
}

Store& TheStore() {
  if (!store) MakeStore(TextHeapCounters.budget);
  return *store;
}

bool Packed(std::size_t bytes, std::size_t alignment) {
  return bytes <= LargestPacked && alignment != 0 &&
         (alignment & (alignment - 1)) == 0 &&  // a power of two, without a popcount call
         alignment <= LargestAlignment;
}

ReleasedList& ListFor(Store& st, std::size_t bytes, std::size_t alignment) {
  return st.released[static_cast<std::size_t>(std::countr_zero(alignment))][bytes];
}

void* TakeReleased(ReleasedList& list, std::size_t bytes) {
  if (bytes >= SmallestLinked) {
    void* block = list.linked;
    if (block != nullptr) std::memcpy(&list.linked, block, sizeof(void*));
    return block;
  }
  if (list.listed.empty()) return nullptr;
  void* block = list.listed.back();
  list.listed.pop_back();
  return block;
}

// The block from the current chunk, or null when it does not fit there.
void* CutFromChunk(Chunk& c, std::size_t bytes, std::size_t alignment) {
  if (alignment == 1) {
    if (static_cast<std::size_t>(c.high - c.low) < bytes) return nullptr;
    c.high -= bytes;
    return c.high;
  }
  const auto low = reinterpret_cast<std::uintptr_t>(c.low);
  const auto at = (low + alignment - 1) & ~(alignment - 1);
  if (at + bytes > reinterpret_cast<std::uintptr_t>(c.high)) return nullptr;
  c.low = reinterpret_cast<std::uint8_t*>(at + bytes);
  return reinterpret_cast<void*>(at);
}

// Takes `bytes` more of the text region, made usable; null when the
// footprint or the reservation has no room.
std::uint8_t* TakeTextSpace(Store& st, std::size_t bytes, std::size_t hugeEnd = ~std::size_t{0}) {
  if (!st.texts.CommitTo(st.textsUsed + bytes, st.footprint, st.footprintLimit, ChunkBytes,
                         hugeEnd)) {
    return nullptr;
  }
  std::uint8_t* at = st.texts.Base() + st.textsUsed;
  st.textsUsed += bytes;
  return at;
}

// Starts a new chunk and cuts the block from it; null when the footprint
// or the system has no room left.
[[gnu::noinline]] void* CutFromNewChunk(Store& st, std::size_t bytes, std::size_t alignment) {
  // Chunks stay on huge-page bounds even after a run of odd size.
  const std::size_t start = RoundUp(st.textsUsed, ChunkBytes);
  std::uint8_t* chunk = TakeTextSpace(st, start - st.textsUsed + ChunkBytes);
  if (chunk == nullptr) return nullptr;
  chunk = st.texts.Base() + start;
  // The chunk's two ends are never handed out: they are the read slack of
  // the first and the last block. (The region's first bytes are also what
  // makes offset 0 no block.)
  st.current = {chunk + HeapReadSlack, chunk + ChunkBytes - HeapReadSlack};
  return CutFromChunk(st.current, bytes, alignment);  // a chunk start suits every alignment
}

std::size_t LargeMapping(std::size_t bytes) {
  return RoundUp(bytes, static_cast<std::size_t>(::sysconf(_SC_PAGESIZE)));
}

[[gnu::noinline]] void* AllocateLarge(Store& st, std::size_t bytes, std::size_t alignment) {
  const std::size_t mapped = LargeMapping(bytes);
  if (alignment > mapped || st.footprint + mapped > st.footprintLimit) return nullptr;
  void* p = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return nullptr;
  st.footprint += mapped;
  return p;
}

// A text from a bigger released one when the footprint allows no new
// chunk: the rest of the bigger block is released on its own. Null when no
// released text is big enough.
void* SplitReleased(Store& st, std::size_t bytes) {
  for (std::size_t bigger = bytes + 1; bigger <= LargestPacked; ++bigger) {
    void* block = TakeReleased(st.released[0][bigger], bigger);
    if (block == nullptr) continue;
    const std::size_t rest = bigger - bytes;
    void* tail = static_cast<std::uint8_t*>(block) + bytes;
    if (rest >= SmallestLinked) {
      std::memcpy(tail, &st.released[0][rest].linked, sizeof(void*));
      st.released[0][rest].linked = tail;
    } else {
      try {
        st.released[0][rest].listed.push_back(tail);
      } catch (const std::bad_alloc&) {
      }
    }
    return block;
  }
  return nullptr;
}

// Everything but a block from a released list or the current chunk: the
// first block of a heap, a new chunk, a large block.
[[gnu::noinline]] void* AllocateSlow(std::size_t bytes, std::size_t alignment) {
  Store& st = TheStore();
  void* block = nullptr;
  if (Packed(bytes, alignment)) {
    block = TakeReleased(ListFor(st, bytes, alignment), bytes);
    if (block == nullptr) block = CutFromChunk(st.current, bytes, alignment);
    if (block == nullptr) block = CutFromNewChunk(st, bytes, alignment);
    if (block == nullptr && alignment == 1) block = SplitReleased(st, bytes);
  } else {
    block = AllocateLarge(st, bytes, alignment);
  }
  // Null: the footprint or the system is out of memory, the same answer
  // as the budget's.
  if (block == nullptr) return nullptr;
  TextHeapCounters.handedOut += bytes;
  return block;
}

// The memory limit of this process's control group, 0 when none is set.
// Version 2 lists one line "0::PATH"; the limits of the groups above count
// as well.
std::size_t ControlGroupLimit() {
  std::size_t limit = 0;
  const auto consider = [&limit](const std::string& file) {
    std::ifstream in(file);
    std::string value;
    if (!(in >> value) || value == "max") return;
    try {
      const unsigned long long bytes = std::stoull(value);
      // Version 1 says "no limit" with a huge number.
      if (bytes == 0 || bytes >= (std::size_t{1} << 62)) return;
      if (limit == 0 || bytes < limit) limit = static_cast<std::size_t>(bytes);
    } catch (const std::exception&) {
    }
  };
  std::ifstream groups("/proc/self/cgroup");
  std::string line;
  while (std::getline(groups, line)) {
    if (line.rfind("0::", 0) == 0) {
      std::string path = line.substr(3);
      for (;;) {
        consider("/sys/fs/cgroup" + path + "/memory.max");
        if (path.empty() || path == "/") break;
        path.erase(path.rfind('/'));
      }
    }
  }
  consider("/sys/fs/cgroup/memory/memory.limit_in_bytes");
  return limit;
}

}  // namespace

HeapCounters TextHeapCounters;
HeapBases TextHeapBases;

std::size_t MachineHeapBudget() {
  const long pages = ::sysconf(_SC_PHYS_PAGES);
  const long pageSize = ::sysconf(_SC_PAGESIZE);
  std::size_t budget = DefaultHeapBudget;
  if (pages > 0 && pageSize > 0) {
    budget = static_cast<std::size_t>(pages) / 4 * 3 * static_cast<std::size_t>(pageSize);
  }
  if (const std::size_t group = ControlGroupLimit(); group != 0) {
    // The editor's code, screen and buffers live beside the heap.
    constexpr std::size_t Beside = std::size_t{32} << 20;
    budget = std::min(budget, group > 2 * Beside ? group - Beside : group / 2);
  }
  return std::clamp<std::size_t>(budget, std::size_t{1} << 20, MaxHeapBudget);
}

void ResetTextHeap(std::size_t budgetBytes) {
  budgetBytes = std::min(budgetBytes, MaxHeapBudget);
  store.reset();
  TextHeapBases = {};
  TextHeapCounters = {budgetBytes, 0};
  MakeStore(budgetBytes);
  ++resets;
}

std::uint64_t HeapResetCount() { return resets; }

// The common case calls nothing, so that it needs no stack frame: a load
// makes two blocks a line.
void* HeapAllocate(std::size_t bytes, std::size_t alignment) {
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  if (bytes > HeapFreeBytes()) return nullptr;
  if (store && Packed(bytes, alignment)) {
    ReleasedList& list = ListFor(*store, bytes, alignment);
    void* block = TakeReleased(list, bytes);
    if (block == nullptr) block = CutFromChunk(store->current, bytes, alignment);
    if (block != nullptr) {
      TextHeapCounters.handedOut += bytes;
      return block;
    }
  }
  return AllocateSlow(bytes, alignment);
}

void HeapRelease(void* block, std::size_t bytes, std::size_t alignment) {
  if (!block) return;
  if (bytes == 0) bytes = 1;
  if (alignment == 0) alignment = 1;
  Store& st = TheStore();
  if (Packed(bytes, alignment)) {
    ReleasedList& list = ListFor(st, bytes, alignment);
    if (bytes >= SmallestLinked) {
      std::memcpy(block, &list.linked, sizeof(void*));
      list.linked = block;
    } else {
      try {
        list.listed.push_back(block);
      } catch (const std::bad_alloc&) {
        // Without room to remember the block it stays unused until the
        // next reset; the budget gets its bytes back all the same.
      }
    }
  } else {
    const std::size_t mapped = LargeMapping(bytes);
    ::munmap(block, mapped);
    st.footprint -= mapped;
  }
  TextHeapCounters.handedOut -= bytes;
}

std::size_t HeapBudget() { return TextHeapCounters.budget; }

std::size_t HeapFootprint() { return TheStore().footprint + TheStore().recordFootprint; }

std::size_t HeapFootprintLimit() { return TheStore().footprintLimit; }

std::uint32_t HeapAllocateSlot() {
  if (HeapFreeBytes() < HeapSlotBytes) return 0;
  Store& st = TheStore();
  std::uint32_t slot = st.freeSlot;
  if (slot != 0) {
    std::memcpy(&st.freeSlot, HeapSlotAddress(slot), sizeof slot);
  } else {
    if (st.nextSlot > MaxHeapSlots) return 0;
    const std::size_t end = (std::size_t{st.nextSlot} + 1) * HeapSlotBytes + HeapSlotReadSlack;
    if (!st.slots.CommitTo(end, st.footprint, st.footprintLimit)) return 0;
    slot = st.nextSlot++;
  }
  TextHeapCounters.handedOut += HeapSlotBytes;
  return slot;
}

void HeapReleaseSlot(std::uint32_t slot) {
  if (slot == 0) return;
  Store& st = TheStore();
  std::memcpy(HeapSlotAddress(slot), &st.freeSlot, sizeof slot);
  st.freeSlot = slot;
  TextHeapCounters.handedOut -= HeapSlotBytes;
}

bool HeapAllocateRun(std::size_t textBytes, std::size_t slots, HeapRun& run) {
  Store& st = TheStore();
  const std::size_t charged = textBytes + slots * HeapSlotBytes;
  if (charged > HeapFreeBytes() || slots > MaxHeapSlots - (st.nextSlot - 1)) return false;
  const std::size_t slotEnd = (std::size_t{st.nextSlot} + slots) * HeapSlotBytes + HeapSlotReadSlack;
  // Both regions must have room before either is touched.
  const std::size_t textStart = st.textsUsed;
  const std::size_t textNeed = HeapReadSlack + textBytes + HeapReadSlack;
  const std::size_t moreTexts =
      RoundUp(textStart + textNeed, ChunkBytes) -
      std::min(RoundUp(textStart + textNeed, ChunkBytes), st.texts.Committed());
  const std::size_t moreSlots =
      RoundUp(slotEnd, ChunkBytes) - std::min(RoundUp(slotEnd, ChunkBytes), st.slots.Committed());
  if (st.footprint + moreTexts + moreSlots > st.footprintLimit) return false;
  // The run's last chunks are only partly filled: huge pages would take
  // all of them.
  if (!st.slots.CommitTo(slotEnd, st.footprint, st.footprintLimit, ChunkBytes, slotEnd)) {
    return false;
  }
  std::uint8_t* space = TakeTextSpace(st, textNeed, textStart + textNeed);
  if (space == nullptr) return false;
  run.texts = space + HeapReadSlack;
  run.firstSlot = st.nextSlot;
  st.nextSlot += static_cast<std::uint32_t>(slots);
  // What the run leaves of its last chunk is the next current chunk (a
  // text cut there sits right behind the run's slack).
  const std::size_t chunkEnd = RoundUp(st.textsUsed, ChunkBytes);
  if (chunkEnd - st.textsUsed >= 2 * HeapReadSlack + LargestPacked) {
    st.current = {st.texts.Base() + st.textsUsed, st.texts.Base() + chunkEnd - HeapReadSlack};
    st.textsUsed = chunkEnd;
  }
  TextHeapCounters.handedOut += charged;
  return true;
}

std::uint32_t HeapAllocateLinkRecord() {
  Store& st = TheStore();
  std::uint32_t record = st.freeRecord;
  if (record != 0) {
    std::memcpy(&st.freeRecord, &HeapLinkRecordAt(record), sizeof record);
  } else {
    if (st.nextRecord > MaxHeapLinkRecords) return 0;
    // Never refused for the footprint: a relink must not fail. The records
    // ahead are a wish; the one asked for is a need.
    constexpr std::size_t NoLimit = ~std::size_t{0};
    const std::size_t end = (std::size_t{st.nextRecord} + 1) * RecordBytes;
    if (!st.records.CommitTo(end + RecordsAhead * RecordBytes, st.recordFootprint, NoLimit,
                             RecordUnit, 0) &&
        !st.records.CommitTo(end, st.recordFootprint, NoLimit, RecordUnit, 0)) {
      return 0;
    }
    record = st.nextRecord++;
  }
  ++st.recordsInUse;
  HeapLinkRecordAt(record) = {};
  return record;
}

void HeapReleaseLinkRecord(std::uint32_t record) {
  if (record == 0) return;
  Store& st = TheStore();
  std::memcpy(static_cast<void*>(&HeapLinkRecordAt(record)), &st.freeRecord, sizeof record);
  st.freeRecord = record;
  --st.recordsInUse;
}

std::size_t HeapLinkRecordsInUse() { return TheStore().recordsInUse; }

ScratchMemory::ScratchMemory(std::size_t bytes) {
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) return;
  bytes_ = static_cast<std::uint8_t*>(p);
  size_ = bytes;
}

void ScratchMemory::Forget(std::size_t offset, std::size_t bytes) const {
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
  const std::size_t from = RoundUp(offset, page);
  const std::size_t to = std::min(offset + bytes, size_) / page * page;
  if (bytes_ != nullptr && to > from) ::madvise(bytes_ + from, to - from, MADV_DONTNEED);
}

ScratchMemory::~ScratchMemory() {
  if (bytes_ != nullptr) ::munmap(bytes_, size_);
}
