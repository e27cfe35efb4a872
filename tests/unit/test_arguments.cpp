/*
 * Checks how a raw argument vector becomes numbered arguments, a help request and file names with
 * a default extension. Each case installs its own vector through CommandLine, which must outlive
 * the queries that follow it; the extension test needs no command line.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "common/arguments.h"
#include "host/process.h"

using namespace runtime;

namespace {

// Keeps the strings alive while the command line points at them.
struct CommandLine {
  std::vector<std::string> words;
  std::vector<char*> pointers;
  explicit CommandLine(std::vector<std::string> arguments) : words(std::move(arguments)) {
    words.insert(words.begin(), "prog");
    // Pointers are taken only after "prog" has been inserted, because the insertion moves the
    // strings and may move their characters too. The closing null completes the vector but is not
    // in the count passed on.
    for (auto& word : words) pointers.push_back(word.data());
    pointers.push_back(nullptr);
    host::SetCommandLine(static_cast<int>(words.size()), pointers.data());
  }
};

TEST(Arguments, BlankAndControlOnlyEntriesAreNoArguments) {
  CommandLine line({"", " ", "\t\x01", "a b", "\"x", "/?"});
  ASSERT_EQ(ArgumentCount(), 3);
  EXPECT_EQ(ArgumentText(1), "a b");  // quoting is the shell's: used whole
  EXPECT_EQ(ArgumentText(2), "\"x");
  EXPECT_EQ(ArgumentText(3), "/?");
  EXPECT_EQ(ArgumentText(4), "");
  // Index 0 gives empty text, not "prog", and so does an index past the last argument.
  EXPECT_EQ(ArgumentText(0), "");
}

TEST(Arguments, LongArgumentIsNeverCut) {
  std::string longName(1000, 'n');
  CommandLine line({longName});
  EXPECT_EQ(ArgumentText(1), longName);
}

TEST(Arguments, HelpRequestOnlyForExactlyOneSlashQuestion) {
  struct Case {
    std::vector<std::string> arguments;
    bool help;
  };
  const Case cases[] = {
      {{"/?"}, true},       {{" ", "/?", ""}, true}, {{"/?", "x"}, false},
      {{"x", "/?"}, false}, {{"/H"}, false},         {{"-?"}, false},
      {{"/?x"}, false},     {{"?"}, false},          {{" /?"}, false},
      {{}, false},
  };
  for (const Case& c : cases) {
    CommandLine line(c.arguments);
    EXPECT_EQ(IsHelpRequest(), c.help) << testing::PrintToString(c.arguments);
  }
}

TEST(Arguments, DefaultExtension) {
  // A dot anywhere in the path stops the extension, even one in a directory: "dir.d/pic" stays as
  // it is, while "/tmp/pic" gains ".txt".
  const std::pair<std::string, std::string> cases[] = {
      {"PIC", "PIC.txt"},         {"", ".txt"},
      {"PIC.", "PIC."},           {"PIC.DAT", "PIC.DAT"},
      {"..\\PIC", "..\\PIC"},     {"C:\\DIR.OLD\\PIC", "C:\\DIR.OLD\\PIC"},
      {"dir.d/pic", "dir.d/pic"}, {"/tmp/pic", "/tmp/pic.txt"},
  };
  for (const auto& [name, expected] : cases) EXPECT_EQ(AddDefaultExtension(name), expected);
  std::string longName(300, 'a');
  EXPECT_EQ(AddDefaultExtension(longName), longName + ".txt");
}

}  // namespace
