// The viewer's side of the instruction count: renders the update from a picture file's first
// frame to its second `count` times, each time from a record of the terminal showing the first
// frame, on the terminal kind named. Run under callgrind by bench/side_by_side.py, which counts
// only the instructions inside the measured updates (the collection is switched on around each
// one). Also prints the bytes of one update, so that the count is known to be of the same work.
//
//   render_pair KIND PICTURE COUNT      (KIND: a name of tests/support/terminal_kinds.h)
#include <valgrind/callgrind.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pure/screen_renderer.h"
#include "tests/support/terminal_kinds.h"

int main(int argc, char** argv) {
  using namespace host;
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s KIND PICTURE COUNT\n", argv[0]);
    return 2;
  }
  const testing_terminal::TerminalKind* kind = nullptr;
  for (const auto& candidate : testing_terminal::TerminalKinds)
    if (std::strcmp(candidate.name, argv[1]) == 0) kind = &candidate;
  std::ifstream file(argv[2], std::ios::binary);
  std::vector<std::uint8_t> frames{std::istreambuf_iterator<char>(file), {}};
  int count = std::atoi(argv[3]);
  if (kind == nullptr || frames.size() < 2 * ScreenBytes || count < 1) {
    std::fprintf(stderr, "%s: unknown kind, short picture or bad count\n", argv[0]);
    return 2;
  }
  RenderTarget traits{kind->colours, GlyphSet::Utf8, ScreenColumns, ScreenRows, kind->caps};
  ShownScreen first;
  std::string out;
  RenderScreenUpdate(first, frames.data(), 24, 0, traits, out);
  std::size_t bytes = 0;
  for (int i = 0; i < count; ++i) {
    ShownScreen shown = first;
    out.clear();
    CALLGRIND_TOGGLE_COLLECT;
    RenderScreenUpdate(shown, frames.data() + ScreenBytes, 24, 0, traits, out);
    CALLGRIND_TOGGLE_COLLECT;
    bytes = out.size();
  }
  std::printf("%zu\n", bytes);
  return 0;
}
