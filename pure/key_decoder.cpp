#include "pure/key_decoder.h"

#include <array>
#include <optional>
#include <string_view>

#include "pure/glyphs.h"

namespace host {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr std::uint8_t EscByte = 0x1B;
constexpr BiosKey EscKey{0x1B, 0x01};
constexpr BiosKey EnterKey{0x0D, 0x1C};
constexpr BiosKey BackspaceKey{0x08, 0x0E};
constexpr BiosKey ShiftTabKey{0x00, 0x0F};

// A sequence that has not ended within this many bytes is garbage, not a key.
constexpr std::size_t MaxSequenceBytes = 32;

// ---- Plain characters ------------------------------------------------------------------------

struct ScanRow {
  std::uint8_t firstScan;
  const char* characters;  // the characters of keys firstScan, firstScan + 1, ...
  bool oneKeyEach;         // false: two characters (unshifted, shifted) to each key
};

// The US layout: rows of letters (one key each, case added below) and pairs of
// unshifted/shifted characters sharing one key.
constexpr ScanRow ScanRows[] = {
    {0x02, "1!2@3#4$5%6^7&8*9(0)-_=+", false},
    {0x10, "qwertyuiop", true},
    {0x1A, "[{]}", false},
    {0x1E, "asdfghjkl", true},
    {0x27, ";:'\"`~", false},
    {0x2B, "\\|", false},
    {0x2C, "zxcvbnm", true},
    {0x33, ",<.>/?", false},
    {0x39, " ", true},
};

constexpr bool IsLower(std::uint8_t ch) {
  return ch >= 'a' && ch <= 'z';
}
constexpr bool IsUpper(std::uint8_t ch) {
  return ch >= 'A' && ch <= 'Z';
}
constexpr bool IsDigit(std::uint8_t ch) {
  return ch >= '0' && ch <= '9';
}

constexpr void AddPrintableScanCodes(std::array<std::uint8_t, 128>& scans) {
  for (const ScanRow& row : ScanRows) {
    for (int i = 0; row.characters[i] != '\0'; ++i) {
      const auto ch = static_cast<std::uint8_t>(row.characters[i]);
      const auto scan = static_cast<std::uint8_t>(row.firstScan + (row.oneKeyEach ? i : i / 2));
      scans[ch] = scan;
      if (IsLower(ch)) scans[ch - 0x20] = scan;
    }
  }
}

// Control characters are Ctrl with the key of the character 40h above them, except for the
// keys of their own (Backspace, Tab, Enter, Esc) and NUL, which is Ctrl+2.
constexpr void AddControlScanCodes(std::array<std::uint8_t, 128>& scans) {
  for (int ch = 0x01; ch < 0x20; ++ch) scans[ch] = scans[ch + 0x40];
  scans[0x00] = 0x03;
  scans[0x08] = 0x0E;
  scans[0x09] = 0x0F;
  scans[0x0D] = 0x1C;
  scans[0x1B] = 0x01;
  scans[0x7F] = 0x0E;  // Ctrl+Backspace
}

constexpr std::array<std::uint8_t, 128> BuildScanCodes() {
  std::array<std::uint8_t, 128> scans{};
  AddPrintableScanCodes(scans);
  AddControlScanCodes(scans);
  return scans;
}

constexpr std::array<std::uint8_t, 128> ScanCodes = BuildScanCodes();

// ---- Results ---------------------------------------------------------------------------------

DecodeResult KeyOf(BiosKey key, std::size_t consumed) {
  return {DecodeStatus::Key, key, consumed};
}

DecodeResult Ignore(std::size_t consumed) {
  return {DecodeStatus::Ignored, {}, consumed};
}

DecodeResult NeedMore() {
  return {};
}

// A prefix that more bytes could complete: wait for them, or drop it once the wait is over.
DecodeResult Unfinished(std::size_t seen, bool waitOver) {
  return waitOver ? Ignore(seen) : NeedMore();
}

DecodeResult KeyOrIgnore(std::optional<BiosKey> key, std::size_t consumed) {
  return key ? KeyOf(*key, consumed) : Ignore(consumed);
}

// ---- Extended keys ---------------------------------------------------------------------------

// clang-format off
enum Extended {
  Up, Down, Left, Right, Home, End, PageUp, PageDown, Insert, Delete,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12
};
// clang-format on

// Scan codes of an extended key alone and with Shift, Ctrl and Alt (0: as alone).
struct ExtendedScans {
  std::uint8_t plain, shift, ctrl, alt;
};

constexpr ExtendedScans ExtendedTable[] = {
    {0x48, 0, 0x8D, 0},        // Up
    {0x50, 0, 0x91, 0},        // Down
    {0x4B, 0, 0x73, 0},        // Left
    {0x4D, 0, 0x74, 0},        // Right
    {0x47, 0, 0x77, 0},        // Home
    {0x4F, 0, 0x75, 0},        // End
    {0x49, 0, 0x84, 0},        // PgUp
    {0x51, 0, 0x76, 0},        // PgDn
    {0x52, 0, 0, 0},           // Ins
    {0x53, 0, 0, 0},           // Del
    {0x3B, 0x54, 0x5E, 0x68},  // F1
    {0x3C, 0x55, 0x5F, 0x69},  // F2
    {0x3D, 0x56, 0x60, 0x6A},  // F3
    {0x3E, 0x57, 0x61, 0x6B},  // F4
    {0x3F, 0x58, 0x62, 0x6C},  // F5
    {0x40, 0x59, 0x63, 0x6D},  // F6
    {0x41, 0x5A, 0x64, 0x6E},  // F7
    {0x42, 0x5B, 0x65, 0x6F},  // F8
    {0x43, 0x5C, 0x66, 0x70},  // F9
    {0x44, 0x5D, 0x67, 0x71},  // F10
    {0x85, 0x87, 0x89, 0x8B},  // F11
    {0x86, 0x88, 0x8A, 0x8C},  // F12
};

// Modifier bits as xterm counts them: its parameter is 1 + the sum of these.
constexpr int ShiftBit = 1;
constexpr int AltBit = 2;
constexpr int CtrlBit = 4;

// Alt wins over Ctrl and Ctrl over Shift, as on the PC keyboard; a combination the BIOS has
// no code for gives the key alone.
BiosKey ExtendedKey(Extended key, int modifiers) {
  const ExtendedScans& scans = ExtendedTable[key];
  std::uint8_t scan = scans.plain;
  if ((modifiers & AltBit) && scans.alt) {
    scan = scans.alt;
  } else if ((modifiers & CtrlBit) && scans.ctrl) {
    scan = scans.ctrl;
  } else if ((modifiers & ShiftBit) && scans.shift) {
    scan = scans.shift;
  }
  return {0, scan};
}

// The modifier bits of xterm's parameter (absent or 0 means none; Meta and higher ignored).
int ModifierBits(int parameter) {
  return parameter > 1 ? (parameter - 1) & 7 : 0;
}

// Final bytes A-D, H, F and P-S, shared by the CSI and SS3 forms.
std::optional<Extended> LetterKey(std::uint8_t final) {
  constexpr std::string_view Finals = "ABCDHFPQRS";
  constexpr Extended Keys[] = {Up, Down, Right, Left, Home, End, F1, F2, F3, F4};
  const std::size_t at = Finals.find(static_cast<char>(final));
  if (at == std::string_view::npos) return std::nullopt;
  return Keys[at];
}

// rxvt's a-d finals: shifted arrows after CSI, Ctrl arrows after SS3.
std::optional<Extended> RxvtArrow(std::uint8_t final) {
  constexpr std::string_view Finals = "abcd";
  constexpr Extended Keys[] = {Up, Down, Right, Left};
  const std::size_t at = Finals.find(static_cast<char>(final));
  if (at == std::string_view::npos) return std::nullopt;
  return Keys[at];
}

struct NumberedKey {
  Extended key;
  bool shifted;
};

// The number of a CSI n ~ key (VT220, xterm, rxvt, Linux console). 25-34 are the VT220's
// F13-F20, which rxvt sends for Shift+F3 to Shift+F10.
std::optional<NumberedKey> KeyForNumber(int number) {
  constexpr Extended Editing[] = {Home, Insert, Delete, End, PageUp, PageDown, Home, End};
  if (number >= 1 && number <= 8) return NumberedKey{Editing[number - 1], false};
  if (number >= 11 && number <= 15) return NumberedKey{Extended(F1 + number - 11), false};
  if (number >= 17 && number <= 21) return NumberedKey{Extended(F6 + number - 17), false};
  if (number == 23 || number == 24) return NumberedKey{Extended(F11 + number - 23), false};
  constexpr int Shifted[] = {25, 26, 28, 29, 31, 32, 33, 34};
  for (int i = 0; i < 8; ++i)
    if (number == Shifted[i]) return NumberedKey{Extended(F3 + i), true};
  return std::nullopt;
}

// ---- Control sequences -----------------------------------------------------------------------

constexpr bool IsParameterByte(std::uint8_t b) {
  return b >= 0x30 && b <= 0x3F;
}
constexpr bool IsIntermediateByte(std::uint8_t b) {
  return b >= 0x20 && b <= 0x2F;
}
constexpr bool IsFinalByte(std::uint8_t b) {
  return b >= 0x40 && b <= 0x7E;
}

// Up to two numeric parameters; `valid` is false for private or sub-parameter forms.
struct Parameters {
  int values[2] = {0, 0};
  int count = 0;
  bool valid = true;
};

Parameters ParseParameters(Bytes text) {
  Parameters parsed;
  if (text.empty()) return parsed;
  parsed.count = 1;
  for (std::uint8_t b : text) {
    if (b == ';' && parsed.count < 2) {
      ++parsed.count;
    } else if (IsDigit(b)) {
      int& value = parsed.values[parsed.count - 1];
      if (value < 10000) value = value * 10 + (b - '0');
    } else {
      parsed.valid = false;
    }
  }
  return parsed;
}

bool OnlyDigits(Bytes text) {
  for (std::uint8_t b : text)
    if (!IsDigit(b)) return false;
  return !text.empty();
}

// The key of a CSI sequence ending in `final` after `text` (its parameter and intermediate
// bytes). Mouse reports (CSI < ... M/m, CSI n;n;n M), focus events (CSI I, CSI O) and
// bracketed paste markers (CSI 200~, CSI 201~) have none.
std::optional<BiosKey> CsiKey(Bytes text, std::uint8_t final) {
  const Parameters params = ParseParameters(text);
  if (!params.valid) return std::nullopt;
  const int modifier = ModifierBits(params.values[1]);
  if (auto key = LetterKey(final)) return ExtendedKey(*key, modifier);
  if (auto key = RxvtArrow(final)) return ExtendedKey(*key, ShiftBit);
  if (final == 'Z' && params.count == 0) return ShiftTabKey;
  if (params.count == 0) return std::nullopt;
  const auto numbered = KeyForNumber(params.values[0]);
  if (!numbered) return std::nullopt;
  int bits = numbered->shifted ? ShiftBit : 0;
  // xterm and VT220 end in '~' with ;m; rxvt marks Shift with '$', Ctrl with '^', both '@'.
  if (final == '~')
    bits |= modifier;
  else if (final == '$')
    bits |= ShiftBit;
  else if (final == '^')
    bits |= CtrlBit;
  else if (final == '@')
    bits |= CtrlBit | ShiftBit;
  else
    return std::nullopt;
  return ExtendedKey(numbered->key, bits);
}

// The Linux console's F1-F5: ESC [ [ A to ESC [ [ E.
DecodeResult DecodeLinuxFunctionKey(Bytes bytes, bool waitOver) {
  if (bytes.size() < 4) return Unfinished(bytes.size(), waitOver);
  const std::uint8_t final = bytes[3];
  if (final >= 'A' && final <= 'E') return KeyOf(ExtendedKey(Extended(F1 + final - 'A'), 0), 4);
  return Ignore(IsFinalByte(final) ? 4 : 3);
}

// X10 mouse report: ESC [ M and three raw bytes (button, column, row).
DecodeResult DecodeX10Mouse(Bytes bytes, bool waitOver) {
  constexpr std::size_t ReportBytes = 6;
  if (bytes.size() < ReportBytes) return Unfinished(bytes.size(), waitOver);
  return Ignore(ReportBytes);
}

// Where a sequence's parameter or intermediate bytes stop, from `start` on. Reaching
// MaxSequenceBytes or the end of the bytes stops it too.
std::size_t SkipBytes(Bytes bytes, std::size_t start, bool (*belongs)(std::uint8_t)) {
  std::size_t end = start;
  while (end < bytes.size() && end < MaxSequenceBytes && belongs(bytes[end])) ++end;
  return end;
}

using KeyFinder = std::optional<BiosKey> (*)(Bytes text, std::uint8_t final);

// How a sequence stopped at `end` resolves when bytes[end] should be its final byte: dropped
// when too long, waited for when cut short, dropped up to a byte that cannot belong to it (so
// that an ESC after a cut-off sequence still starts a key), or the final byte's key.
DecodeResult FinishSequence(Bytes bytes, std::size_t end, bool waitOver, KeyFinder findKey) {
  if (end == MaxSequenceBytes) return Ignore(end);
  if (end == bytes.size()) return Unfinished(end, waitOver);
  if (!IsFinalByte(bytes[end])) return Ignore(end);
  return KeyOrIgnore(findKey(bytes.subspan(2, end - 2), bytes[end]), end + 1);
}

// ESC [ parameters, intermediates, final.
DecodeResult DecodeCsi(Bytes bytes, bool waitOver) {
  if (bytes.size() == 2) return Unfinished(2, waitOver);  // Alt+[ is no PC key: dropped
  if (bytes[2] == '[') return DecodeLinuxFunctionKey(bytes, waitOver);
  if (bytes[2] == 'M') return DecodeX10Mouse(bytes, waitOver);
  std::size_t end = SkipBytes(bytes, 2, IsParameterByte);
  const Bytes parameters = bytes.subspan(2, end - 2);
  // rxvt's Shift form ends in '$', which is an intermediate byte elsewhere.
  if (end < bytes.size() && end < MaxSequenceBytes && bytes[end] == '$' && OnlyDigits(parameters))
    return KeyOrIgnore(CsiKey(parameters, '$'), end + 1);
  end = SkipBytes(bytes, end, IsIntermediateByte);
  return FinishSequence(bytes, end, waitOver, CsiKey);
}

// ---- SS3 sequences ---------------------------------------------------------------------------

// The application keypad's keys after ESC O, with the PC keypad's scan codes. xterm's VT220
// keyboard sends the PC keypad's '+' as the VT keypad's comma (l), so that is '+' too.
std::optional<BiosKey> KeypadKey(std::uint8_t final) {
  constexpr std::string_view Finals = "pqrstuvwxyjklmnoMX";
  constexpr BiosKey Keys[] = {
      {'0', 0x52}, {'1', 0x4F}, {'2', 0x50}, {'3', 0x51}, {'4', 0x4B}, {'5', 0x4C},
      {'6', 0x4D}, {'7', 0x47}, {'8', 0x48}, {'9', 0x49}, {'*', 0x37}, {'+', 0x4E},
      {'+', 0x4E}, {'-', 0x4A}, {'.', 0x53}, {'/', 0x35}, EnterKey,    {'=', 0x0D},
  };
  const std::size_t at = Finals.find(static_cast<char>(final));
  if (at == std::string_view::npos) return std::nullopt;
  return Keys[at];
}

std::optional<BiosKey> Ss3Key(Bytes parameters, std::uint8_t final) {
  const Parameters params = ParseParameters(parameters);
  if (!params.valid) return std::nullopt;
  // Older xterms put the modifier alone after ESC O (ESC O 5 A), newer ones as 1;m.
  const int modifier = ModifierBits(params.values[params.count > 1 ? 1 : 0]);
  if (auto key = LetterKey(final)) return ExtendedKey(*key, modifier);
  if (auto key = RxvtArrow(final)) return ExtendedKey(*key, CtrlBit);
  return KeypadKey(final);
}

// Alt with a letter or digit: no character, the key's scan code (Alt+1 to Alt+0 have their own).
BiosKey AltKey(std::uint8_t ch) {
  if (ch == '0') return {0, 0x81};
  if (IsDigit(ch)) return {0, static_cast<std::uint8_t>(0x78 + ch - '1')};
  return {0, ScanCodes[ch]};
}

// ESC O and a final byte, perhaps with modifier parameters between. ESC O that nothing
// continues is Alt+O, dropped as Alt+[ is: a terminal writes a whole sequence at once, so this
// one was typed, and the two must not differ.
DecodeResult DecodeSs3(Bytes bytes, bool waitOver) {
  if (bytes.size() == 2) return Unfinished(2, waitOver);
  if (!IsParameterByte(bytes[2]) && !IsFinalByte(bytes[2])) return Ignore(2);
  return FinishSequence(bytes, SkipBytes(bytes, 2, IsParameterByte), waitOver, Ss3Key);
}

// ---- UTF-8 -----------------------------------------------------------------------------------

// A UTF-8 lead byte: the sequence's length (0: not a lead byte) and the range its second byte
// must be in, which rules out overlong forms, surrogates and code points above U+10FFFF.
struct Utf8Lead {
  std::size_t length;
  std::uint8_t secondLow, secondHigh;
};

Utf8Lead ReadLead(std::uint8_t b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The CP437 character code (80h-FFh) drawn as `codePoint`, if there is one.
std::optional<std::uint8_t> Cp437Character(char32_t codePoint) {
  for (int ch = 0x80; ch <= 0xFF; ++ch)
    if (GlyphCodePoint(static_cast<std::uint8_t>(ch)) == codePoint)
      return static_cast<std::uint8_t>(ch);
  return std::nullopt;
}

// A character typed as UTF-8 is the CP437 character that looks like it, with no scan code
// (as if typed with Alt and the keypad). A broken sequence drops its lead byte only, so the
// byte after it is read afresh.
DecodeResult DecodeUtf8(Bytes bytes, bool waitOver) {
  const Utf8Lead lead = ReadLead(bytes[0]);
  if (lead.length == 0) return Ignore(1);
  char32_t codePoint = bytes[0] & (0x7F >> lead.length);
  for (std::size_t i = 1; i < lead.length; ++i) {
    if (i == bytes.size()) return Unfinished(i, waitOver);
    const std::uint8_t low = i == 1 ? lead.secondLow : 0x80;
    const std::uint8_t high = i == 1 ? lead.secondHigh : 0xBF;
    if (bytes[i] < low || bytes[i] > high) return Ignore(1);
    codePoint = (codePoint << 6) | (bytes[i] & 0x3F);
  }
  const auto ch = Cp437Character(codePoint);
  return ch ? KeyOf({*ch, 0}, lead.length) : Ignore(lead.length);
}

// ---- ESC and the bytes after it --------------------------------------------------------------

// Keys that terminals send after ESC for Alt and that the BIOS has no Alt code for: every other
// printable byte, Enter, Tab and Backspace.
constexpr bool IsAltWithoutCode(std::uint8_t b) {
  return (b >= 0x20 && b <= 0x7E) || b == 0x0D || b == 0x09 || b == 0x7F || b == 0x08;
}

// ESC before a whole character typed as UTF-8 is Alt with it, dropped whole; before bytes that
// make no whole character it is the Esc key and the bytes are read on their own.
DecodeResult DecodeAltCharacter(Bytes bytes, bool waitOver) {
  const DecodeResult typed = DecodeUtf8(bytes.subspan(1), waitOver);
  if (typed.status == DecodeStatus::NeedMore) return NeedMore();
  const bool wholeCharacter = typed.consumed == ReadLead(bytes[1]).length;
  return wholeCharacter ? Ignore(1 + typed.consumed) : KeyOf(EscKey, 1);
}

// Alt is ESC before the key. Alt with a key that has no PC code is no key at all, never Esc
// followed by that key; ESC before ESC or another control byte is the Esc key.
DecodeResult DecodeEscape(Bytes bytes, bool waitOver) {
  if (bytes.size() == 1) return waitOver ? KeyOf(EscKey, 1) : NeedMore();
  const std::uint8_t next = bytes[1];
  if (next == '[') return DecodeCsi(bytes, waitOver);
  if (next == 'O') return DecodeSs3(bytes, waitOver);
  if (IsLower(next) || IsUpper(next) || IsDigit(next)) return KeyOf(AltKey(next), 2);
  if (IsAltWithoutCode(next)) return Ignore(2);
  if (next >= 0x80) return DecodeAltCharacter(bytes, waitOver);
  return KeyOf(EscKey, 1);
}

// A byte of its own. Terminals send DEL for Backspace, and LF only where a line end was
// meant (Ctrl+Enter, a terminal that maps CR, pasted text), so it is Enter too.
DecodeResult DecodeAscii(std::uint8_t b) {
  if (b == 0x7F) return KeyOf(BackspaceKey, 1);
  if (b == 0x0A) return KeyOf(EnterKey, 1);
  return KeyOf(KeyForCharacter(b), 1);
}

}  // namespace

DecodeResult DecodeKey(std::span<const std::uint8_t> bytes, bool waitOver) {
  if (bytes[0] == EscByte) return DecodeEscape(bytes, waitOver);
  if (bytes[0] < 0x80) return DecodeAscii(bytes[0]);
  return DecodeUtf8(bytes, waitOver);
}

BiosKey KeyForCharacter(std::uint8_t ch) {
  if (ch >= 0x80) return {ch, 0};
  return {ch, ScanCodes[ch]};
}

}  // namespace host
