// End-to-end tests of griscopy: the real program run in a pseudo-terminal, or with no controlling
// terminal (console text then arrives on standard error as finished plain lines).
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program_run.h"
#include "tests/other_user.h"
#include "tests/temp_directory.h"

namespace {

namespace fs = std::filesystem;
using e2e::DefaultTimeoutMs;
using e2e::Outcome;
using e2e::ProgramRun;

constexpr const char* BannerStart = "Greyoscope v.1.0.";
constexpr const char* UsageLine = "Usage:GRISCOPY <destination> <source>";
constexpr int JailUnavailable = 77;  // the child could not build the chroot jail

// ---- Files and the expected conversion ----

void WriteFile(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary | std::ios::ate);
  if (!in) return "";
  std::string bytes(static_cast<std::size_t>(in.tellg()), '\0');
  in.seekg(0);
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

// n printable bytes that vary along a row and from row to row, with no byte 26. The pattern
// repeats every 30 rows, which lets a large picture be made by copying.
std::string Picture(std::size_t n) {
  constexpr std::size_t Period = 30 * 80;
  std::string bytes(n, ' ');
  for (std::size_t i = 0; i < std::min(n, Period); ++i)
    bytes[i] = static_cast<char>('!' + (i * 7 + i / 80) % 90);
  for (std::size_t i = Period; i < n; i += Period)
    bytes.replace(i, std::min(Period, n - i), bytes, 0, std::min(Period, n - i));
  return bytes;
}

// The source's bytes with CR LF after every 80th one.
std::string Converted(const std::string& source) {
  std::string text;
  text.reserve(source.size() + source.size() / 40);
  for (std::size_t i = 0; i < source.size(); ++i) {
    text += source[i];
    if (i % 80 == 79) text += "\r\n";
  }
  return text;
}

std::set<std::string> DirectoryEntries(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::recursive_directory_iterator(dir))
    names.insert(fs::relative(entry.path(), dir).string());
  return names;
}

// Plain console text as lines, each without its line end and trailing blanks.
std::vector<std::string> PlainLines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    lines.push_back(line);
    start = end + 1;
  }
  return lines;
}

// The lines a terminal shows after `bytes`: printable ASCII, CR, LF, BS, and the cursor moves
// and erasures of CSI; other sequences are skipped. Trailing blanks are dropped.
class LineTerminal {
 public:
  explicit LineTerminal(const std::string& bytes) {
    for (std::size_t i = 0; i < bytes.size(); ++i) i = Take(bytes, i);
    for (auto& line : lines_)
      while (!line.empty() && line.back() == ' ') line.pop_back();
  }
  const std::vector<std::string>& Lines() const { return lines_; }

 private:
  std::size_t Take(const std::string& bytes, std::size_t i) {
    unsigned char byte = static_cast<unsigned char>(bytes[i]);
    if (byte == 0x1b) return Escape(bytes, i);
    if (byte == '\r') column_ = 0;
    if (byte == '\n') ++row_;
    if (byte == '\b' && column_ > 0) --column_;
    if (byte >= 0x20 && byte < 0x7f) Put(static_cast<char>(byte));
    if (byte >= 0xc0) Put('?');  // the lead byte of a UTF-8 glyph; its continuation is skipped
    return i;
  }

  std::size_t Escape(const std::string& bytes, std::size_t i) {
    if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return i + 1;
    std::size_t end = i + 2;
    while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7e)) ++end;
    if (end >= bytes.size()) return end;
    std::string parameters = bytes.substr(i + 2, end - i - 2);
    int count = std::atoi(parameters.c_str());
    Csi(bytes[end], count == 0 ? 1 : count, parameters);
    return end;
  }

  void Csi(char command, int count, const std::string& parameters) {
    if (command == 'C') column_ += count;
    if (command == 'D') column_ = std::max(0, column_ - count);
    if (command == 'G') column_ = count - 1;
    if (command == 'A') row_ = std::max(0, row_ - count);
    if (command == 'B') row_ += count;
    if (command == 'K' && (parameters.empty() || parameters == "0")) Row().resize(column_, ' ');
    if (command == 'K' && parameters == "2") Row().clear();
  }

  std::string& Row() {
    if (lines_.size() <= static_cast<std::size_t>(row_)) lines_.resize(row_ + 1);
    return lines_[row_];
  }

  void Put(char c) {
    std::string& line = Row();
    if (line.size() <= static_cast<std::size_t>(column_)) line.resize(column_ + 1, ' ');
    line[column_++] = c;
  }

  std::vector<std::string> lines_;
  int row_ = 0;
  int column_ = 0;
};

// The figure on the progress line the terminal shows, or -1 when there is none yet.
int ShownFigure(const std::string& bytes) {
  LineTerminal terminal(bytes);
  for (const std::string& line : terminal.Lines()) {
    std::smatch match;
    if (std::regex_search(line, match, std::regex(R"(^(\d+)% completed\.)")))
      return std::stoi(match[1]);
  }
  return -1;
}

// ---- Running griscopy ----

// The directories a dynamically linked griscopy needs, as seen from the jail's root.
std::vector<fs::path> JailMounts() {
  std::vector<fs::path> mounts;
  for (const char* dir : {"/usr", "/lib", "/lib64", "/lib32", "/libx32", "/bin", "/etc"})
    if (fs::exists(dir) && !fs::is_symlink(dir)) mounts.push_back(dir);
  mounts.push_back(fs::path(GRISCOPY_BIN).parent_path());
  return mounts;
}

// Lays out the jail's empty mount points and its symbolic links (such as /lib -> usr/lib).
void PrepareJail(const fs::path& jail) {
  for (const char* dir : {"/lib", "/lib64", "/lib32", "/libx32", "/bin"})
    if (fs::is_symlink(dir)) fs::create_symlink(fs::read_symlink(dir), jail / (dir + 1));
  for (const fs::path& dir : JailMounts()) fs::create_directories(jail / dir.relative_path());
}

