#pragma once
// The process environment, the file search over a directory list, and the memory block.
#include <cstddef>
#include <string>
#include <vector>

// The value of environment variable `name` by the DOS comparison (name cut to 31 characters and
// upper-cased, the first entry beginning with "NAME=" wins); empty when absent.
std::string GetEnvironmentValue(const std::string& name);

// How a system writes a directory list and paths.
struct PathConvention {
  char ListSeparator;                  // between the elements of the list
  char DirectorySeparator;             // added between an element and the name
  const char* EndsNeedingNoSeparator;  // an element ending in one of these gets none added
};
inline constexpr PathConvention DosPaths{';', '\\', ":\\"};
inline constexpr PathConvention HostPaths{':', '/', "/"};

// The paths the search tries, in order: the name itself, then the name in each element.
std::vector<std::string> SearchCandidates(const std::string& name, const std::string& list,
                                          const PathConvention& convention);

// The first candidate that names an existing file (neither directory nor volume label), or
// empty text.
std::string SearchFile(const std::string& name, const std::string& list,
                       const PathConvention& convention = HostPaths);

// A block of `size` bytes; ends the program with the fatal-failure report (code 203) when memory
// cannot supply it.
void* AllocateBlock(std::size_t size);
void FreeBlock(void* block, std::size_t size);

// Replaces the allocator behind AllocateBlock (nullptr restores the standard one), so that the
// failure path can be exercised.
using BlockAllocator = void* (*)(std::size_t size);
void SetBlockAllocator(BlockAllocator allocator);
