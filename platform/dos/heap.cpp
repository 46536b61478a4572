// The table unit's heap on DOS (GetMem and FreeMem of
// platform/pc/runtime.h): no DOS call; the memory is the program's own.
//
// The heap lies between the end of the stack and the top of the memory DOS
// gave the program (PSP offset 2), within the program's segment. Every
// block takes its size rounded up to 8 bytes and an 8-byte header in front
// of it that holds the size, so a release with another size than the
// allocation's, or of something that is no live block, is run-time error
// 204, as on the host. Free blocks are kept in a list by address and
// merged with their neighbours; a block that ends at the top of the heap
// gives its bytes back to the top.
#include <cstddef>
#include <cstdint>

#include "platform/dos/runtime_state.h"
#include "platform/pc/runtime.h"

namespace dos::heap {

uint32_t begin;
uint32_t top;
uint32_t end;

}  // namespace dos::heap

namespace rt {

namespace {

struct FreeBlock {
  uint32_t size;
  FreeBlock* next;
};
constexpr uint32_t kGrain = sizeof(FreeBlock);

FreeBlock* free_list;

uint32_t Offset(const void* p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// The header in front of a live block.
struct BlockHeader {
  uint16_t size;   // as GetMem was asked
  uint16_t check;  // size ^ kLive while the block is live
  uint32_t unused;
};
static_assert(sizeof(BlockHeader) == kGrain);
constexpr uint16_t kLive = 0xB10C;

// The bytes a block of size takes, its header included.
uint32_t Taken(uint16_t size) {
  return (uint32_t{size} + sizeof(BlockHeader) + kGrain - 1) / kGrain * kGrain;
}

}  // namespace

void* GetMem(uint16_t size, [[maybe_unused]] Site site) {
  const uint32_t need = Taken(size);
  void* taken = nullptr;
  for (FreeBlock** link = &free_list; *link != nullptr; link = &(*link)->next) {
    FreeBlock* b = *link;
    if (b->size < need) continue;
    if (b->size == need) {
      *link = b->next;
    } else {
      auto* rest = reinterpret_cast<FreeBlock*>(reinterpret_cast<char*>(b) + need);
      rest->size = b->size - need;
      rest->next = b->next;
      *link = rest;
    }
    taken = b;
    break;
  }
  if (taken == nullptr) {
    if (dos::heap::end - dos::heap::top < need)
      RunError(kHeapOverflow, __builtin_return_address(0));
    taken = reinterpret_cast<void*>(static_cast<uintptr_t>(dos::heap::top));
    dos::heap::top += need;
  }
  auto* h = static_cast<BlockHeader*>(taken);
  h->size = size;
  h->check = static_cast<uint16_t>(size ^ kLive);
  return h + 1;
}

void FreeMem(void* block, uint16_t size, [[maybe_unused]] Site site) {
  const uint32_t need = Taken(size);
  const uint32_t at = Offset(block) - sizeof(BlockHeader);
  if (Offset(block) < dos::heap::begin + sizeof(BlockHeader) ||
      (at - dos::heap::begin) % kGrain != 0 || at > dos::heap::top || dos::heap::top - at < need) {
    RunError(kInvalidPointer, __builtin_return_address(0));
  }
  auto* h = reinterpret_cast<BlockHeader*>(static_cast<uintptr_t>(at));
  if (h->size != size || h->check != static_cast<uint16_t>(size ^ kLive)) {
    RunError(kInvalidPointer, __builtin_return_address(0));  // not live, or another size
  }
  h->check = 0;
  // The free block before the released one, if any, and the one after.
  FreeBlock* before = nullptr;
  FreeBlock* after = free_list;
  while (after != nullptr && Offset(after) < at) {
    before = after;
    after = after->next;
  }
  if ((before != nullptr && Offset(before) + before->size > at) ||
      (after != nullptr && at + need > Offset(after))) {
    RunError(kInvalidPointer, __builtin_return_address(0));  // released twice
  }
  auto* b = reinterpret_cast<FreeBlock*>(h);
  b->size = need;
  b->next = after;
  if (after != nullptr && at + need == Offset(after)) {
    b->size += after->size;
    b->next = after->next;
  }
  if (before != nullptr && Offset(before) + before->size == at) {
    before->size += b->size;
    before->next = b->next;
    b = before;
  } else if (before != nullptr) {
    before->next = b;
  } else {
    free_list = b;
  }
  // The last free block, when it ends at the top, goes back to the top.
  FreeBlock** last = &free_list;
  while ((*last)->next != nullptr) last = &(*last)->next;
  if (Offset(*last) + (*last)->size == dos::heap::top) {
    dos::heap::top = Offset(*last);
    *last = nullptr;
  }
}

}  // namespace rt