// In the child: a private mount namespace whose bind mounts vanish with the child, then chroot.
void EnterJail(const fs::path& jail) {
  if (unshare(CLONE_NEWNS) != 0) _exit(JailUnavailable);
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) _exit(JailUnavailable);
  for (const fs::path& dir : JailMounts()) {
    std::string target = (jail / dir.relative_path()).string();
    if (mount(dir.c_str(), target.c_str(), nullptr, MS_BIND | MS_REC, nullptr) != 0)
      _exit(JailUnavailable);
  }
  if (chroot(jail.c_str()) != 0 || chdir("/") != 0) _exit(JailUnavailable);
}

// ---- The fixture: one temporary directory per case ----

class ConverterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_FALSE(work_.Path().empty());
    dir_ = work_.Path();
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  Outcome RunDetached(const std::vector<std::string>& args) {
    ProgramRun run(GRISCOPY_BIN);
    run.StartDetached(dir_, args);
    return run.Finish();
  }

  TempDirectory work_;
  fs::path dir_;
};

// A report line as the program writes it on standard output.
std::string ReportPattern(int code) {
  char digits[4];
  std::snprintf(digits, sizeof digits, "%03d", code);
  return std::string("Runtime error ") + digits + R"( at [0-9A-F]{4}:[0-9A-F]{4}\.\r\n)";
}

void ExpectReport(const Outcome& got, int code) {
  EXPECT_EQ(got.exitCode, code);
  EXPECT_TRUE(std::regex_match(got.report, std::regex(ReportPattern(code)))) << got.report;
}

// The console lines after the banner line; the banner line itself is checked by its start.
std::vector<std::string> LinesAfterBanner(const std::string& console) {
  std::vector<std::string> lines = PlainLines(console);
  EXPECT_FALSE(lines.empty());
  if (lines.empty()) return {};
  EXPECT_EQ(lines[0].rfind(BannerStart, 0), 0u) << lines[0];
  return std::vector<std::string>(lines.begin() + 1, lines.end());
}

// ---- Arguments ----

struct ArgumentCase {
  std::vector<std::string> args;
  int exitCode;
  std::vector<std::string> message;  // the lines before the usage line
};

void PrintTo(const ArgumentCase& c, std::ostream* os) {
  *os << "griscopy";
  for (const auto& arg : c.args) *os << " '" << arg << "'";
}

class ConverterArguments : public ConverterTest,
                           public ::testing::WithParamInterface<ArgumentCase> {};

TEST_P(ConverterArguments, ShowMessageAndTouchNoFile) {
  const ArgumentCase& c = GetParam();
  Outcome got = RunDetached(c.args);
  std::vector<std::string> expected{""};
  expected.insert(expected.end(), c.message.begin(), c.message.end());
  expected.insert(expected.end(), {"", UsageLine, ""});
  EXPECT_EQ(got.exitCode, c.exitCode);
  EXPECT_EQ(LinesAfterBanner(got.console), expected);
  EXPECT_EQ(got.report, "");
  EXPECT_TRUE(DirectoryEntries(dir_).empty());
}

const std::vector<std::string> InvalidParameter{"Invalid parameter"};
const std::vector<std::string> Help{"This program views B&W photography,made with GRABULA.",
                                    "It copies photography from source file to destination",
                                    "file,inserting CR/LF after each string."};

INSTANTIATE_TEST_SUITE_P(
    Converter, ConverterArguments,
    ::testing::Values(ArgumentCase{{}, 1, InvalidParameter},
                      ArgumentCase{{"pic"}, 1, InvalidParameter},
                      ArgumentCase{{"out", "pic", "more"}, 1, InvalidParameter},
                      ArgumentCase{{"out", " \t"}, 1, InvalidParameter},  // a blank is no argument
                      ArgumentCase{{"/?"}, 3, Help}, ArgumentCase{{"/H"}, 1, InvalidParameter},
                      ArgumentCase{{"-?"}, 1, InvalidParameter},
                      ArgumentCase{{"/?x"}, 1, InvalidParameter}));

// "/?" with a second argument names the destination "/?.txt": run in a chroot jail so that the
// file lands in the test's directory, not in the real root.
TEST_F(ConverterTest, HelpRequestWithTwoArgumentsNamesTheDestination) {
  fs::path jail = Path("jail");
  fs::create_directory(jail);
  PrepareJail(jail);
  std::string source = Picture(160);
  WriteFile(jail / "pic.txt", source);
  ProgramRun run(GRISCOPY_BIN);
  run.StartDetached(dir_, {"/?", "pic"}, [&] { EnterJail(jail); });
  Outcome got = run.Finish();
  if (got.exitCode == JailUnavailable) GTEST_SKIP() << "no mount namespace or chroot here";
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(ReadFile(jail / "?.txt"), Converted(source));
  EXPECT_EQ(got.console.find("photography"), std::string::npos);
}

struct NameCase {
  std::string destinationArgument, sourceArgument;
  std::string destinationFile, sourceFile;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  *os << c.destinationArgument << " " << c.sourceArgument;
}

class ConverterNames : public ConverterTest, public ::testing::WithParamInterface<NameCase> {};

TEST_P(ConverterNames, AddTxtOnlyToNamesWithoutADot) {
  const NameCase& c = GetParam();
  fs::create_directory(Path("sub.d"));
  std::string source = Picture(100);
  WriteFile(Path(c.sourceFile), source);
  std::set<std::string> expected = DirectoryEntries(dir_);
  expected.insert(c.destinationFile);
  Outcome got = RunDetached({c.destinationArgument, c.sourceArgument});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(ReadFile(Path(c.destinationFile)), Converted(source));
  EXPECT_EQ(DirectoryEntries(dir_), expected);
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterNames,
                         ::testing::Values(NameCase{"out", "pic", "out.txt", "pic.txt"},
                                           NameCase{"out.dat", "pic.raw", "out.dat", "pic.raw"},
                                           NameCase{"out.", "pic.", "out.", "pic."},
                                           NameCase{"sub.d/out", "sub.d/pic", "sub.d/out",
                                                    "sub.d/pic"}));

