/*
 * Feeds terminal input bytes to DecodeKey and checks the PC BIOS key, a character with a scan
 * code, that comes back. A table gives single calls their bytes and whether the wait for more is
 * over, with the status, key and byte count expected. DecodeStream repeats the call over a whole
 * stream, moving on by the consumed count and asking again with the wait over when a sequence is
 * unfinished. A sweep over byte pairs checks the rule that keeps such a loop moving and inside its
 * input. The last tests check KeyForCharacter, which goes from a character straight to its key.
 */
#include "pure/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace host {
namespace {

// A macro and not a constant, because the compiler joins only adjacent literals: ESC "[A" becomes
// one string of three bytes.
#define ESC "\033"

constexpr DecodeStatus K = DecodeStatus::Key;
constexpr DecodeStatus I = DecodeStatus::Ignored;
constexpr DecodeStatus N = DecodeStatus::NeedMore;

// The span points into `text` and copies nothing, so the string must outlive it; the callers here
// pass strings that they hold in variables.
std::span<const std::uint8_t> AsBytes(const std::string& text) {
  // Read as unsigned, bytes from 0x80 up keep their values where a signed char would make them
  // negative.
  return {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()};
}

// One call of DecodeKey: the first two fields go in, the others must come out.
struct DecodeCase {
  // A string and not a pointer, so that a row can build long input from repeated digits. Made from
  // a literal it ends at the first zero byte, so a NUL cannot be tested by simply writing it in a
  // row.
  std::string input;
  // True says that no more bytes are coming. A lone ESC shows the difference: with false it may
  // still begin a sequence and gives N, with true it is the Esc key.
  bool waitOver;
  DecodeStatus status;
  std::uint8_t ch, scan;
  // Counted from the front, and it may be less than the input: "ab" gives 1 and leaves the b. An
  // unfinished sequence is given up at 32 bytes: ESC [ with 29 digits is 31 bytes and still waits,
  // a 30th digit drops all 32, and of the 43 bytes of the 40-digit row 11 are left for the next
  // call.
  std::size_t consumed;
};

// The modifier in a CSI sequence is one more than a sum of Shift 1, Alt 2 and Ctrl 4. So ESC [1;5A
// has 5 - 1 = 4, Ctrl with Up, scan code 0x8D, while ESC [1;7P has 6, Alt and Ctrl with F1, and
// gives the Alt code 0x68. Some literals are split, as "\xc3" "A", because a hex escape takes
// every hex digit that follows and would swallow the A.
const DecodeCase DecodeCases[] = {
    // Plain bytes: the character with the scan code of its US key.
    {"a", false, K, 'a', 0x1E, 1},
    {"A", false, K, 'A', 0x1E, 1},
    {"b", false, K, 'b', 0x30, 1},
    {"c", false, K, 'c', 0x2E, 1},
    {"q", false, K, 'q', 0x10, 1},
    {"X", false, K, 'X', 0x2D, 1},
    {"ab", false, K, 'a', 0x1E, 1},
    {"1", false, K, '1', 0x02, 1},
    {"0", false, K, '0', 0x0B, 1},
    {"!", false, K, '!', 0x02, 1},
    {"+", false, K, '+', 0x0D, 1},
    {"=", false, K, '=', 0x0D, 1},
    {"-", false, K, '-', 0x0C, 1},
    {"_", false, K, '_', 0x0C, 1},
    {" ", false, K, ' ', 0x39, 1},
    {"/", false, K, '/', 0x35, 1},
    {"\\", false, K, '\\', 0x2B, 1},
    {"\"", false, K, '"', 0x28, 1},
    {"~", false, K, '~', 0x29, 1},
    {"}", false, K, '}', 0x1B, 1},
    {"\r", false, K, 0x0D, 0x1C, 1},
    {"\n", false, K, 0x0D, 0x1C, 1},
    {"\t", false, K, 0x09, 0x0F, 1},
    {"\b", false, K, 0x08, 0x0E, 1},
    {"\x7f", false, K, 0x08, 0x0E, 1},
    {"\x03", false, K, 0x03, 0x2E, 1},
    {"\x1a", false, K, 0x1A, 0x2C, 1},

    // Esc alone and before ESC or a control byte, which is then a key of its own.
    {ESC, false, N, 0, 0, 0},
    {ESC, true, K, 0x1B, 0x01, 1},
    {ESC ESC, false, K, 0x1B, 0x01, 1},
    {ESC "\x01", false, K, 0x1B, 0x01, 1},
    {ESC "\x1f", false, K, 0x1B, 0x01, 1},
    {ESC "\n", false, K, 0x1B, 0x01, 1},
    {ESC "\x80", false, K, 0x1B, 0x01, 1},
    {ESC "\xc3"
         "A",
     false, K, 0x1B, 0x01, 1},
    {ESC "\xc3", true, K, 0x1B, 0x01, 1},

    // Alt with a key that has no PC code (any other printable, Enter, Tab, Backspace, a UTF-8
    // character): dropped, never Esc and then the key.
    {ESC "-", false, I, 0, 0, 2},
    {ESC "-", true, I, 0, 0, 2},
    {ESC "=", false, I, 0, 0, 2},
    {ESC "+", false, I, 0, 0, 2},
    {ESC " ", false, I, 0, 0, 2},
    {ESC ".", false, I, 0, 0, 2},
    {ESC "~", false, I, 0, 0, 2},
    {ESC "]", false, I, 0, 0, 2},
    {ESC "\r", false, I, 0, 0, 2},
    {ESC "\t", false, I, 0, 0, 2},
    {ESC "\x7f", false, I, 0, 0, 2},
    {ESC "\b", false, I, 0, 0, 2},
    {ESC "-x", false, I, 0, 0, 2},
    {ESC "\xc3\xa9", false, I, 0, 0, 3},
    {ESC "\xe2\x82\xac", false, I, 0, 0, 4},
    {ESC "\xc3", false, N, 0, 0, 0},

    // Alt with a letter or digit: character 0, the key's scan code.
    {ESC "x", false, K, 0, 0x2D, 2},
    {ESC "X", false, K, 0, 0x2D, 2},
    {ESC "q", false, K, 0, 0x10, 2},
    {ESC "1", false, K, 0, 0x78, 2},
    {ESC "9", false, K, 0, 0x80, 2},
    {ESC "0", false, K, 0, 0x81, 2},
    {ESC "[", false, N, 0, 0, 0},
    {ESC "[", true, I, 0, 0, 2},
    {ESC "O", false, N, 0, 0, 0},
    {ESC "O", true, I, 0, 0, 2},
    {ESC "O" ESC, false, I, 0, 0, 2},
    {ESC "[" ESC, false, I, 0, 0, 2},

    // Arrows: xterm CSI and SS3, rxvt's Shift (CSI a-d) and Ctrl (SS3 a-d), modifiers.
    {ESC "[A", false, K, 0, 0x48, 3},
    {ESC "[B", false, K, 0, 0x50, 3},
    {ESC "[C", false, K, 0, 0x4D, 3},
    {ESC "[D", false, K, 0, 0x4B, 3},
    {ESC "OA", false, K, 0, 0x48, 3},
    {ESC "OB", false, K, 0, 0x50, 3},
    {ESC "OC", false, K, 0, 0x4D, 3},
    {ESC "OD", false, K, 0, 0x4B, 3},
    {ESC "[1;5A", false, K, 0, 0x8D, 6},
    {ESC "[1;5B", false, K, 0, 0x91, 6},
    {ESC "[1;5C", false, K, 0, 0x74, 6},
    {ESC "[1;5D", false, K, 0, 0x73, 6},
    {ESC "[1;2A", false, K, 0, 0x48, 6},
    {ESC "[1;3D", false, K, 0, 0x4B, 6},
    {ESC "[1;9A", false, K, 0, 0x48, 6},
    {ESC "O5D", false, K, 0, 0x73, 4},
    {ESC "[a", false, K, 0, 0x48, 3},
    {ESC "[d", false, K, 0, 0x4B, 3},
    {ESC "Oa", false, K, 0, 0x8D, 3},
    {ESC "Ob", false, K, 0, 0x91, 3},
    {ESC "Oc", false, K, 0, 0x74, 3},
    {ESC "Od", false, K, 0, 0x73, 3},

    // Home and End in every form, and the other editing keys.
    {ESC "[H", false, K, 0, 0x47, 3},
    {ESC "[F", false, K, 0, 0x4F, 3},
    {ESC "OH", false, K, 0, 0x47, 3},
    {ESC "OF", false, K, 0, 0x4F, 3},
    {ESC "[1~", false, K, 0, 0x47, 4},
    {ESC "[4~", false, K, 0, 0x4F, 4},
    {ESC "[7~", false, K, 0, 0x47, 4},
    {ESC "[8~", false, K, 0, 0x4F, 4},
    {ESC "[1;5H", false, K, 0, 0x77, 6},
    {ESC "[1;5F", false, K, 0, 0x75, 6},
    {ESC "[7^", false, K, 0, 0x77, 4},
    {ESC "[8^", false, K, 0, 0x75, 4},
    {ESC "[8$", false, K, 0, 0x4F, 4},
    {ESC "[2~", false, K, 0, 0x52, 4},
    {ESC "[3~", false, K, 0, 0x53, 4},
    {ESC "[5~", false, K, 0, 0x49, 4},
    {ESC "[6~", false, K, 0, 0x51, 4},
    {ESC "[5;5~", false, K, 0, 0x84, 6},
    {ESC "[6;5~", false, K, 0, 0x76, 6},
    {ESC "[6^", false, K, 0, 0x76, 4},
    {ESC "[3;2~", false, K, 0, 0x53, 6},
    {ESC "[2$", false, K, 0, 0x52, 4},

    // Function keys: SS3 and CSI ~ (xterm), CSI 11-14 ~ (VT220, rxvt), CSI [ A-E (Linux).
    {ESC "OP", false, K, 0, 0x3B, 3},
    {ESC "OQ", false, K, 0, 0x3C, 3},
    {ESC "OR", false, K, 0, 0x3D, 3},
    {ESC "OS", false, K, 0, 0x3E, 3},
    {ESC "[11~", false, K, 0, 0x3B, 5},
    {ESC "[12~", false, K, 0, 0x3C, 5},
    {ESC "[13~", false, K, 0, 0x3D, 5},
    {ESC "[14~", false, K, 0, 0x3E, 5},
    {ESC "[15~", false, K, 0, 0x3F, 5},
    {ESC "[17~", false, K, 0, 0x40, 5},
    {ESC "[18~", false, K, 0, 0x41, 5},
    {ESC "[19~", false, K, 0, 0x42, 5},
    {ESC "[20~", false, K, 0, 0x43, 5},
    {ESC "[21~", false, K, 0, 0x44, 5},
    {ESC "[23~", false, K, 0, 0x85, 5},
    {ESC "[24~", false, K, 0, 0x86, 5},
    {ESC "[[A", false, K, 0, 0x3B, 4},
    {ESC "[[B", false, K, 0, 0x3C, 4},
    {ESC "[[C", false, K, 0, 0x3D, 4},
    {ESC "[[D", false, K, 0, 0x3E, 4},
    {ESC "[[E", false, K, 0, 0x3F, 4},

    // Function keys with Shift, Ctrl and Alt; Alt wins over Ctrl, Ctrl over Shift.
    {ESC "[1;2P", false, K, 0, 0x54, 6},
    {ESC "O2P", false, K, 0, 0x54, 4},
    {ESC "[1;5S", false, K, 0, 0x61, 6},
    {ESC "[15;5~", false, K, 0, 0x62, 7},
    {ESC "[21;3~", false, K, 0, 0x71, 7},
    {ESC "[21;2~", false, K, 0, 0x5D, 7},
    {ESC "[1;7P", false, K, 0, 0x68, 6},
    {ESC "[23;2~", false, K, 0, 0x87, 7},
    {ESC "[24;2~", false, K, 0, 0x88, 7},
    {ESC "[23;5~", false, K, 0, 0x89, 7},
    {ESC "[24;5~", false, K, 0, 0x8A, 7},
    {ESC "[23;3~", false, K, 0, 0x8B, 7},
    {ESC "[24;3~", false, K, 0, 0x8C, 7},
    {ESC "[11^", false, K, 0, 0x5E, 5},
    {ESC "[23$", false, K, 0, 0x87, 5},
    {ESC "[24@", false, K, 0, 0x8A, 5},
    {ESC "[25~", false, K, 0, 0x56, 5},
    {ESC "[34~", false, K, 0, 0x5D, 5},
    {ESC "[25^", false, K, 0, 0x60, 5},
    {ESC "[Z", false, K, 0, 0x0F, 3},

    // The application keypad.
    {ESC "Ok", false, K, '+', 0x4E, 3},
    {ESC "Ol", false, K, '+', 0x4E, 3},
    {ESC "Om", false, K, '-', 0x4A, 3},
    {ESC "Oj", false, K, '*', 0x37, 3},
    {ESC "Oo", false, K, '/', 0x35, 3},
    {ESC "OM", false, K, 0x0D, 0x1C, 3},
    {ESC "On", false, K, '.', 0x53, 3},
    {ESC "Op", false, K, '0', 0x52, 3},
    {ESC "Ot", false, K, '4', 0x4B, 3},
    {ESC "Oy", false, K, '9', 0x49, 3},
    {ESC "OX", false, K, '=', 0x0D, 3},

    // Complete sequences without a key are dropped whole.
    {ESC "[I", false, I, 0, 0, 3},
    {ESC "[O", false, I, 0, 0, 3},
    {ESC "[200~", false, I, 0, 0, 6},
    {ESC "[201~x", false, I, 0, 0, 6},
    {ESC "[<0;10;5M", false, I, 0, 0, 10},
    {ESC "[<0;10;5m", false, I, 0, 0, 10},
    {ESC "[M !\"a", false, I, 0, 0, 6},
    {ESC "[32;10;5M", false, I, 0, 0, 10},
    {ESC "[99~", false, I, 0, 0, 5},
    {ESC "[0~", false, I, 0, 0, 4},
    {ESC "[~", false, I, 0, 0, 3},
    {ESC "[?1;2c", false, I, 0, 0, 7},
    {ESC "[1;5:1A", false, I, 0, 0, 8},
    {ESC "[1 q", false, I, 0, 0, 5},
    {ESC "[[Z", false, I, 0, 0, 4},
    {ESC "OZ", false, I, 0, 0, 3},
    {ESC "O~", false, I, 0, 0, 3},

    // Sequences cut short: wait, then drop what came; a stray byte ends one as garbage.
    {ESC "[1;5", false, N, 0, 0, 0},
    {ESC "[1;5", true, I, 0, 0, 5},
    {ESC "[15", false, N, 0, 0, 0},
    {ESC "[1 ", false, N, 0, 0, 0},
    {ESC "[[", false, N, 0, 0, 0},
    {ESC "[[", true, I, 0, 0, 3},
    {ESC "O5", false, N, 0, 0, 0},
    {ESC "O5", true, I, 0, 0, 3},
    {ESC "[M !", false, N, 0, 0, 0},
    {ESC "[M !", true, I, 0, 0, 5},
    {ESC "[1;" ESC "[A", false, I, 0, 0, 4},
    {ESC "[12\r", false, I, 0, 0, 4},
    {ESC "[" + std::string(29, '1'), false, N, 0, 0, 0},
    {ESC "[" + std::string(30, '1'), false, I, 0, 0, 32},
    {ESC "[" + std::string(40, '1') + "~", false, I, 0, 0, 32},

    // UTF-8: the CP437 character, no scan code; none, broken or cut short: dropped.
    {"\xc3\xa9", false, K, 0x82, 0, 2},
    {"\xc3\xbc", false, K, 0x81, 0, 2},
    {"\xc2\xa0", false, K, 0xFF, 0, 2},
    {"\xe2\x96\x91", false, K, 0xB0, 0, 3},
    {"\xe2\x82\xac", false, I, 0, 0, 3},
    {"\xf0\x9f\x98\x80", false, I, 0, 0, 4},
    {"\xc3", false, N, 0, 0, 0},
    {"\xc3", true, I, 0, 0, 1},
    {"\xe2\x96", false, N, 0, 0, 0},
    {"\xe2\x96", true, I, 0, 0, 2},
    {"\xc3"
     "A",
     false, I, 0, 0, 1},
    {"\xff", false, I, 0, 0, 1},
    {"\x80", false, I, 0, 0, 1},
    {"\xc0\x80", false, I, 0, 0, 1},
    {"\xe0\x80\x80", false, I, 0, 0, 1},
    {"\xed\xa0\x80", false, I, 0, 0, 1},
    {"\xf4\x90\x80\x80", false, I, 0, 0, 1},
};

TEST(KeyDecoder, DecodesEachSequence) {
  for (const DecodeCase& c : DecodeCases) {
    // PrintToString shows ESC and other control bytes as escapes, so a failure message does not
    // send the raw sequence to the terminal running the tests.
    SCOPED_TRACE(testing::PrintToString(c.input) + (c.waitOver ? " after the wait" : ""));
    const DecodeResult result = DecodeKey(AsBytes(c.input), c.waitOver);
    EXPECT_EQ(result.status, c.status);
    EXPECT_EQ(result.consumed, c.consumed);
    // The key is compared whatever the status, so a drop or a wait must also give back an empty
    // key. The parentheses are needed because the macro would split its arguments at the comma
    // inside the braces.
    EXPECT_EQ(result.key, (BiosKey{c.ch, c.scan}));
  }
}

// Decodes `stream` key by key as a console would: ignored bytes dropped, and once only an
// unfinished prefix is left, decoded again after the wait.
std::vector<BiosKey> DecodeStream(const std::string& stream) {
  std::vector<BiosKey> keys;
  std::span<const std::uint8_t> rest = AsBytes(stream);
  while (!rest.empty()) {
    DecodeResult result = DecodeKey(rest, false);
    // NeedMore consumes nothing, so without this second call `rest` would stay the same and the
    // loop would never end.
    if (result.status == DecodeStatus::NeedMore) result = DecodeKey(rest, true);
    if (result.status == DecodeStatus::Key) keys.push_back(result.key);
    // The loop relies on 1 <= consumed <= rest.size(): with 0 it would not move on, and beyond the
    // size subspan is undefined. AlwaysConsumesWithinTheInput checks that rule.
    rest = rest.subspan(result.consumed);
  }
  return keys;
}

TEST(KeyDecoder, DecodesKeysBackToBack) {
  // Each sequence stands directly against its neighbours, so a count wrong by one spoils the keys
  // after it. In ESC ESC "OP" the first ESC is the Esc key and the second begins F1. The paste
  // markers 200~ and 201~ are dropped, but the "hi" between them arrives as typed keys. The last
  // ESC has nothing after it and takes the path through the wait.
  const std::string stream = "a" ESC "[A" ESC
                             "x"
                             "\xc3\xa9" ESC ESC
                             "OP"
                             "\r" ESC
                             "[200~"
                             "hi" ESC "[201~" ESC
                             "[1;5D"
                             "\x7f" ESC "Ok" ESC
                             "[<0;3;4M"
                             "+" ESC "[[E" ESC "-" ESC;
  // Dropped sequences leave no entry here: the two paste markers, the mouse report and Alt with
  // minus. The two '+' keys differ only in scan code, 0x4E from the keypad and 0x0D from the main
  // keyboard.
  const std::vector<BiosKey> expected = {
      {'a', 0x1E},  {0, 0x48},    {0, 0x2D},   {0x82, 0},   {0x1B, 0x01},
      {0, 0x3B},    {0x0D, 0x1C}, {'h', 0x23}, {'i', 0x17}, {0, 0x73},
      {0x08, 0x0E}, {'+', 0x4E},  {'+', 0x0D}, {0, 0x3F},   {0x1B, 0x01},
  };
  EXPECT_EQ(DecodeStream(stream), expected);
}

// Whatever the bytes, a decoder's caller must always make progress: a key or a drop consumes
// at least one byte and no more than it was given, and after the wait nothing is left pending.
TEST(KeyDecoder, AlwaysConsumesWithinTheInput) {
  // Each prefix puts the decoder at another stage before the two varied bytes: at the start, after
  // ESC, in a CSI or SS3 sequence, among CSI parameters, and inside a three-byte UTF-8 character.
  const std::string prefixes[] = {"", ESC, ESC "[", ESC "O", ESC "[1;", "\xe2"};
  for (const std::string& prefix : prefixes) {
    for (int first = 0; first < 256; ++first) {
      for (int second = 0; second < 256; ++second) {
        // Appending chars keeps zero bytes, so NUL is covered here.
        const std::string input = prefix + char(first) + char(second);
        for (bool waitOver : {false, true}) {
          const DecodeResult result = DecodeKey(AsBytes(input), waitOver);
          if (result.status == DecodeStatus::NeedMore) {
            // ASSERT stops at the first bad input; with 6 * 65,536 * 2 = 786,432 calls, EXPECT
            // could flood the output.
            ASSERT_FALSE(waitOver) << testing::PrintToString(input);
            // The waiting bytes must stay with the caller, who passes them again together with
            // what arrives next.
            ASSERT_EQ(result.consumed, 0u);
          } else {
            ASSERT_GE(result.consumed, 1u) << testing::PrintToString(input);
            ASSERT_LE(result.consumed, input.size()) << testing::PrintToString(input);
          }
        }
      }
    }
  }
}

TEST(KeyForCharacter, GivesTheUsKeyOfEveryCharacter) {
  for (int ch = 0x20; ch < 0x7F; ++ch) EXPECT_NE(KeyForCharacter(ch).scan, 0) << ch;
  for (int letter = 'a'; letter <= 'z'; ++letter) {
    const std::uint8_t scan = KeyForCharacter(letter).scan;
    // Subtracting 0x20 gives the capital: 'a' 0x61 becomes 'A' 0x41, on the same key.
    EXPECT_EQ(KeyForCharacter(letter - 0x20).scan, scan) << char(letter);
    // Subtracting 0x60 gives the Ctrl character: 'c' 0x63 becomes 0x03, which keeps the scan code
    // of C, 0x2E.
    const auto control = static_cast<std::uint8_t>(letter - 0x60);
    if (control != 0x08 && control != 0x09 && control != 0x0D) {  // Backspace, Tab, Enter
      EXPECT_EQ(KeyForCharacter(control), (BiosKey{control, scan})) << char(letter);
    }
  }
}

TEST(KeyForCharacter, GivesControlAndHighCharactersTheirKeys) {
  EXPECT_EQ(KeyForCharacter(0x00), (BiosKey{0x00, 0x03}));  // Ctrl+2
  EXPECT_EQ(KeyForCharacter(0x08), (BiosKey{0x08, 0x0E}));
  EXPECT_EQ(KeyForCharacter(0x09), (BiosKey{0x09, 0x0F}));
  // Unlike DecodeKey, which turns a received line feed into Enter (0x0D, 0x1C), this keeps the
  // character and gives the key of J.
  EXPECT_EQ(KeyForCharacter(0x0A), (BiosKey{0x0A, 0x24}));  // Ctrl+J
  EXPECT_EQ(KeyForCharacter(0x0D), (BiosKey{0x0D, 0x1C}));
  EXPECT_EQ(KeyForCharacter(0x1B), (BiosKey{0x1B, 0x01}));
  EXPECT_EQ(KeyForCharacter(0x1C), (BiosKey{0x1C, 0x2B}));  // Ctrl+Backslash
  EXPECT_EQ(KeyForCharacter(0x1D), (BiosKey{0x1D, 0x1B}));  // Ctrl+]
  EXPECT_EQ(KeyForCharacter(0x1E), (BiosKey{0x1E, 0x07}));  // Ctrl+6
  EXPECT_EQ(KeyForCharacter(0x1F), (BiosKey{0x1F, 0x0C}));  // Ctrl+-
  // The character stays 0x7F here, while DecodeKey reports a received 0x7F byte as a plain
  // Backspace, 0x08.
  EXPECT_EQ(KeyForCharacter(0x7F), (BiosKey{0x7F, 0x0E}));  // Ctrl+Backspace
  // No US key types this character, so the scan code is 0, as when DecodeKey meets it in UTF-8.
  EXPECT_EQ(KeyForCharacter(0x82), (BiosKey{0x82, 0x00}));
}

}  // namespace
}  // namespace host
