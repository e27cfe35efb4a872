// Any terminal input, split anywhere: the decoder never gets stuck (every answer consumes bytes
// of the input, and "need more" never comes once the wait is over), and the keys are the same
// however the bytes arrive, as long as they arrive within the short wait.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "fuzz/fuzz_check.h"
#include "pure/key_decoder.h"

namespace {

struct Decoded {
  host::DecodeStatus status;
  host::BiosKey key;
  std::size_t consumed;
  bool operator==(const Decoded&) const = default;
};

// Decodes `input` arriving in pieces of the sizes `nextPiece` gives; the wait is over only once
// every piece has arrived.
template <typename NextPiece>
std::vector<Decoded> DecodeInPieces(std::span<const std::uint8_t> input, NextPiece nextPiece) {
  std::vector<Decoded> decoded;
  std::vector<std::uint8_t> pending;
  std::size_t arrived = 0;
  const auto receive = [&] {
    const std::size_t piece = std::min(nextPiece(), input.size() - arrived);
    pending.insert(pending.end(), input.begin() + arrived, input.begin() + arrived + piece);
    arrived += piece;
  };
  while (arrived < input.size() || !pending.empty()) {
    if (pending.empty()) {
      receive();
      continue;
    }
    const bool waitOver = arrived == input.size();
    const host::DecodeResult result = host::DecodeKey(pending, waitOver);
    if (result.status == host::DecodeStatus::NeedMore) {
      FuzzCheck(!waitOver, "no need for more once the wait is over");
      receive();
      continue;
    }
    FuzzCheck(result.consumed > 0 && result.consumed <= pending.size(),
              "a key or a dropped sequence consumes bytes of the input");
    decoded.push_back({.status = result.status, .key = result.key, .consumed = result.consumed});
    pending.erase(pending.begin(), pending.begin() + static_cast<long>(result.consumed));
  }
  return decoded;
}

}  // namespace

// The first byte seeds the piece sizes; the rest is the input.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::uint32_t state = data[0] | 0x100u;
  const std::span<const std::uint8_t> input(data + 1, size - 1);
  const auto whole = DecodeInPieces(input, [&] { return input.size(); });
  const auto bytewise = DecodeInPieces(input, [] { return std::size_t{1}; });
  const auto pieces = DecodeInPieces(input, [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return std::size_t{1} + state % 8;
  });
  FuzzCheck(bytewise == whole, "the same keys byte by byte as all at once");
  FuzzCheck(pieces == whole, "the same keys in pieces as all at once");
  return 0;
}