// ---- The conversion and the progress figure ----

struct SizeCase {
  std::size_t sourceBytes;
  std::size_t bytesAdded;
  int lastFigure;
};

void PrintTo(const SizeCase& c, std::ostream* os) {
  *os << c.sourceBytes << " bytes";
}

class ConverterSizes : public ConverterTest, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ConverterSizes, AddLineEndsPerRowAndEndWithTheLastFigure) {
  const SizeCase& c = GetParam();
  std::string source = Picture(c.sourceBytes);
  WriteFile(Path("pic.txt"), source);
  Outcome got = RunDetached({"out", "pic"});
  EXPECT_TRUE(std::filesystem::exists(Path("out.txt"))) << "an empty source still creates it";
  std::string text = ReadFile(Path("out.txt"));
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(text.size(), c.bytesAdded);
  EXPECT_EQ(text, Converted(source));
  std::vector<std::string> expected{"", std::to_string(c.lastFigure) + "% completed."};
  EXPECT_EQ(LinesAfterBanner(got.console), expected);
  EXPECT_EQ(got.report, "");
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterSizes,
                         ::testing::Values(SizeCase{0, 0, 0}, SizeCase{79, 79, 0},
                                           SizeCase{80, 82, 100}, SizeCase{81, 83, 98},
                                           SizeCase{100, 102, 80}, SizeCase{160, 164, 100},
                                           SizeCase{2000, 2050, 100}, SizeCase{4001, 4101, 99}));

// Sizes around the ends of the buffers: rows of 80, the text buffer of 128, the read-ahead
// window and the write-behind buffer of 64 KiB (63938 source bytes make 65536 of text), and
// many of each; some with text in the destination before.
struct BufferEndCase {
  std::size_t sourceBytes;
  std::string before;
};

void PrintTo(const BufferEndCase& c, std::ostream* os) {
  *os << c.sourceBytes << " bytes after " << c.before.size();
}

class ConverterBufferEnds : public ConverterTest,
                            public ::testing::WithParamInterface<BufferEndCase> {};

TEST_P(ConverterBufferEnds, GiveThePerlOneLinersText) {
  const BufferEndCase& c = GetParam();
  std::string source = Picture(c.sourceBytes);
  WriteFile(Path("pic.txt"), source);
  if (!c.before.empty()) WriteFile(Path("out.txt"), c.before);
  Outcome got = RunDetached({"out", "pic"});
  EXPECT_EQ(got.exitCode, 0) << got.report;
  EXPECT_TRUE(ReadFile(Path("out.txt")) == c.before + Converted(source)) << "the text differs";
  std::size_t rowBytes = c.sourceBytes / 80 * 80;
  std::size_t figure = rowBytes == 0 ? 0 : rowBytes * 100 / c.sourceBytes;
  EXPECT_EQ(LinesAfterBanner(got.console),
            (std::vector<std::string>{"", std::to_string(figure) + "% completed."}));
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterBufferEnds,
                         ::testing::Values(BufferEndCase{127, ""}, BufferEndCase{128, ""},
                                           BufferEndCase{129, ""}, BufferEndCase{240, "1234567"},
                                           BufferEndCase{63937, ""}, BufferEndCase{63938, ""},
                                           BufferEndCase{63939, "x"}, BufferEndCase{65535, ""},
                                           BufferEndCase{65536, ""}, BufferEndCase{65537, ""},
                                           BufferEndCase{65600, ""},
                                           BufferEndCase{131072 + 240, std::string(127, 'b')},
                                           BufferEndCase{(1 << 20) + 17, "no line end"}));

TEST_F(ConverterTest, CopiesEveryByteValueUnchanged) {
  std::string source = Picture(170);
  const std::pair<int, int> placed[] = {{0, 0},    {5, 10},  {6, 13},  {40, 26},
                                        {79, 255}, {80, 13}, {81, 10}, {169, 26}};
  for (auto [at, byte] : placed) source[at] = static_cast<char>(byte);
  WriteFile(Path("pic.txt"), source);
  Outcome got = RunDetached({"out", "pic"});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), Converted(source));
}

TEST_F(ConverterTest, TwoRunsAppendToOneDestination) {
  std::string source = Picture(2000);
  WriteFile(Path("pic.txt"), source);
  EXPECT_EQ(RunDetached({"out", "pic"}).exitCode, 0);
  EXPECT_EQ(RunDetached({"out", "pic"}).exitCode, 0);
  std::string text = ReadFile(Path("out.txt"));
  EXPECT_EQ(text.size(), 4100u);
  EXPECT_EQ(text, Converted(source) + Converted(source));
}

TEST_F(ConverterTest, FirstRowContinuesALastLineWithoutLineEnd) {
  std::string source = Picture(100);
  WriteFile(Path("pic.txt"), source);
  WriteFile(Path("out.txt"), "first line\r\nno line end");
  EXPECT_EQ(RunDetached({"out", "pic"}).exitCode, 0);
  EXPECT_EQ(ReadFile(Path("out.txt")), "first line\r\nno line end" + Converted(source));
}

// The progress line stays one terminal line, rewritten in place; a row whose figure does not
// change sends nothing, so 10000 rows cost the terminal little more than 100 figures.
TEST_F(ConverterTest, ProgressLineIsRewrittenInPlaceInATerminal) {
  std::string source = Picture(80 * 10000);
  WriteFile(Path("pic.txt"), source);
  ProgramRun run(GRISCOPY_BIN);
  run.StartInTerminal(dir_, {"out", "pic"});
  Outcome got = run.Finish();
  EXPECT_EQ(got.exitCode, 0);
  std::size_t first = got.console.find("0% completed.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(got.console.find('\r', first), std::string::npos);
  std::vector<std::string> lines = LineTerminal(got.console).Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(lines[0].rfind(BannerStart, 0), 0u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"", "100% completed."}));
  EXPECT_LT(got.console.size(), 8000u);
  EXPECT_EQ(ReadFile(Path("out.txt")), Converted(source));
}

