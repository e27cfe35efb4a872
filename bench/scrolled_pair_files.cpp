// Writes each scrolled pair of the bench (tests/support/captured_screens.h) as a picture file
// of two frames, DIR/NN.txt, and its name as a line of DIR/names.txt, for bench/side_by_side.py.
#include <cstdio>
#include <string>

#include "tests/support/captured_screens.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s DIR\n", argv[0]);
    return 2;
  }
  const std::string directory = argv[1];
  std::FILE* names = std::fopen((directory + "/names.txt").c_str(), "w");
  if (names == nullptr) return 1;
  int index = 0;
  for (const host::captured::ScreenPair& pair : host::captured::ScrolledPairs()) {
    char file[16];
    std::snprintf(file, sizeof file, "/%02d.txt", index++);
    std::FILE* out = std::fopen((directory + file).c_str(), "wb");
    if (out == nullptr) return 1;
    bool written =
        std::fwrite(pair.before.data(), 1, pair.before.size(), out) == pair.before.size() &&
        std::fwrite(pair.after.data(), 1, pair.after.size(), out) == pair.after.size();
    if (std::fclose(out) != 0 || !written) return 1;
    std::fprintf(names, "%s\n", pair.name);
  }
  return std::fclose(names) == 0 ? 0 : 1;
}
