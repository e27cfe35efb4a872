#include "common/memory.h"

#include <cstdlib>

#include "common/runtime.h"
#include "pure/dos_codes.h"

namespace runtime {

namespace {

void* StandardAllocate(std::size_t size) {
  return std::malloc(size);
}

BlockAllocator Allocator = StandardAllocate;

}  // namespace

__attribute__((noinline)) void* AllocateBlock(std::size_t size) {
  // A request of 0 bytes may legitimately give nullptr; one byte keeps that from reading as
  // exhausted memory.
  void* block = Allocator(size == 0 ? 1 : size);
  if (block == nullptr) [[unlikely]]
    FailProgram(host::BlockOutOfMemory, __builtin_return_address(0));
  return block;
}

void FreeBlock(void* block, std::size_t) {
  std::free(block);
}

void SetBlockAllocator(BlockAllocator allocator) {
  Allocator = allocator != nullptr ? allocator : StandardAllocate;
}

}  // namespace runtime