// A terminal without cursor addressing gets no escape sequence: the progress line is rewritten
// with CR alone, and ends as the same single line.
TEST_F(ConverterTest, ProgressLineOnADumbTerminalIsRewrittenWithCarriageReturns) {
  std::string source = Picture(80 * 10000);
  WriteFile(Path("pic.txt"), source);
  ProgramRun run(GRISCOPY_BIN);
  run.SetEnvironment("TERM", "dumb");
  run.StartInTerminal(dir_, {"out", "pic"});
  Outcome got = run.Finish();
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(got.console.find('\x1b'), std::string::npos) << testing::PrintToString(got.console);
  const std::size_t first = got.console.find("0% completed.");
  ASSERT_NE(first, std::string::npos);
  EXPECT_NE(got.console.find("\r50% completed.\r51% completed.", first), std::string::npos)
      << testing::PrintToString(got.console);
  std::vector<std::string> lines = LineTerminal(got.console).Lines();
  ASSERT_GE(lines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"", "100% completed."}));
  EXPECT_LT(got.console.size(), 8000u);
  EXPECT_EQ(ReadFile(Path("out.txt")), Converted(source));
}

// ---- Failures ----

// What a case puts at a name before the run.
enum class Entry { Nothing, ReadOnlyFile, Directory, HardLink, SymbolicLink };

// Makes `entry` at `path`; the links point at `target`.
void Make(Entry entry, const fs::path& path, const fs::path& target = {}) {
  if (entry == Entry::ReadOnlyFile) {
    WriteFile(path, "kept\r\n");
    fs::permissions(path, fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  }
  if (entry == Entry::Directory) fs::create_directory(path);
  if (entry == Entry::HardLink) fs::create_hard_link(target, path);
  if (entry == Entry::SymbolicLink) fs::create_symlink(target.filename(), path);
}

struct SourceCase {
  std::string name;
  Entry entry;
};

void PrintTo(const SourceCase& c, std::ostream* os) {
  *os << "source " << c.name;
}

class ConverterBadSources : public ConverterTest,
                            public ::testing::WithParamInterface<SourceCase> {};

TEST_P(ConverterBadSources, SayFileNotFoundAndLeaveAnEmptyDestination) {
  Make(GetParam().entry, Path(GetParam().name));
  Outcome got = RunDetached({"out", GetParam().name});
  EXPECT_EQ(got.exitCode, 2);
  EXPECT_EQ(LinesAfterBanner(got.console),
            (std::vector<std::string>{"", "File not found", "", UsageLine, ""}));
  EXPECT_EQ(got.report, "");
  ASSERT_TRUE(fs::exists(Path("out.txt")));
  EXPECT_EQ(fs::file_size(Path("out.txt")), 0u);
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterBadSources,
                         ::testing::Values(SourceCase{"missing", Entry::Nothing},
                                           SourceCase{"nodir/pic", Entry::Nothing},
                                           SourceCase{"readonly.bin", Entry::ReadOnlyFile},
                                           SourceCase{"dir.d", Entry::Directory}));

struct DestinationCase {
  std::string name;
  Entry entry;
  int code;
};

void PrintTo(const DestinationCase& c, std::ostream* os) {
  *os << "destination " << c.name;
}

class ConverterBadDestinations : public ConverterTest,
                                 public ::testing::WithParamInterface<DestinationCase> {};

// Neither appended to nor replaced: a read-only file stays as it is, also for root.
TEST_P(ConverterBadDestinations, ReportAndChangeNothing) {
  const DestinationCase& c = GetParam();
  WriteFile(Path("pic.txt"), Picture(160));
  Make(c.entry, Path(c.name));
  std::set<std::string> before = DirectoryEntries(dir_);
  Outcome got = RunDetached({c.name, "pic"});
  ExpectReport(got, c.code);
  EXPECT_EQ(DirectoryEntries(dir_), before);
  if (c.entry == Entry::ReadOnlyFile) {
    EXPECT_EQ(ReadFile(Path(c.name)), "kept\r\n");
  }
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterBadDestinations,
                         ::testing::Values(DestinationCase{"readonly.txt", Entry::ReadOnlyFile, 5},
                                           DestinationCase{"dir.d", Entry::Directory, 5},
                                           DestinationCase{"nodir/out.txt", Entry::Nothing, 3}));

// Names copied from DOS: the source and the destination are the entries whose names differ from
// the given ones only in case. The destination is appended to; read-only, it is refused with 5
// and no file is made beside it.
TEST_F(ConverterTest, SourceAndDestinationMatchWithoutCase) {
  const std::string source = Picture(500);
  WriteFile(Path("PIC.TXT"), source);
  WriteFile(Path("Out.Txt"), "old\r\n");
  const std::set<std::string> entries = {"Out.Txt", "PIC.TXT"};
  Outcome got = RunDetached({"out", "pic"});
  EXPECT_EQ(got.exitCode, 0) << got.report;
  const std::string text = "old\r\n" + Converted(source);
  EXPECT_EQ(ReadFile(Path("Out.Txt")), text);
  EXPECT_EQ(DirectoryEntries(dir_), entries);
  fs::permissions(Path("Out.Txt"), fs::perms::owner_read | fs::perms::group_read);
  ExpectReport(RunDetached({"OUT", "pic"}), 5);
  EXPECT_EQ(ReadFile(Path("Out.Txt")), text);
  EXPECT_EQ(DirectoryEntries(dir_), entries);
}

// A disk that fills up at any byte of the text, made by a file-size limit on the run: the
// destination keeps exactly the bytes up to the limit, and the run ends with 101. The layer
// writes its buffer out every 64 KiB of text, handed on with the text buffer that a row's byte
// or a line feed fills, or else at the close.
struct LimitCase {
  const char* where;
  std::size_t sourceBytes;
  std::size_t before;  // bytes in the destination before the run
  rlim_t limit;
};

void PrintTo(const LimitCase& c, std::ostream* os) {
  *os << c.where;
}

class ConverterFileSizeLimit : public ConverterTest,
                               public ::testing::WithParamInterface<LimitCase> {};

TEST_P(ConverterFileSizeLimit, KeepsTheTextUpToTheLimitAndGives101) {
  const LimitCase& c = GetParam();
  std::string source = Picture(c.sourceBytes);
  std::string before(c.before, '.');
  WriteFile(Path("pic.txt"), source);
  if (c.before > 0) WriteFile(Path("out.txt"), before);
  ProgramRun run(GRISCOPY_BIN);
  run.StartDetached(dir_, {"out", "pic"}, [&] {
    struct rlimit limit = {c.limit, c.limit};
    if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  });
  ExpectReport(run.Finish(), 101);
  EXPECT_TRUE(ReadFile(Path("out.txt")) == (before + Converted(source)).substr(0, c.limit))
      << ReadFile(Path("out.txt")).size() << " bytes in the destination";
}

INSTANTIATE_TEST_SUITE_P(
    Converter, ConverterFileSizeLimit,
    ::testing::Values(LimitCase{"in the first 64 KiB, a row's byte", 300000, 0, 50000},
                      LimitCase{"in the second 64 KiB, a line feed", 300000, 0, 100000},
                      LimitCase{"right after the first 64 KiB", 300000, 0, 65536},
                      LimitCase{"a byte after the text before", 300000, 1000, 1001},
                      LimitCase{"in the last buffer, at the close", 1000, 0, 500},
                      LimitCase{"at no byte at all", 1000, 0, 0}));

// A character device takes each write at once, so the first row already meets the full disk.
TEST_F(ConverterTest, FullDiskGivesReport101) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
  WriteFile(Path("pic.txt"), Picture(2000));
  ExpectReport(RunDetached({"/dev/./full", "pic"}), 101);
}

