// Writes each scrolled and moved pair of the bench (tests/support/captured_screens.h) as a
// picture file of two frames, DIR/NN.txt, and its name as a line of DIR/names.txt, and the long
// run through an editor file with a scroll bar as DIR/long.txt, for bench/side_by_side.py.
#include <cstdio>
#include <string>
#include <vector>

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
  std::vector<host::captured::ScreenPair> pairs = host::captured::ScrolledPairs();
  for (const host::captured::ScreenPair& pair : host::captured::MovedPairs()) pairs.push_back(pair);
  for (const host::captured::ScreenPair& pair : pairs) {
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
  if (std::fclose(names) != 0) return 1;
  // The long run: 1,001 frames of the editor with a scroll bar, one line further each.
  std::FILE* run = std::fopen((directory + "/long.txt").c_str(), "wb");
  if (run == nullptr) return 1;
  bool written = true;
  for (int first = 0; first <= 1000; ++first) {
    host::captured::Screen screen = host::captured::EditorScrollBarScreen(first);
    written = written && std::fwrite(screen.data(), 1, screen.size(), run) == screen.size();
  }
  return std::fclose(run) == 0 && written ? 0 : 1;
}
