#include "common/environment.h"

#include <cstdint>
#include <string_view>

#include "host/dos_files.h"
#include "host/process.h"
#include "pure/dos_codes.h"

namespace runtime {

namespace {

constexpr std::size_t EnvironmentNameLimit = 31;

// "NAME=" as the environment stores it: the name cut to 31 characters, a-z in upper case.
std::string EnvironmentKey(const std::string& name) {
  std::string key = name.substr(0, EnvironmentNameLimit);
  for (char& c : key)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  key += '=';
  return key;
}

// One element of the list joined with the name; an empty element names the root.
std::string Candidate(std::string_view element, const std::string& name,
                      const PathConvention& convention) {
  std::string path(element);
  std::string_view noSeparator = convention.EndsNeedingNoSeparator;
  if (element.empty() || noSeparator.find(element.back()) == std::string_view::npos)
    path += convention.DirectorySeparator;
  return path + name;
}

// A file, as the search counts it: attributes known, neither a directory nor a volume label.
bool NamesExistingFile(const std::string& path) {
  std::uint16_t attributes = 0;
  if (host::DosGetAttributes(path, attributes) != host::NoError) return false;
  return (attributes & (host::DirectoryAttribute | host::VolumeLabelAttribute)) == 0;
}

}  // namespace

std::string GetEnvironmentValue(const std::string& name) {
  std::string key = EnvironmentKey(name);
  for (const char* const* entry = host::EnvironmentBlock(); *entry != nullptr; ++entry) {
    std::string_view text(*entry);
    if (text.starts_with(key)) return std::string(text.substr(key.size()));
  }
  return {};
}

std::vector<std::string> SearchCandidates(const std::string& name, const std::string& list,
                                          const PathConvention& convention) {
  std::vector<std::string> candidates{name};
  std::string_view rest = list;
  while (!rest.empty()) {
    std::size_t stop = rest.find(convention.ListSeparator);
    candidates.push_back(Candidate(rest.substr(0, stop), name, convention));
    // A separator at the very end leaves nothing, so it adds no element.
    rest = stop == std::string_view::npos ? std::string_view{} : rest.substr(stop + 1);
  }
  return candidates;
}

std::string SearchFile(const std::string& name, const std::string& list,
                       const PathConvention& convention) {
  for (const std::string& candidate : SearchCandidates(name, list, convention))
    if (NamesExistingFile(candidate)) return candidate;
  return {};
}

}  // namespace runtime