// A file-size limit (`ulimit -f 1`: one block, 512 or 1024 bytes) makes the destination's write
// fail with 101; the report, appended to a log already past the limit, cannot be written, and
// that is no death either.
TEST_F(ConverterTest, FileSizeLimitGives101AlsoWhenTheReportMeetsIt) {
  const std::string source = Picture(4000);
  WriteFile(Path("pic.txt"), source);
  WriteFile(Path("log"), std::string(2000, '.'));
  ProgramRun run("/bin/sh");
  run.StartDetached(dir_, {"-c", "ulimit -f 1 && exec \"$0\" out pic >> log", GRISCOPY_BIN});
  Outcome got = run.Finish();
  EXPECT_EQ(got.exitCode, 101);
  std::string text = ReadFile(Path("out.txt"));
  EXPECT_GT(text.size(), 0u);
  EXPECT_LT(text.size(), 2000u);
  EXPECT_EQ(text, Converted(source).substr(0, text.size()));
  EXPECT_EQ(ReadFile(Path("log")), std::string(2000, '.'));
}

// ---- One file as both source and destination ----

struct SameFileCase {
  std::string destination;
  Entry entry;  // how the destination's name reaches the source
  std::size_t sourceBytes = 2000;
};

void PrintTo(const SameFileCase& c, std::ostream* os) {
  *os << "destination " << c.destination << ", " << c.sourceBytes << " bytes";
}

class ConverterSameFile : public ConverterTest,
                          public ::testing::WithParamInterface<SameFileCase> {};

TEST_P(ConverterSameFile, CopiesTheSourceAsItWasWhenOpened) {
  std::string source = Picture(GetParam().sourceBytes);
  WriteFile(Path("same.txt"), source);
  Make(GetParam().entry, Path(GetParam().destination), Path("same.txt"));
  Outcome got = RunDetached({GetParam().destination, "same.txt"});
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(ReadFile(Path("same.txt")), source + Converted(source));
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterSameFile,
                         ::testing::Values(SameFileCase{"same.txt", Entry::Nothing},
                                           SameFileCase{"hard.txt", Entry::HardLink},
                                           SameFileCase{"soft.txt", Entry::SymbolicLink},
                                           SameFileCase{"same.txt", Entry::Nothing, 200017}));

// ---- Breaks during a long copy ----

// Sends `first` to the run, then `later` again and again until the run is over (0: none), and
// finishes the run. The signals go through a pidfd, so none can reach another process that
// takes the run's process id once it is gone.
Outcome SignalAndFinish(ProgramRun& run, int first, int later, int timeoutMs = 5000) {
  int pidfd = static_cast<int>(syscall(SYS_pidfd_open, run.Pid(), 0));
  EXPECT_GE(pidfd, 0) << "no pidfd_open here";
  std::atomic<bool> over = false;
  std::thread signals([&] {
    syscall(SYS_pidfd_send_signal, pidfd, first, nullptr, 0);
    while (later != 0 && !over) {
      if (syscall(SYS_pidfd_send_signal, pidfd, later, nullptr, 0) != 0) break;
      sched_yield();
    }
  });
  Outcome got = run.Finish(timeoutMs);
  over = true;
  signals.join();
  if (pidfd >= 0) close(pidfd);
  return got;
}

// A sparse file of zero bytes: made at once, read fast, and long enough that a break sent at the
// first figures always lands well before the end.
constexpr std::size_t LongSourceBytes = std::size_t{512} << 20;
constexpr std::size_t LongTextBytes = LongSourceBytes + LongSourceBytes / 40;

