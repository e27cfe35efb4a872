// The environment look-up and the file search over a directory list.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "common/environment.h"
#include "tests/unit/scratch_directory.h"

using namespace runtime;

// Checks how a variable's value is found in the environment, and how a file name is looked up
// along a directory list. The block tests swap the global environment pointer for a hand-made
// array, while another goes through setenv to read the process's own. The search is tested in two
// stages: first the candidate paths as plain strings, with no file touched, then the choice among
// real files in a scratch directory. A failed look-up or search gives an empty string.
extern char** environ;

namespace {

// Puts `entries` in place of the process environment for one test.
class EnvironmentBlockTest : public ::testing::Test {
 protected:
  void TearDown() override { environ = saved_; }
  void Install(const std::vector<std::string>& entries) {
    // The copy comes first because the array below points into these strings; assigning to them
    // later could leave it dangling.
    storage_ = entries;
    pointers_.clear();
    for (std::string& entry : storage_) pointers_.push_back(entry.data());
    // The null pointer ends the block; without it a scan of environ would run past the array.
    pointers_.push_back(nullptr);
    environ = pointers_.data();
  }

 private:
  // Taken when the fixture is built, before a test can call Install, so TearDown restores the real
  // block while the array still exists.
  char** saved_ = environ;
  std::vector<std::string> storage_;
  std::vector<char*> pointers_;
};

// The requested name is upper-cased and the entry's is not, so "path" finds PATH but "lower"
// misses lower=x. Names count up to 31 characters: the 36-character request is cut to name31 and
// finds "cut", while an entry with a 32-character name is not found.
TEST_F(EnvironmentBlockTest, ValueFollowsTheDosComparison) {
  const std::string name31 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ01234";
  const std::string longValue(1000, 'v');
  struct Case {
    std::vector<std::string> block;
    std::string name;
    std::string expected;
  } cases[] = {
      {{"PATH=/bin"}, "path", "/bin"},
      {{"lower=x"}, "lower", ""},
      {{"Mixed=x"}, "Mixed", ""},
      {{"A=1", "A=2"}, "A", "1"},
      {{"AB=1", "A=2"}, "A", "2"},
      {{"B=c=d"}, "B", "c=d"},
      {{"EMPTY="}, "EMPTY", ""},
      {{name31 + "=cut"}, name31 + "56789", "cut"},
      {{name31 + "5=whole"}, name31 + "5", ""},
      {{"X=" + longValue}, "X", longValue},
      {{}, "X", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Install(c.block);
    EXPECT_EQ(GetEnvironmentValue(c.name), c.expected);
  }
}

TEST(EnvironmentTest, ReadsTheProcessEnvironment) {
  std::string value(600, 'd');
  // The distinct ending makes a value cut short of its 616 characters fail the comparison.
  value += ":/last/directory";
  setenv("LUMA_ENVIRONMENT_TEST", value.c_str(), 1);
  EXPECT_EQ(GetEnvironmentValue("luma_environment_test"), value);
  unsetenv("LUMA_ENVIRONMENT_TEST");
  EXPECT_EQ(GetEnvironmentValue("LUMA_ENVIRONMENT_TEST"), "");
}

// An empty element gives the separator plus the name, as "\PIC.TXT" does, but a separator that
// ends the list adds no element: ":" yields just "/x". "D:" is joined without a backslash.
TEST(SearchCandidatesTest, NameThenEachElementOfTheList) {
  using List = std::vector<std::string>;
  struct Case {
    const PathConvention* convention;
    std::string list;
    std::string name;
    List expected;
  } cases[] = {
      {&DosPaths,
       "C:\\DOS;;D:",
       "PIC.TXT",
       {"PIC.TXT", "C:\\DOS\\PIC.TXT", "\\PIC.TXT", "D:PIC.TXT"}},
      {&DosPaths, ";C:\\PICS\\;", "A", {"A", "\\A", "C:\\PICS\\A"}},
      {&DosPaths, "", "A", {"A"}},
      {&HostPaths,
       "/usr/pics::rel",
       "pic.txt",
       {"pic.txt", "/usr/pics/pic.txt", "/pic.txt", "rel/pic.txt"}},
      {&HostPaths, "/usr/pics/:", "pic.txt", {"pic.txt", "/usr/pics/pic.txt"}},
      {&HostPaths, "pics:/", "x", {"x", "pics/x", "/x"}},
      {&HostPaths, ":", "x", {"x", "/x"}},
      {&HostPaths, "", "x", {"x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.list);
    EXPECT_EQ(SearchCandidates(c.name, c.list, *c.convention), c.expected);
  }
}

class SearchFileTest : public ScratchDirectory {
 protected:
  void Put(const std::string& name) const { ScratchDirectory::Put(name, "picture"); }
};

TEST_F(SearchFileTest, SkipsDirectoriesAndMissingPlacesAndFindsALaterFile) {
  std::filesystem::create_directories(Path("first/pic.txt"));
  std::filesystem::create_directory(Path("second"));
  Put("second/pic.txt");
  chmod(Path("second/pic.txt").c_str(), 0444);  // read-only files count
  std::string list = Path("missing") + ":" + Path("first") + ":" + Path("second") + "/";
  // The bare name is tried first, so this relies on the working directory holding no pic.txt.
  EXPECT_EQ(SearchFile("pic.txt", list), Path("second/pic.txt"));
  EXPECT_EQ(SearchFile("other.txt", list), "");
  EXPECT_EQ(SearchFile("pic.txt", ""), "");
}

TEST_F(SearchFileTest, NameItselfComesFirst) {
  std::filesystem::create_directory(Path("dir"));
  Put("pic.txt");
  Put("dir/pic.txt");
  EXPECT_EQ(SearchFile(Path("pic.txt"), Path("dir")), Path("pic.txt"));
  EXPECT_EQ(SearchFile(Path("dir"), root_), "");  // a directory is not a file
}

// Each directory of the list matches the name without regard to case, and a directory that
// holds the name in two spellings matches neither: the search goes on to the next one.
TEST_F(SearchFileTest, DirectoriesOfTheListMatchWithoutCase) {
  for (const char* dir : {"two", "one", "dir"}) std::filesystem::create_directory(Path(dir));
  Put("two/Pic.txt");
  Put("two/PIC.TXT");
  Put("one/PIC.TXT");
  std::filesystem::create_directory(Path("dir/PIC.TXT"));
  std::string list = Path("dir") + ":" + Path("two") + ":" + Path("one");
  // The result carries the spelling asked for, although the entry on disk is PIC.TXT.
  EXPECT_EQ(SearchFile("pic.txt", list), Path("one/pic.txt"));
  EXPECT_EQ(SearchFile("PIC.txt", list), Path("one/PIC.txt"));
}

}  // namespace
