#include "pure/colours.h"

#include <array>
#include <cstring>

#include "pure/terminal_sequences.h"

namespace host {
namespace {

constexpr Rgb VgaColours[16] = {
    {0x00, 0x00, 0x00}, {0x00, 0x00, 0xAA}, {0x00, 0xAA, 0x00}, {0x00, 0xAA, 0xAA},
    {0xAA, 0x00, 0x00}, {0xAA, 0x00, 0xAA}, {0xAA, 0x55, 0x00}, {0xAA, 0xAA, 0xAA},
    {0x55, 0x55, 0x55}, {0x55, 0x55, 0xFF}, {0x55, 0xFF, 0x55}, {0x55, 0xFF, 0xFF},
    {0xFF, 0x55, 0x55}, {0xFF, 0x55, 0xFF}, {0xFF, 0xFF, 0x55}, {0xFF, 0xFF, 0xFF},
};

// Indices outside the 16 themed colours, so that the picture keeps its exact colours.
constexpr int Palette256[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                                240, 63, 83, 87, 203, 207, 227, 231};

// One SGR parameter group ("38;2;170;85;0", "93", ...), precomputed per colour and mode.
struct Parameter {
  char text[16];
  std::uint8_t length;
};

constexpr void AppendNumber(Parameter& parameter, int value) {
  parameter.length +=
      static_cast<std::uint8_t>(WriteDecimal(parameter.text + parameter.length, value));
}

constexpr void AppendSeparated(Parameter& parameter, int value) {
  parameter.text[parameter.length++] = ';';
  AppendNumber(parameter, value);
}

constexpr int AnsiNumber(int vga) {
  return ((vga & 1) << 2) | (vga & 2) | ((vga & 4) >> 2);
}

// `layer` is 38 for the foreground, 48 for the background.
constexpr Parameter ColourParameter(int vga, int layer, ColourMode mode) {
  Parameter parameter{};
  if (mode == ColourMode::Ansi16) {
    // 90-97 and 100-107: the bright halves (a bright background only where bit 7 selects it).
    AppendNumber(parameter, (layer == 38 ? 30 : 40) + (vga & 8 ? 60 : 0) + AnsiNumber(vga & 7));
    return parameter;
  }
  if (mode == ColourMode::Ansi8) {
    // Base colours only: a bright foreground is drawn in bold, apart from this parameter.
    AppendNumber(parameter, (layer == 38 ? 30 : 40) + AnsiNumber(vga & 7));
    return parameter;
  }
  AppendNumber(parameter, layer);
  if (mode == ColourMode::Palette256) {
    AppendSeparated(parameter, 5);
    AppendSeparated(parameter, Palette256[vga]);
    return parameter;
  }
  AppendSeparated(parameter, 2);
  AppendSeparated(parameter, VgaColours[vga].r);
  AppendSeparated(parameter, VgaColours[vga].g);
  AppendSeparated(parameter, VgaColours[vga].b);
  return parameter;
}

struct ModeParameters {
  std::array<Parameter, 16> foreground;
  std::array<Parameter, 16> background;  // 8-15 only with BrightBackground
};

constexpr ModeParameters BuildParameters(ColourMode mode) {
  ModeParameters table{};
  for (int vga = 0; vga < 16; ++vga) table.foreground[vga] = ColourParameter(vga, 38, mode);
  for (int vga = 0; vga < 16; ++vga) table.background[vga] = ColourParameter(vga, 48, mode);
  return table;
}

// Indexed by ColourMode; a terminal without colour has no parameters (MonochromeChange).
constexpr ModeParameters Parameters[4] = {
    BuildParameters(ColourMode::TrueColour), BuildParameters(ColourMode::Palette256),
    BuildParameters(ColourMode::Ansi16), BuildParameters(ColourMode::Ansi8)};

// Collects the parameters of one CSI ... m sequence, joined by ';', and appends it at once.
class SgrBuilder {
 public:
  void Add(const Parameter& parameter) { Add(parameter.text, parameter.length); }
  void Add(const char* text, std::size_t length) {
    if (started_) bytes_[length_++] = ';';
    std::memcpy(bytes_ + length_, text, length);
    length_ += length;
    started_ = true;
  }
  void AppendTo(std::string& out) const {
    if (!started_) return;  // nothing changes
    out.append(bytes_, length_);
    out += 'm';
  }
  // The bytes AppendTo appends.
  std::size_t Length() const { return started_ ? length_ + 1 : 0; }