class ConverterBreak : public ConverterTest {
 protected:
  void SetUp() override {
    ConverterTest::SetUp();
    WriteFile(Path("pic.txt"), "");
    fs::resize_file(Path("pic.txt"), LongSourceBytes);
    run_.StartInTerminal(dir_, {"out", "pic"});
    ASSERT_TRUE(run_.WaitForConsole([](const std::string& s) { return ShownFigure(s) >= 1; },
                                    DefaultTimeoutMs))
        << "no progress figure appeared";
  }

  // The destination holds the start of the conversion (rows of 80 zero bytes, each with CR LF),
  // at least `atLeast` and at most `atMost` bytes of it, short of the whole.
  void ExpectPrefix(std::size_t atLeast, std::size_t atMost) {
    std::string text = ReadFile(Path("out.txt"));
    EXPECT_LT(text.size(), LongTextBytes);
    EXPECT_GE(text.size(), atLeast);
    EXPECT_LE(text.size(), atMost);
    EXPECT_EQ(text.size() % 128, 0u) << "only whole text buffers reach the file";
    const std::string row = std::string(80, '\0') + "\r\n";
    for (std::size_t at = 0; at < text.size(); at += row.size()) {
      std::size_t length = std::min(row.size(), text.size() - at);
      if (text.compare(at, length, row, 0, length) != 0) {
        ADD_FAILURE() << "the text departs from the conversion in the row at byte " << at;
        return;
      }
    }
  }

  ProgramRun run_{GRISCOPY_BIN};
};

// Ctrl-C ends the run at the next progress line with "^C" after it; the destination misses at
// most the text in its 128-byte buffer.
TEST_F(ConverterBreak, CtrlCEndsAtTheNextProgressLine) {
  run_.Type("\x03");
  Outcome got = run_.Finish();
  EXPECT_EQ(got.exitCode, 255);
  EXPECT_EQ(got.report, "");
  std::vector<std::string> lines = LineTerminal(got.console).Lines();
  ASSERT_GE(lines.size(), 3u);
  std::smatch match;
  ASSERT_TRUE(std::regex_match(lines[2], match, std::regex(R"((\d+)% completed\.\^C)")))
      << lines[2];
  int figure = std::stoi(match[1]);
  EXPECT_LT(figure, 100);
  // The last row shown ends between figure% and (figure+1)% of the source.
  std::size_t rowsFrom = LongSourceBytes / 100 * figure / 80;
  std::size_t rowsTo = LongSourceBytes / 100 * (figure + 1) / 80 + 1;
  ExpectPrefix(rowsFrom * 82 - 128, rowsTo * 82);
  EXPECT_NE(run_.TerminalLocalModes() & ECHO, 0u);
}

TEST_F(ConverterBreak, SigtermEndsWithoutReport) {
  run_.Signal(SIGTERM);
  Outcome got = run_.Finish();
  EXPECT_EQ(got.exitCode, 255);
  EXPECT_EQ(got.report, "");
  EXPECT_EQ(got.console.find("^C"), std::string::npos);
  ExpectPrefix(0, LongTextBytes);
  EXPECT_NE(run_.TerminalLocalModes() & ECHO, 0u);
}

// The break, then more signals again and again until the run is over: those that come during
// the end steps end nothing by a signal and lose nothing that was handed to the layer, which
// holds up to 64 KiB of text at the break.
class ConverterBreakThenMore : public ConverterBreak,
                               public ::testing::WithParamInterface<std::pair<int, int>> {};

TEST_P(ConverterBreakThenMore, EndWith255AndLoseNothingHandedOn) {
  auto [first, later] = GetParam();
  Outcome got = SignalAndFinish(run_, first, later, DefaultTimeoutMs);
  EXPECT_EQ(got.exitCode, 255) << "-1: ended by a signal";
  EXPECT_EQ(got.report, "");
  int figure = ShownFigure(got.console);
  ASSERT_GE(figure, 1);
  // The break is taken at a progress line: the text handed on ends in the row of its figure.
  std::size_t rowsFrom = LongSourceBytes / 100 * figure / 80;
  std::size_t rowsTo = LongSourceBytes / 100 * (figure + 1) / 80 + 1;
  ExpectPrefix(rowsFrom * 82 - 128, rowsTo * 82);
  EXPECT_NE(run_.TerminalLocalModes() & ECHO, 0u);
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterBreakThenMore,
                         ::testing::Values(std::pair{SIGINT, SIGINT}, std::pair{SIGINT, SIGTERM},
                                           std::pair{SIGTERM, SIGTERM},
                                           std::pair{SIGTERM, SIGINT}));

// A continue that no stop came before changes nothing on the screen: the progress line goes on
// in place to its end (99%: the source ends in a part row, which shows no figure).
TEST_F(ConverterBreak, ContinueWithoutAStopChangesNothingOnTheScreen) {
  run_.Signal(SIGCONT);
  Outcome got = run_.Finish();
  EXPECT_EQ(got.exitCode, 0);
  std::vector<std::string> lines = LineTerminal(got.console).Lines();
  ASSERT_GE(lines.size(), 1u);
  EXPECT_EQ(lines[0].rfind(BannerStart, 0), 0u);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 1, lines.end()),
            (std::vector<std::string>{"", "99% completed."}));
}

// ---- Waits that a break ends ----

// Where the run waits: for more of a FIFO source whose writer stays silent, in the open of a
// FIFO destination that no one reads, or for keys typed at the terminal as the source.
enum class Wait { SourceWriterStays, DestinationWithoutReader, TerminalSource };
// How the break comes: Ctrl-C typed at the terminal, or a signal from outside.
struct WaitBreakCase {
  Wait wait;
  const char* breakName;
  int signal;  // 0 for Ctrl-C
};

