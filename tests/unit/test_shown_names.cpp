// Names shown in messages: quoted as a POSIX shell reads them back, no control byte and no byte
// outside UTF-8 left as itself.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "pure/shown_names.h"

namespace host {
namespace {

TEST(ShownNames, QuotedAsTheShellReadsThemBack) {
  struct Case {
    std::string_view name;
    const char* whenNeeded;
    const char* always;
  };
  using namespace std::string_view_literals;
  const Case cases[] = {
      {"pic.txt", "pic.txt", "'pic.txt'"},
      {"dir/a-b_c,d+e=f@g%h:i^j", "dir/a-b_c,d+e=f@g%h:i^j", "'dir/a-b_c,d+e=f@g%h:i^j'"},
      {"", "''", "''"},
      {"my pic", "'my pic'", "'my pic'"},
      {"$HOME*?;&|<>(){}[]!#~`\"\\", "'$HOME*?;&|<>(){}[]!#~`\"\\'",
       "'$HOME*?;&|<>(){}[]!#~`\"\\'"},
      {"it's", "'it'\\''s'", "'it'\\''s'"},
      {"x\x1b]0;pwn\a", "'x'$'\\033'']0;pwn'$'\\a'", "'x'$'\\033'']0;pwn'$'\\a'"},
      {"\x1b[2J", "$'\\033''[2J'", "$'\\033''[2J'"},
      {"a\tb\nc\r\v\f\b", "'a'$'\\t''b'$'\\n''c'$'\\r\\v\\f\\b'",
       "'a'$'\\t''b'$'\\n''c'$'\\r\\v\\f\\b'"},
      {"del\x7f", "'del'$'\\177'", "'del'$'\\177'"},
      {"nul\0x"sv, "'nul'$'\\000''x'", "'nul'$'\\000''x'"},
      // UTF-8: printable characters stay; C1 controls, stray, overlong, truncated, surrogate and
      // out-of-range bytes are escaped byte by byte.
      {"caf\xc3\xa9-\xe2\x96\x88\xf0\x9f\x98\x80", "caf\xc3\xa9-\xe2\x96\x88\xf0\x9f\x98\x80",
       "'caf\xc3\xa9-\xe2\x96\x88\xf0\x9f\x98\x80'"},
      {"c1\xc2\x9b"
       "2J",
       "'c1'$'\\302\\233''2J'", "'c1'$'\\302\\233''2J'"},
      {"bad\xff\xfe", "'bad'$'\\377\\376'", "'bad'$'\\377\\376'"},
      {"over\xc0\xaf", "'over'$'\\300\\257'", "'over'$'\\300\\257'"},
      {"cut\xe2\x96", "'cut'$'\\342\\226'", "'cut'$'\\342\\226'"},
      {"sur\xed\xa0\x80", "'sur'$'\\355\\240\\200'", "'sur'$'\\355\\240\\200'"},
      {"big\xf4\x90\x80\x80", "'big'$'\\364\\220\\200\\200'", "'big'$'\\364\\220\\200\\200'"},
  };
  for (const Case& c : cases) {
    const std::string shown = testing::PrintToString(std::string(c.name));
    EXPECT_EQ(ShellQuoted(c.name), c.whenNeeded) << shown;
    EXPECT_EQ(ShellQuoted(c.name, Quoting::Always), c.always) << shown;
    for (unsigned char byte : ShellQuoted(c.name))
      EXPECT_TRUE(byte >= 0x20 && byte != 0x7F) << shown << " keeps byte " << int(byte);
  }
}

// The shell gives back the very bytes: the oracle is bash itself, not our own reading.
TEST(ShownNames, BashReadsTheQuotedNameBackAsTheName) {
  if (std::system("command -v bash >/dev/null 2>&1") != 0) GTEST_SKIP() << "no bash";
  std::string name = "x";
  for (int byte = 1; byte < 256; ++byte) name += static_cast<char>(byte);
  name += "\xe2\x96\x88'y";
  const std::string script = "printf %s " + ShellQuoted(name) + " | od -An -v -tx1";
  FILE* pipe = popen(("bash -c " + ShellQuoted(script, Quoting::Always)).c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string got;
  char buffer[4096];
  for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) got.append(buffer, n);
  ASSERT_EQ(pclose(pipe), 0);
  std::string want;
  char hex[4];
  for (unsigned char byte : name) {
    std::snprintf(hex, sizeof hex, "%02x", byte);
    want += hex;
  }
  std::string digits;
  for (char c : got)
    if (c != ' ' && c != '\n') digits += c;
  EXPECT_EQ(digits, want);
}

}  // namespace
}  // namespace host
