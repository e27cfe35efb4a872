// Runs a fuzz target's entry point once on each file of the seed directories it is given, in
// the order of their names, as libFuzzer replays a corpus: a property that fails aborts. Built
// with any compiler, so that the ordinary checks run every target over its seeds. Fails when
// a directory holds no seed or a seed cannot be read, so that no target passes on nothing.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

namespace fs = std::filesystem;

// The regular files of `directory`, sorted; empty when it cannot be listed.
std::vector<fs::path> SeedFiles(const fs::path& directory) {
  std::vector<fs::path> files;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(directory, error))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  return files;
}

bool ReadSeed(const fs::path& file, std::vector<std::uint8_t>& bytes) {
  std::ifstream in(file, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad() && in.is_open();
}

// Runs the target on every seed of `directory`; false when there is none or one is unreadable.
bool RunSeeds(const fs::path& directory) {
  const std::vector<fs::path> files = SeedFiles(directory);
  if (files.empty()) {
    std::fprintf(stderr, "no seed in %s\n", directory.c_str());
    return false;
  }
  std::vector<std::uint8_t> bytes;
  for (const fs::path& file : files) {
    if (!ReadSeed(file, bytes)) {
      std::fprintf(stderr, "cannot read %s\n", file.c_str());
      return false;
    }
    std::printf("%s (%zu bytes)\n", file.c_str(), bytes.size());
    std::fflush(stdout);
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s SEED-DIRECTORY...\n", argv[0]);
    return 2;
  }
  for (int i = 1; i < argc; ++i)
    if (!RunSeeds(argv[i])) return 1;
  return 0;
}