void PrintTo(const WaitBreakCase& c, std::ostream* os) {
  const char* waits[] = {"FIFO source, ", "FIFO destination, ", "terminal source, "};
  *os << waits[static_cast<int>(c.wait)] << c.breakName;
}

class ConverterWaitBreak : public ConverterTest,
                           public ::testing::WithParamInterface<WaitBreakCase> {
 protected:
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
    ConverterTest::TearDown();
  }

  // Lays out the case's files; returns the arguments of the run.
  std::vector<std::string> Prepare(Wait wait) {
    if (wait == Wait::SourceWriterStays) {
      EXPECT_EQ(mkfifo(Path("pic.fifo").c_str(), 0644), 0);
      // Open for reading and writing, the test is a writer that never goes away.
      writer_ = open(Path("pic.fifo").c_str(), O_RDWR | O_CLOEXEC);
      EXPECT_GE(writer_, 0);
      EXPECT_EQ(write(writer_, source_.data(), source_.size()),
                static_cast<ssize_t>(source_.size()));
      return {"out", "pic.fifo"};
    }
    if (wait == Wait::DestinationWithoutReader) {
      WriteFile(Path("pic.txt"), source_);
      EXPECT_EQ(mkfifo(Path("out.fifo").c_str(), 0644), 0);
      return {"out.fifo", "pic"};
    }
    return {"out", "/dev/./tty"};
  }

  // 1100 source bytes make 1126 bytes of text: the first 1024 have been handed to the layer,
  // which writes them out at the end; the 102 in the text buffer are lost to the break.
  const std::string source_ = Picture(1100);
  int writer_ = -1;
};

// The run waits well inside the wait before the break comes. A wait taken for the end of the
// file would close the text normally and end with 0.
TEST_P(ConverterWaitBreak, EndsWith255AtOnceAndRestoresTheTerminal) {
  const WaitBreakCase& c = GetParam();
  ProgramRun run(GRISCOPY_BIN);
  run.StartInTerminal(dir_, Prepare(c.wait));
  ASSERT_TRUE(run.WaitForConsole(
      [&](const std::string& s) {
        if (c.wait == Wait::SourceWriterStays) return ShownFigure(s) == 100;
        if (c.wait == Wait::TerminalSource) return ShownFigure(s) >= 0;
        return s.find(BannerStart) != std::string::npos;
      },
      DefaultTimeoutMs));
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  if (c.signal == 0) {
    run.Type("\x03");
  } else {
    run.Signal(c.signal);
  }
  Outcome got = run.Finish(1000);
  EXPECT_EQ(got.exitCode, 255);
  EXPECT_EQ(got.report, "");
  EXPECT_EQ(got.console.find("^C") != std::string::npos, c.signal == 0) << got.console;
  EXPECT_NE(run.TerminalLocalModes() & ECHO, 0u);
  if (c.wait == Wait::SourceWriterStays) {
    EXPECT_EQ(ReadFile(Path("out.txt")), Converted(source_).substr(0, 1024));
  }
  if (c.wait == Wait::TerminalSource) {
    EXPECT_EQ(ReadFile(Path("out.txt")), "");
  }
}

std::vector<WaitBreakCase> WaitBreakCases() {
  std::vector<WaitBreakCase> cases;
  for (Wait wait : {Wait::SourceWriterStays, Wait::DestinationWithoutReader, Wait::TerminalSource})
    for (auto [name, signal] :
         {std::pair{"Ctrl-C", 0}, std::pair{"SIGTERM", SIGTERM}, std::pair{"SIGQUIT", SIGQUIT}})
      cases.push_back({wait, name, signal});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterWaitBreak, ::testing::ValuesIn(WaitBreakCases()));

// ---- The end after a break ----

// What the system does at the end, writing out what was handed to the layer, meets a file-size
// limit or a FIFO whose reader left: a failed write that the end ignores, never a death by a
// signal. The source is a FIFO whose writer stays silent after 97,700 bytes: the run waits with
// 100,096 bytes of text handed to the layer (the other 46 are in the text buffer, lost to the
// break), 65,536 of them written out and 34,560 left to the end.
struct EndCase {
  const char* name;
  rlim_t limit;                  // the file-size limit; 0 for none
  bool fifoDestination = false;  // read for its first 65,536 bytes, then closed
};

void PrintTo(const EndCase& c, std::ostream* os) {
  *os << c.name;
}

class ConverterEndAfterBreak : public ConverterTest, public ::testing::WithParamInterface<EndCase> {
 protected:
  void TearDown() override {
    if (writer_ >= 0) close(writer_);
    ConverterTest::TearDown();
  }

