#pragma once
// The art tools' ANSI form, a frame at a time: CP437 bytes, the 16 colours as SGR 0, 1, 5,
// 30-37 and 40-47, rows as the field's 80-column renderers read them, and at the end a reset,
// SUB and a SAUCE record. Bytes in, bytes out; the writer keeps only its colour state and its
// counts, never a frame.
//
// Rows: those renderers move to the next row by themselves after the 80th column, so a full row
// is written with no line break (a CR LF there would add an empty row). A row is cut after its
// last cell that is not a blank on black and ends with CR LF; the last row of every frame keeps
// at least its first cell, so that a picture whose last rows are blank keeps its height.
//
// Five bytes are controls to every such renderer and cannot stand for their glyphs: they are
// written as look-alikes (ArtAnsiLookAlike). Past 65,535 rows SAUCE's 16-bit row count holds
// 65,535: "at least this many"; a reader that draws what it reads is not limited by it.
#include <cstdint>
#include <string>

#include "exporter/text_writers.h"

namespace exporter {

struct SauceFields {
  std::string title;   // UTF-8; written in CP437, at most 35 characters
  std::string author;  // at most 20
  std::string group;   // at most 20
  std::string date;    // CCYYMMDD, the caller's today; anything else is written as blanks
  bool ice = false;    // bit 7 is a bright background, not blink (also the SAUCE iCE flag)
  bool nine = false;   // 9-pixel letter spacing, else 8
};

// The CP437 byte written for character code `code`: itself, or for 09h, 0Ah, 0Dh, 1Ah and 1Bh
// a look-alike that is no control.
std::uint8_t ArtAnsiLookAlike(std::uint8_t code);

// `text` (UTF-8) as at most `width` CP437 bytes, padded with blanks: characters with no CP437
// glyph and controls become "?", a broken byte too.
std::string SauceText(const std::string& text, std::size_t width);
// The number of characters SauceText makes of `text`, before any cut or padding.
std::size_t SauceLength(const std::string& text);

class ArtAnsiWriter {
 public:
  explicit ArtAnsiWriter(SauceFields fields) : fields_(std::move(fields)) {}

  // Appends the frame's 25 rows.
  void AddFrame(FrameBytes frame, std::string& out);
  // Appends the reset, SUB and the 128-byte SAUCE record. Call once, after the last frame.
  void Finish(std::string& out);

  std::uint64_t RowsWritten() const { return rows_; }

 private:
  void AppendRow(const std::uint8_t* cells, bool keepOne, std::string& out);
  void AppendAttribute(std::uint8_t attribute, std::string& out);

  struct Sgr {  // what the renderer has in force; ANSI colour numbers
    bool bold = false, blink = false;
    int foreground = 7, background = 0;
    bool operator==(const Sgr&) const = default;
  };
  static std::string Change(const Sgr& from, const Sgr& to);

  SauceFields fields_;
  Sgr state_;
  std::uint64_t rows_ = 0;
  std::uint64_t bytes_ = 0;  // everything before SUB: SAUCE's file size
};

}  // namespace exporter
