#pragma once
// The memory block: the one block of dynamic memory a program holds at a time.
#include <cstddef>

namespace runtime {

// A block of `size` bytes; ends the program with the fatal-failure report (code 203) when memory
// cannot supply it.
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size);

// Replaces the allocator behind AllocateBlock (nullptr restores the standard one), so that the
// failure path can be exercised.
using BlockAllocator = void* (*)(std::size_t size);
void SetBlockAllocator(BlockAllocator allocator);

}  // namespace runtime
