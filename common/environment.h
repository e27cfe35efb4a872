#pragma once
// The process environment and the file search over a directory list.
#include <string>
#include <vector>

namespace runtime {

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

}  // namespace runtime
