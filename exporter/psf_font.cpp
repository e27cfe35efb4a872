/*
 * Turns the bytes of a console font file into a PsfFont. Gzip data is inflated first, the leading
 * bytes then choose one of two parsers, and both fill the same fields, copying the bitmaps so that
 * the font does not depend on its input. Each parser checks the length of the glyph data before
 * copying it. Lookups search the code point map by halves, so a parser that fills the map must
 * sort it before returning.
 */
#include "exporter/psf_font.h"

#include <zlib.h>

#include <algorithm>

namespace exporter {
namespace {

// Reads little-endian whatever the machine's own order. The top byte is widened before its shift
// because 0x80 or more, moved up 24 bits, does not fit an int. The caller ensures four bytes at
// `at`.
std::uint32_t Le32(std::span<const std::uint8_t> bytes, std::size_t at) {
  return bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
         static_cast<std::uint32_t>(bytes[at + 3]) << 24;
}

void SortMap(PsfFont& font) {
  // Pairs sort by code point, then by glyph, so the lowest glyph wins a code point listed twice:
  // (0x41, 65) and (0x41, 3) leave (0x41, 3).
  std::sort(font.map.begin(), font.map.end());
  font.map.erase(std::unique(font.map.begin(), font.map.end(),
                             [](auto& a, auto& b) { return a.first == b.first; }),
                 font.map.end());
}

// PSF 1: 8 pixels wide, 256 or 512 glyphs, a table of 16-bit code points per glyph, each
// glyph's list ended by FFFF and its sequences (combining forms) started by FFFE.
std::optional<PsfFont> ParsePsf1(std::span<const std::uint8_t> bytes, std::string& error) {
  PsfFont font;
  std::uint8_t mode = bytes[2];
  font.width = 8;
  font.height = bytes[3];
  font.rowBytes = 1;
  font.glyphCount = (mode & 0x01) ? 512 : 256;
  // A row is one byte, so the height is also a glyph's size: 256 glyphs of 16 rows take 4096
  // bytes, and the file needs 4100 with its header.
  std::size_t size = static_cast<std::size_t>(font.glyphCount) * font.height;
  if (font.height == 0 || bytes.size() < 4 + size) {
    error = "a PSF 1 font cut short";
    return std::nullopt;
  }
  font.bitmaps.assign(bytes.begin() + 4, bytes.begin() + 4 + size);
  if ((mode & 0x06) == 0) return font;
  std::size_t at = 4 + size;
  for (int glyph = 0; glyph < font.glyphCount && at + 1 < bytes.size(); ++glyph) {
    bool inSequence = false;
    for (; at + 1 < bytes.size(); at += 2) {
      char32_t point = bytes[at] | bytes[at + 1] << 8;
      if (point == 0xFFFF) break;
      // Stays set until this glyph's list ends, since a map of single code points cannot hold a
      // sequence of several.
      if (point == 0xFFFE) inSequence = true;
      if (!inSequence) font.map.emplace_back(point, glyph);
    }
    at += 2;
  }
  SortMap(font);
  return font;
}

// One UTF-8 code point of the PSF 2 table at `at`, moved past; 0xFFFFFFFF when broken.
char32_t NextUtf8(std::span<const std::uint8_t> bytes, std::size_t& at) {
  std::uint8_t lead = bytes[at++];
  int extra = lead < 0x80 ? 0 : lead < 0xE0 ? 1 : lead < 0xF0 ? 2 : 3;
  // The mask keeps the lead byte's own bits: 0x1F, 0x0F or 0x07 for one, two or three further
  // bytes. E2 94 80 gives 2, then 0x94, then 0x2500.
  char32_t point = extra == 0 ? lead : lead & (0x3F >> extra);
  for (int i = 0; i < extra; ++i) {
    if (at >= bytes.size()) return 0xFFFFFFFF;
    point = point << 6 | (bytes[at++] & 0x3F);
  }
  return point;
}

// PSF 2: a header of eight 32-bit fields, then the glyphs, then (flag 1) a UTF-8 table, each
// glyph's list ended by FF and its sequences started by FE.
std::optional<PsfFont> ParsePsf2(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() < 32) {
    error = "a PSF 2 font cut short";
    return std::nullopt;
  }
  std::uint32_t headerSize = Le32(bytes, 8), flags = Le32(bytes, 12), count = Le32(bytes, 16),
                glyphBytes = Le32(bytes, 20), height = Le32(bytes, 24), width = Le32(bytes, 28);
  PsfFont font;
  // The limits are tested before the conversions to int, and they keep count times glyphBytes
  // within 32 MiB. A 12 x 24 glyph has rows of 2 bytes, so it must declare 48 bytes.
  if (width == 0 || width > 64 || height == 0 || height > 64 || count == 0 || count > 65536 ||
      glyphBytes != (width + 7) / 8 * height) {
    error = "a PSF 2 font of an unusable size";
    return std::nullopt;
  }
  font.width = static_cast<int>(width);
  font.height = static_cast<int>(height);
  font.rowBytes = static_cast<int>((width + 7) / 8);
  font.glyphCount = static_cast<int>(count);
  std::size_t size = static_cast<std::size_t>(count) * glyphBytes;
  // The header size comes from the file, so it is compared with the length first; the subtraction
  // after it then cannot wrap.
  if (headerSize < 32 || bytes.size() < headerSize || bytes.size() - headerSize < size) {
    error = "a PSF 2 font cut short";
    return std::nullopt;
  }
  font.bitmaps.assign(bytes.begin() + headerSize, bytes.begin() + headerSize + size);
  if ((flags & 1) == 0) return font;
  std::size_t at = headerSize + size;
  for (int glyph = 0; glyph < font.glyphCount && at < bytes.size(); ++glyph) {
    bool inSequence = false;
    while (at < bytes.size() && bytes[at] != 0xFF) {
      if (bytes[at] == 0xFE) {
        inSequence = true;
        ++at;
        continue;
      }
      char32_t point = NextUtf8(bytes, at);
      if (!inSequence && point != 0xFFFFFFFF) font.map.emplace_back(point, glyph);
    }
    ++at;
  }
  SortMap(font);
  return font;
}

}  // namespace

