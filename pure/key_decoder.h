#pragma once
// Terminal input bytes decoded into PC keys (character code and scan code, as the BIOS gives
// them). Pure: the caller reads the bytes and says whether the short wait for more has passed.
#include <cstddef>
#include <cstdint>
#include <span>

namespace host {

struct BiosKey {
  std::uint8_t ch = 0;
  std::uint8_t scan = 0;
  bool operator==(const BiosKey&) const = default;
};

enum class DecodeStatus {
  Key,       // `key` holds a key made of the first `consumed` bytes
  Ignored,   // the first `consumed` bytes are a sequence with no key; drop them
  NeedMore,  // the bytes may be the start of a longer sequence: wait a little, then decode again
};

struct DecodeResult {
  DecodeStatus status = DecodeStatus::NeedMore;
  BiosKey key{};
  std::size_t consumed = 0;
};

// Decodes the first key in `bytes` (never empty). With `waitOver` true no further byte is
// coming soon, so a prefix resolves as it stands (a lone ESC is the Esc key); NeedMore is then
// never returned.
DecodeResult DecodeKey(std::span<const std::uint8_t> bytes, bool waitOver);

// The key that types character `ch` on a US PC keyboard, with its scan code.
BiosKey KeyForCharacter(std::uint8_t ch);

}  // namespace host
