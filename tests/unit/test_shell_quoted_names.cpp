// File names as the exporter's messages show them: plain ones as they are, others quoted so
// that a shell reads them back and no byte reaches the terminal raw.
#include <gtest/gtest.h>

#include "pure/shown_names.h"

namespace host {
namespace {

TEST(ShellQuotedNames, QuotesAsTheShellReadsItBack) {
  const std::pair<std::string, std::string> cases[] = {
      {"pic.txt", "pic.txt"},
      {"dir/pic-01.ans", "dir/pic-01.ans"},
      {"grün.ans", "grün.ans"},
      {"a b", "'a b'"},
      {"it's", "'it'\\''s'"},
      {"x\x1b]0;pwn\a", "'x'$'\\033'']0;pwn'$'\\a'"},
      {"\n", "$'\\n'"},
      {"bad\xff\xfe.ans", "'bad'$'\\377\\376''.ans'"},
      {"\xc0\xaf", "$'\\300\\257'"},        // an overlong "/"
      {"c1\xc2\x9b", "'c1'$'\\302\\233'"},  // C1 CSI, as UTF-8
      {"", "''"},
  };
  for (const auto& [name, quoted] : cases) EXPECT_EQ(ShellQuoted(name), quoted) << name;
}

}  // namespace
}  // namespace host