 private:
  char bytes_[64] = {'\x1b', '['};  // the longest sequence takes 41 bytes
  std::size_t length_ = 2;
  bool started_ = false;
};

void AddBlink(SgrBuilder& sgr, bool on) {
  if (on)
    sgr.Add("5", 1);  // blink
  else
    sgr.Add("25", 2);  // blink off
}

void AddBold(SgrBuilder& sgr, bool on) {
  if (on)
    sgr.Add("1", 1);  // bold: the bright half of the 8 colours
  else
    sgr.Add("22", 2);  // normal intensity
}

// The background bits of an attribute that the terminal tells apart.
int BackgroundBits(ColourMode mode) {
  return mode == ColourMode::Ansi8 ? 0x70 : 0x70 | BrightBackground;
}

// The VGA colour number of an attribute's background.
int BackgroundColour(int attribute) {
  return ((attribute >> 4) & 7) | ((attribute & BrightBackground) != 0 ? 8 : 0);
}

}  // namespace

Rgb VgaColour(int vga) {
  return VgaColours[vga & 15];
}

int Palette256Index(int vga) {
  return Palette256[vga & 15];
}

int AnsiColourNumber(int vga) {
  return AnsiNumber(vga & 7);
}

std::string_view ColourParameter(int vga, ColourLayer layer, ColourMode mode) {
  if (mode == ColourMode::Monochrome) return {};
  const ModeParameters& table = Parameters[static_cast<int>(mode)];
  const Parameter& parameter =
      layer == ColourLayer::Foreground ? table.foreground[vga & 15] : table.background[vga & 15];
  return std::string_view(parameter.text, parameter.length);
}

int SolidBlockAttribute(std::uint8_t attribute, ColourMode mode) {
  const int foreground = attribute & 0x0F;
  const int bright = mode == ColourMode::Ansi8 ? 0 : (foreground & 8) << 5;
  return foreground | (foreground & 7) << 4 | bright;
}

namespace {

// The grey level of VGA colour `vga` on a monochrome monitor, in hundredths of a step.
int GreyLevel(int vga) {
  const Rgb& colour = VgaColours[vga & 15];
  return 30 * colour.r + 59 * colour.g + 11 * colour.b;
}

int MonochromeBits(const TerminalFeatures& caps) {
  return (caps.bold ? MonochromeBold : 0) | (caps.reverse ? MonochromeReverse : 0) |
         (caps.underline ? MonochromeUnderline : 0) | (caps.blink ? MonochromeBlink : 0);
}

}  // namespace

std::uint8_t MonochromeAttribute(std::uint8_t attribute, const TerminalFeatures& caps) {
  const int foreground = attribute & 0x0F;
  const int background = (attribute >> 4) & 0x07;
  int bits = 0;
  if ((foreground & 0x08) != 0) bits |= MonochromeBold;
  if (GreyLevel(background) > GreyLevel(foreground)) bits |= MonochromeReverse;
  if ((foreground & 0x07) == 1 && background == 0) bits |= MonochromeUnderline;
  if ((attribute & 0x80) != 0) bits |= MonochromeBlink;
  return static_cast<std::uint8_t>(bits & MonochromeBits(caps));
}

int ForegroundColourBits(ColourMode mode) {
  return mode == ColourMode::Ansi8 ? 0x07 : 0x0F;
}

int VisibleAttributeBits(ColourMode mode, const TerminalFeatures& caps) {
  int blink = caps.blink ? 0x80 : 0;
  if (mode == ColourMode::Monochrome) return MonochromeBits(caps);
  if (mode == ColourMode::Ansi8) return 0x77 | (caps.bold ? 0x08 : 0) | blink;
  return 0x7F | blink;
}

namespace {

// Only what differs between the visible bits `before` and `after` of a known attribute.
void AddChangedParts(SgrBuilder& sgr, int before, int after, int to, ColourMode mode) {
  const ModeParameters& table = Parameters[static_cast<int>(mode)];
  if (((before ^ after) & ForegroundColourBits(mode)) != 0) sgr.Add(table.foreground[to & 0x0F]);
  if (((before ^ after) & BackgroundBits(mode)) != 0)
    sgr.Add(table.background[BackgroundColour(after)]);
  if (mode == ColourMode::Ansi8 && ((before ^ after) & 0x08) != 0)
    AddBold(sgr, (after & 0x08) != 0);
  if (((before ^ after) & 0x80) != 0) AddBlink(sgr, (after & 0x80) != 0);
}

// Everything of `after` over the terminal's defaults: both colours, then bold and blink if on.
void AddWholeAttribute(SgrBuilder& sgr, int after, int to, ColourMode mode) {
  const ModeParameters& table = Parameters[static_cast<int>(mode)];
  sgr.Add(table.foreground[to & 0x0F]);
  sgr.Add(table.background[BackgroundColour(after)]);
  if (mode == ColourMode::Ansi8 && (after & 0x08) != 0) AddBold(sgr, true);
  if ((after & 0x80) != 0) AddBlink(sgr, true);
}

// SGR 1, 4, 5 and 7 for the monochrome bits in `bits`.
void AddMonochromeParts(SgrBuilder& sgr, int bits) {
  if ((bits & MonochromeBold) != 0) sgr.Add("1", 1);
  if ((bits & MonochromeUnderline) != 0) sgr.Add("4", 1);
  if ((bits & MonochromeBlink) != 0) sgr.Add("5", 1);
  if ((bits & MonochromeReverse) != 0) sgr.Add("7", 1);
}

// Without colour: the parts turned on, or, where one goes off, a reset and what stays on.
SgrBuilder MonochromeChange(int from, int to, const TerminalFeatures& caps) {
  int after = to & MonochromeBits(caps);
  SgrBuilder sgr;
  if (from == DefaultColours) {
    AddMonochromeParts(sgr, after);
    return sgr;
  }
  if (from >= 0 && from <= 0xFF) {
    int before = from & MonochromeBits(caps);
    if ((before & ~after) == 0) {
      AddMonochromeParts(sgr, after & ~before);
      return sgr;
    }
  }
  sgr.Add("0", 1);
  AddMonochromeParts(sgr, after);
  return sgr;
}

// The shortest SGR from `from` to `to`: the parts that change, or a reset and the whole
// attribute where that is shorter (turning blink off along with both colours, say).
SgrBuilder AttributeChange(int from, int to, ColourMode mode, const TerminalFeatures& caps) {
  if (mode == ColourMode::Monochrome) return MonochromeChange(from, to, caps);
  int visible = VisibleAttributeBits(mode, caps) | BackgroundBits(mode);
  int after = to & visible;
  SgrBuilder sgr;
  if (from >= 0) {
    int before = from & visible;
    AddChangedParts(sgr, before, after, to, mode);
    // Without bold or blink to turn off, the changed parts are a part of the whole attribute.
    int turnedOff = before & ~after & (mode == ColourMode::Ansi8 ? 0x88 : 0x80);
    if (turnedOff == 0) return sgr;
  }
  SgrBuilder whole;
  if (from != DefaultColours) whole.Add("0", 1);  // reset whatever is in force
  AddWholeAttribute(whole, after, to, mode);
  return sgr.Length() > 0 && sgr.Length() <= whole.Length() ? sgr : whole;
}

}  // namespace

void AppendAttributeChange(std::string& out, int from, int to, ColourMode mode,
                           const TerminalFeatures& caps) {
  AttributeChange(from, to, mode, caps).AppendTo(out);
}

int AttributeChangeLength(int from, int to, ColourMode mode, const TerminalFeatures& caps) {
  return static_cast<int>(AttributeChange(from, to, mode, caps).Length());
}

}  // namespace host