  // The source FIFO, holding every source byte, with the test as a writer that never leaves.
  void PrepareSource() {
    ASSERT_EQ(mkfifo(Path("pic.fifo").c_str(), 0644), 0);
    writer_ = open(Path("pic.fifo").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(writer_, 0);
    ASSERT_GE(fcntl(writer_, F_SETPIPE_SZ, 1 << 20), static_cast<int>(source_.size()));
    ASSERT_EQ(write(writer_, source_.data(), source_.size()), static_cast<ssize_t>(source_.size()));
  }

  // Reads the destination FIFO's first `count` bytes, then leaves it.
  static std::string ReadAndLeave(const fs::path& fifo, std::size_t count) {
    std::string bytes(count, '\0');
    int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
    std::size_t done = 0;
    while (fd >= 0 && done < count) {
      ssize_t got = read(fd, bytes.data() + done, count - done);
      if (got <= 0) break;
      done += static_cast<std::size_t>(got);
    }
    if (fd >= 0) close(fd);
    bytes.resize(done);
    return bytes;
  }

  const std::string source_ = Picture(97700);
  int writer_ = -1;
};

TEST_P(ConverterEndAfterBreak, EndsWith255AndWritesOutWhatFits) {
  const EndCase& c = GetParam();
  PrepareSource();
  const std::string text = Converted(source_);
  const std::string handed = text.substr(0, text.size() / 128 * 128);
  ASSERT_EQ(handed.size(), 100096u);
  if (c.fifoDestination) {
    ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0644), 0);
  }
  ProgramRun run(GRISCOPY_BIN);
  run.StartDetached(dir_, {c.fifoDestination ? "out.fifo" : "out", "pic.fifo"}, [&] {
    struct rlimit limit = {c.limit, c.limit};
    if (c.limit != 0 && setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(125);
  });
  if (c.fifoDestination) {
    EXPECT_EQ(ReadAndLeave(Path("out.fifo"), 65536), handed.substr(0, 65536));
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  Outcome got = SignalAndFinish(run, SIGINT, 0);
  EXPECT_EQ(got.exitCode, 255) << "-1: ended by a signal";
  EXPECT_EQ(got.report, "");
  if (!c.fifoDestination) {
    std::string kept = ReadFile(Path("out.txt"));
    std::size_t fits = c.limit != 0 ? c.limit : handed.size();
    EXPECT_TRUE(kept == handed.substr(0, fits)) << kept.size() << " bytes in the destination";
  }
}

INSTANTIATE_TEST_SUITE_P(Converter, ConverterEndAfterBreak,
                         ::testing::Values(EndCase{"nothing in the way", 0},
                                           EndCase{"file-size limit met by the end", 80000},
                                           EndCase{"FIFO reader left before the end", 0, true}));

// A FIFO source ends when its writer does; a FIFO destination is written for its reader.
TEST_F(ConverterTest, CopiesFromAndToFifos) {
  const std::string source = Picture(1000);
  ASSERT_EQ(mkfifo(Path("pic.fifo").c_str(), 0644), 0);
  ASSERT_EQ(mkfifo(Path("out.fifo").c_str(), 0644), 0);
  std::thread writer([&] { WriteFile(Path("pic.fifo"), source); });
  std::string text;
  std::thread reader([&] {
    std::ifstream in(Path("out.fifo"), std::ios::binary);
    text.assign(std::istreambuf_iterator<char>(in), {});
  });
  Outcome got = RunDetached({"out.fifo", "pic.fifo"});
  writer.join();
  reader.join();
  EXPECT_EQ(got.exitCode, 0);
  EXPECT_EQ(text, Converted(source));
}

// A FIFO source whose writer sends odd pieces with pauses: the read-ahead window ends anywhere
// in a row, and the rows on either side of each end still come out whole.
TEST_F(ConverterTest, FifoSourceInOddPiecesGivesTheWholeText) {
  const std::string source = Picture(300001);
  ASSERT_EQ(mkfifo(Path("pic.fifo").c_str(), 0644), 0);
  std::thread writer([&] {
    int fd = open(Path("pic.fifo").c_str(), O_WRONLY | O_CLOEXEC);
    for (std::size_t at = 0, piece = 0; fd >= 0 && at < source.size(); at += piece) {
      piece = std::min<std::size_t>(source.size() - at, 777 + at % 5003);
      if (write(fd, source.data() + at, piece) != static_cast<ssize_t>(piece)) break;
      if (at % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
    }
    if (fd >= 0) close(fd);
  });
  Outcome got = RunDetached({"out", "pic.fifo"});
  writer.join();
  EXPECT_EQ(got.exitCode, 0) << got.report;
  EXPECT_TRUE(ReadFile(Path("out.txt")) == Converted(source)) << "the text differs";
}

// ---- Descriptors, other users, links ----

// Descriptors that the caller leaked (3 to 65 here) are no handles of the program's own.
TEST_F(ConverterTest, InheritedDescriptorsTakeNoHandles) {
  const std::string source = Picture(500);
  WriteFile(Path("pic.txt"), source);
  ProgramRun run(GRISCOPY_BIN);
  run.StartDetached(dir_, {"out", "pic"}, [] {
    int null = open("/dev/null", O_RDONLY);
    for (int fd = 3; fd <= 65; ++fd)
      if (fd != null) dup2(null, fd);
  });
  Outcome got = run.Finish();
  EXPECT_EQ(got.exitCode, 0) << got.report;
  EXPECT_EQ(ReadFile(Path("out.txt")), Converted(source));
}

// Another user's picture, readable by all: it has write bits, so it is no read-only file.
TEST_F(ConverterTest, CopiesAnotherUsersReadablePicture) {
  if (geteuid() != 0) GTEST_SKIP() << "making another user's file needs root";
  const std::string source = Picture(500);
  WriteFile(Path("pic.txt"), source);
  const std::string program = UnprivilegedCopyOf(GRISCOPY_BIN, dir_);
  if (program.empty()) GTEST_SKIP() << "user " << UnprivilegedUser << " cannot reach " << dir_;
  fs::create_directory(Path("mine"));
  ASSERT_EQ(chown(Path("mine").c_str(), UnprivilegedUser, UnprivilegedUser), 0);
  ProgramRun run(program);
  run.StartDetached(dir_, {"mine/out", "pic"}, [] {
    if (!BecomeUnprivileged()) _exit(125);
  });
  Outcome got = run.Finish();
  EXPECT_EQ(got.exitCode, 0) << got.report;
  EXPECT_EQ(ReadFile(Path("mine/out.txt")), Converted(source));
}

// As a shell's >> does, the dangling link's target is created.
TEST_F(ConverterTest, DanglingLinkDestinationCreatesTheFileItNames) {
  const std::string source = Picture(500);
  WriteFile(Path("pic.txt"), source);
  fs::create_directory(Path("texts"));
  fs::create_symlink("texts/target.txt", Path("out.txt"));
  Outcome got = RunDetached({"out", "pic"});
  EXPECT_EQ(got.exitCode, 0) << got.report;
  EXPECT_EQ(ReadFile(Path("texts/target.txt")), Converted(source));
  EXPECT_TRUE(fs::is_symlink(Path("out.txt")));
}

}  // namespace