std::optional<int> PsfFont::GlyphFor(char32_t point, std::uint8_t code) const {
  if (map.empty()) {
    if (code < glyphCount) return code;
    return std::nullopt;
  }
  // No glyph is numbered -1, so this pair sorts before every entry for `point` and the search
  // lands on it if it exists.
  auto found = std::lower_bound(map.begin(), map.end(), std::pair<char32_t, int>(point, -1));
  if (found == map.end() || found->first != point) return std::nullopt;
  return found->second;
}

int PsfFont::ReplacementGlyph() const {
  if (auto glyph = GlyphFor(0xFFFD, 0)) return *glyph;
  if (auto glyph = GlyphFor(U'?', '?')) return *glyph;
  return 0;
}

std::optional<std::vector<std::uint8_t>> Gunzip(std::span<const std::uint8_t> bytes,
                                                std::string& error) {
  z_stream stream{};
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) {
    error = "cannot start zlib";
    return std::nullopt;
  }
  std::vector<std::uint8_t> out;
  stream.next_in = const_cast<Bytef*>(bytes.data());
  stream.avail_in = static_cast<uInt>(bytes.size());
  int status = Z_OK;
  while (status == Z_OK) {
    // Tested before each 64 KiB step, so a small input cannot inflate without bound. Input that
    // stops early ends the loop too: inflate reports an error once it can make no progress.
    if (out.size() >= MaxFontBytes) {
      error = "too large for a console font";
      inflateEnd(&stream);
      return std::nullopt;
    }
    std::size_t done = out.size();
    out.resize(done + 65536);
    stream.next_out = out.data() + done;
    stream.avail_out = 65536;
    status = inflate(&stream, Z_NO_FLUSH);
    out.resize(done + 65536 - stream.avail_out);
  }
  inflateEnd(&stream);
  if (status != Z_STREAM_END) {
    error = "broken gzip data";
    return std::nullopt;
  }
  return out;
}

namespace {

std::optional<PsfFont> ParsePlainPsf(std::span<const std::uint8_t> bytes, std::string& error) {
  // Four bytes are required here because ParsePsf1 reads the mode and the height without a length
  // check of its own.
  if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) return ParsePsf1(bytes, error);
  if (bytes.size() >= 4 && Le32(bytes, 0) == 0x864AB572) return ParsePsf2(bytes, error);
  error = "not a PSF console font";
  return std::nullopt;
}

}  // namespace

std::optional<PsfFont> ParsePsfFont(std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() >= 2 && bytes[0] == 0x1F && bytes[1] == 0x8B) {
    auto inflated = Gunzip(bytes, error);
    if (!inflated) return std::nullopt;
    return ParsePlainPsf(*inflated, error);
  }
  return ParsePlainPsf(bytes, error);
}

}  // namespace exporter
