// The compiled terminfo reader: the machine's entries, entries compiled here, broken files, and
// the search for an entry's file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <regex>
#include <string>
#include <vector>

#include "host/terminal_detection.h"
#include "pure/terminfo.h"
#include "tests/unit/scratch_directory.h"

namespace host {
// Failures name the capabilities an entry has instead of dumping its bytes.
void PrintTo(const TerminfoEntry& entry, std::ostream* out) {
  *out << "{colors#" << entry.colors;
  // A flag that is false prints nothing, so two entries in a failure message differ by the names
  // that one of them lacks. A boolean added to TerminfoEntry needs a row here too, or a mismatch
  // in it alone prints two identical texts. GoogleTest finds PrintTo by the argument's namespace,
  // which is why it stands in host and not with the tests.
  const std::pair<const char*, bool> flags[] = {{"RGB", entry.rgb},
                                                {"Tc", entry.tc},
                                                {"xenl", entry.xenl},
                                                {"bce", entry.bce},
                                                {"smcup", entry.smcup},
                                                {"rmcup", entry.rmcup},
                                                {"smam", entry.smam},
                                                {"rmam", entry.rmam},
                                                {"civis", entry.civis},
                                                {"cup", entry.cup},
                                                {"CUP", entry.cupIsCsiForm},
                                                {"blink", entry.blink},
                                                {"bold", entry.bold},
                                                {"rev", entry.rev},
                                                {"smul", entry.smul},
                                                {"ech", entry.ech},
                                                {"hpa", entry.hpa},
                                                {"vpa", entry.vpa},
                                                {"csr", entry.csr},
                                                {"ind", entry.ind},
                                                {"ri", entry.ri},
                                                {"indn", entry.indn},
                                                {"rin", entry.rin},
                                                {"il1", entry.il1},
                                                {"dl1", entry.dl1},
                                                {"il", entry.il},
                                                {"dl", entry.dl},
                                                {"ed", entry.ed}};
  for (const auto& [name, present] : flags)
    if (present) *out << " " << name;
  *out << "}";
}
}  // namespace host

namespace {

using host::LoadTerminfo;
using host::ParseTerminfo;
using host::TerminfoEntry;
using host::TerminfoPlaces;
using Bytes = std::vector<std::uint8_t>;

// A file that cannot be opened gives an empty vector, the same as an empty file, because the
// stream iterator is at its end from the start. Binary mode and the conversion to unsigned bytes
// keep values above 0x7F as 128 to 255.
Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The shell's `command -v` exits with 0 only when it finds the name. The name goes into the
// command unquoted, so pass a plain word.
bool HaveTool(const char* name) {
  return std::system((std::string("command -v ") + name + " >/dev/null 2>&1").c_str()) == 0;
}

// Returns what the command wrote to its standard output. The exit status is dropped, so a caller
// sees a failed command, or a pipe that did not open, only as missing text.
std::string Output(const std::string& command) {
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return text;
  char buffer[4096];
  std::size_t got = 0;
  while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, got);
  pclose(pipe);
  return text;
}

// The file of `name` in the machine's database, or "" when the machine has none.
std::string SystemEntryPath(const std::string& name) {
  // The first directory that holds the file wins. Only the layout with one-letter directories is
  // tried, as in /lib/terminfo/x/xterm, and the check follows symbolic links, so an alias of
  // another entry counts as a file.
  for (const char* directory : {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"}) {
    const std::string path = std::string(directory) + "/" + name[0] + "/" + name;
    if (std::filesystem::is_regular_file(path)) return path;
  }
  return "";
}

// ---- The machine's entries ----

struct MachineCase {
  const char* name;
  // Fields a case does not name keep the defaults of TerminfoEntry, so leaving a capability out
  // asserts that the entry lacks it.
  TerminfoEntry expected;
};

// What `infocmp -1 NAME` shows for each (ncurses 6.4); vt100's cup carries padding ($<5>).
const MachineCase MachineCases[] = {
    {"xterm-256color",
     {.colors = 256,
      .xenl = true,
      .bce = true,
      .smcup = true,
      .rmcup = true,
      .smam = true,
      .rmam = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .ech = true,
      .hpa = true,
      .vpa = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .indn = true,
      .rin = true,
      .il1 = true,
      .dl1 = true,
      .il = true,
      .dl = true,
      .ed = true}},
    {"xterm",
     {.colors = 8,
      .xenl = true,
      .bce = true,
      .smcup = true,
      .rmcup = true,
      .smam = true,
      .rmam = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .ech = true,
      .hpa = true,
      .vpa = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .indn = true,
      .rin = true,
      .il1 = true,
      .dl1 = true,
      .il = true,
      .dl = true,
      .ed = true}},
    {"screen",
     {.colors = 8,
      .xenl = true,
      .smcup = true,
      .rmcup = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .hpa = true,
      .vpa = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .indn = true,
      .rin = true,
      .il1 = true,
      .dl1 = true,
      .il = true,
      .dl = true,
      .ed = true}},
    {"tmux-256color",
     {.colors = 256,
      .xenl = true,
      .smcup = true,
      .rmcup = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .hpa = true,
      .vpa = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .indn = true,
      .rin = true,
      .il1 = true,
      .dl1 = true,
      .il = true,
      .dl = true,
      .ed = true}},
    {"linux",
     {.colors = 8,
      .xenl = true,
      .bce = true,
      .smam = true,
      .rmam = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .ech = true,
      .hpa = true,
      .vpa = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .il1 = true,
      .dl1 = true,
      .il = true,
      .dl = true,
      .ed = true}},
    {"vt100",
     {.xenl = true,
      .smam = true,
      .rmam = true,
      .cup = true,
      .cupIsCsiForm = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .csr = true,
      .ind = true,
      .ri = true,
      .ed = true}},
    {"dumb", {.ind = true}},
};

TEST(TerminfoMachineEntries, ReadAsInfocmpShowsThem) {
  for (const MachineCase& test : MachineCases) {
    SCOPED_TRACE(test.name);
    const std::string path = SystemEntryPath(test.name);
    // A missing entry fails the test instead of skipping it, and the loop goes on so that one run
    // reports on the remaining names as well.
    if (path.empty()) {
      ADD_FAILURE() << "no entry on this machine";
      continue;
    }
    // The parser returns an optional, and an empty one equals no entry, so a file it refuses fails
    // here too.
    EXPECT_EQ(ParseTerminfo(ReadBytes(path)), test.expected);
  }
}

// The capabilities infocmp lists for an entry: name to value ("" for a flag).
std::map<std::string, std::string> InfocmpCapabilities(const std::string& directory,
                                                       const std::string& name) {
  std::map<std::string, std::string> capabilities;
  // -1 puts one capability on a line, -x adds the extended names and -A limits the lookup to this
  // directory. Errors are discarded: a failed run leaves an empty listing, hence an empty map,
  // which the caller passes over. Both arguments stand in single quotes and must not contain one.
  std::string listing = Output("infocmp -1 -x -A '" + directory + "' '" + name + "' 2>/dev/null");
  std::size_t start = 0;
  while (start < listing.size()) {
    std::size_t end = listing.find('\n', start);
    // A last line without a newline ends at the end of the text; start then moves past the size
    // and the loop stops.
    if (end == std::string::npos) end = listing.size();
    std::string line = listing.substr(start, end - start);
    start = end + 1;
    // Capability lines start with a tab and end with a comma. This drops the comment line and the
    // line with the entry's names.
    if (line.size() < 2 || line[0] != '\t' || line.back() != ',') continue;
    line = line.substr(1, line.size() - 2);
    // The earliest # or = splits name from value, so later ones stay in the value: "colors#256"
    // gives "colors" and "256". A flag such as "xenl" has neither, and substr up to npos then
    // takes the whole line as the name.
    const std::size_t split = line.find_first_of("#=");
    capabilities[line.substr(0, split)] = split == std::string::npos ? "" : line.substr(split + 1);
  }
  return capabilities;
}

// Builds the expected entry from infocmp's text alone, without the parser under test. A field
// added to TerminfoEntry must be filled in here as well, or the comparison over the whole database
// sees only its default.
TerminfoEntry EntryFromInfocmp(const std::map<std::string, std::string>& caps) {
  const auto has = [&caps](const char* name) { return caps.count(name) > 0; };
  const auto cup = caps.find("cup");
  // infocmp spells the escape byte as the two characters \E, which is what this raw pattern
  // matches. Padding may follow the H, as in `H$<5>`; since regex_match needs the whole string, a
  // suffix such as `Hx` does not match.
  const std::regex csiForm(R"(\\E\[%i%p1%d;%p2%dH(\$<[0-9.*/]+>)?)");
  TerminfoEntry entry;
  // Base 0 lets stoi take both spellings of a number, 256 and 0x100. An entry without colors
  // counts as -1, which keeps it apart from one that says 0.
  entry.colors = has("colors") ? std::stoi(caps.at("colors"), nullptr, 0) : -1;
  entry.rgb = has("RGB");
  entry.tc = has("Tc");
  entry.xenl = has("xenl");
  entry.bce = has("bce");
  entry.smcup = has("smcup");
  entry.rmcup = has("rmcup");
  entry.smam = has("smam");
  entry.rmam = has("rmam");
  entry.civis = has("civis");
  entry.cup = cup != caps.end();
  // The presence test has to come first: without a cup the iterator is the map's end and must not
  // be dereferenced.
  entry.cupIsCsiForm = entry.cup && std::regex_match(cup->second, csiForm);
  entry.blink = has("blink");
  entry.bold = has("bold");
  entry.rev = has("rev");
  entry.smul = has("smul");
  entry.ech = has("ech");
  entry.hpa = has("hpa");
  entry.vpa = has("vpa");
  entry.csr = has("csr");
  entry.ind = has("ind");
  entry.ri = has("ri");
  entry.indn = has("indn");
  entry.rin = has("rin");
  entry.il1 = has("il1");
  entry.dl1 = has("dl1");
  entry.il = has("il");
  entry.dl = has("dl");
  entry.ed = has("ed");
  return entry;
}

// infocmp is an independent reader of the same files: every entry the machine holds must read
// the same through both.
TEST(TerminfoMachineEntries, AgreeWithInfocmpOnEveryEntry) {
  if (!HaveTool("infocmp")) GTEST_SKIP() << "infocmp is not installed";
  int compared = 0;
  for (const char* directory : {"/lib/terminfo", "/usr/share/terminfo"}) {
    if (!std::filesystem::is_directory(directory)) continue;
    for (const auto& file : std::filesystem::recursive_directory_iterator(directory)) {
      // Keeps only files whose parent directory has a one-character name, such as x/xterm. Files
      // in hex-named directories such as 78, or lying directly in the database directory, are
      // passed over.
      if (!file.is_regular_file() || file.path().parent_path().filename().string().size() != 1)
        continue;
      const std::string name = file.path().filename().string();
      SCOPED_TRACE(file.path().string());
      const auto caps = InfocmpCapabilities(directory, name);
      // An empty map means infocmp listed nothing for this name, so there is nothing to compare
      // with, and the file does not count as compared.
      if (caps.empty()) continue;
      EXPECT_EQ(ParseTerminfo(ReadBytes(file.path().string())), EntryFromInfocmp(caps));
      ++compared;
    }
  }
  // Without this a run that compared no entry would be reported as passed.
  if (compared == 0) GTEST_SKIP() << "no terminfo database on this machine";
}

// ---- Entries compiled here ----

// Compiles terminfo sources with `tic -x` into a scratch directory. The machine's entries hold
// neither RGB nor Tc, and whether a number needs the 32-bit format depends on the ncurses that
// built them; sources written here fix both, on any machine.
class CompiledEntry : public ScratchDirectory {
 protected:
  // The base class has to set up first, because Compile writes into its directory. A skip raised
  // in SetUp also keeps the test body from running, so the tests need no check for tic of their
  // own.
  void SetUp() override {
    ScratchDirectory::SetUp();
    if (!HaveTool("tic")) GTEST_SKIP() << "tic is not installed";
  }

  // The compiled bytes of `source`, whose first name is `name`.
  Bytes Compile(const std::string& name, const std::string& source) {
    Put("source.ti", source);
    // Without -x tic would drop names it does not know, RGB and Tc among them.
    const std::string command =
        "tic -x -o '" + Path("db") + "' '" + Path("source.ti") + "' 2>/dev/null";
    // The expectation is not fatal: after a failed compile the function still returns, with empty
    // bytes if no file is there.
    EXPECT_EQ(std::system(command.c_str()), 0) << source;
    // Looks only under the first letter, so `name` must be the first name in `source` and must not
    // be empty.
    return ReadBytes(Path("db/") + name[0] + "/" + name);
  }
};

// Both are written in octal. 01036 is 0x21E, in the file the bytes 1E 02, and marks 32-bit
// numbers; 0432 is 0x11A, the bytes 1A 01, and marks 16-bit numbers.
constexpr int ExtendedNumberMagic = 01036;
constexpr int LegacyMagic = 0432;

// Joins the first two bytes with the low one first: 1A 01 gives 0x1A | 0x01 << 8 = 0x11A. Input
// too short for that gives -1, which equals neither constant.
int Magic(const Bytes& bytes) {
  return bytes.size() < 2 ? -1 : bytes[0] | bytes[1] << 8;
}

struct CompiledCase {
  const char* source;
  // The format tic is expected to choose. Checking it shows that the case really exercises the
  // number width it was written for.
  int magic;
  TerminfoEntry expected;
};

// Each source must begin with the name "probe", since the test compiles and looks up that name.
// The doubled backslashes reach tic as \E, which it turns into the escape byte. The first source
// also carries an extended number and an extended string, so its extended flags are read with the
// other two kinds beside them.
const CompiledCase CompiledCases[] = {
    // colors beyond 32767 need the 32-bit number format; RGB and Tc are extended flags.
    {"probe|direct colour,\n\tcolors#0x1000000, RGB, Tc, xenl, bce,\n"
     "\tcup=\\E[%i%p1%d;%p2%dH, smcup=\\E[?1049h, rmcup=\\E[?1049l, U8#1, Ss=\\E[%p1%d q,\n",
     ExtendedNumberMagic,
     {.colors = 0x1000000,
      .rgb = true,
      .tc = true,
      .xenl = true,
      .bce = true,
      .smcup = true,
      .rmcup = true,
      .cup = true,
      .cupIsCsiForm = true}},
    // 16-bit numbers with an extended section, RGB as a number (bits per colour).
    {"probe|legacy with names,\n\tcolors#256, RGB#8, AX, cup=\\E[%i%p1%d;%p2%dH$<5/>,\n"
     "\tsmam=\\E[?7h, rmam=\\E[?7l, civis=\\E[?25l, hpa=\\E[%i%p1%dG,\n",
     LegacyMagic,
     {.colors = 256,
      .rgb = true,
      .smam = true,
      .rmam = true,
      .civis = true,
      .cup = true,
      .cupIsCsiForm = true,
      .hpa = true}},
    // RGB as a string (bits of red/green/blue); Tc absent; a cup of another form.
    {"probe|other cursor form,\n\tRGB=8/8/8, colors#8, cup=\\E=%p1%' '%+%c%p2%' '%+%c,\n"
     "\tech=\\E[%p1%dX, vpa=\\E[%i%p1%dd, blink=\\E[5m, bold=\\E[1m, rev=\\E[7m,\n"
     "\tsmul=\\E[4m,\n",
     LegacyMagic,
     {.colors = 8,
      .rgb = true,
      .cup = true,
      .blink = true,
      .bold = true,
      .rev = true,
      .smul = true,
      .ech = true,
      .vpa = true}},
    // Padding that is not at the end, and text after the CUP form, are no longer the form.
    {"probe|cup with a suffix,\n\tcup=\\E[%i%p1%d;%p2%dHx,\n", LegacyMagic, {.cup = true}},
};

TEST_F(CompiledEntry, ReadsBothNumberFormatsAndExtendedNames) {
  for (const CompiledCase& test : CompiledCases) {
    SCOPED_TRACE(test.source);
    const Bytes bytes = Compile("probe", test.source);
    EXPECT_EQ(Magic(bytes), test.magic);
    EXPECT_EQ(ParseTerminfo(bytes), test.expected);
    // The cases share one name and therefore one output path. Clearing it keeps a later failed
    // compile from passing with the file of the case before.
    std::filesystem::remove_all(Path("db"));
  }
}

// Where the parts of a compiled entry lie, from its header.
struct Layout {
  // The input must be a well-formed entry; nothing is checked here. The 12-byte header holds six
  // 16-bit values, low byte first: the magic at 0, the size of the names at 2, the counts of
  // flags, numbers and strings at 4, 6 and 8, and the size of the string table at 10.
  explicit Layout(const Bytes& bytes) {
    const auto at = [&bytes](std::size_t i) { return std::size_t(bytes[i] | bytes[i + 1] << 8); };
    // Only the numbers differ in width between the formats; the string offsets take two bytes in
    // both.
    const std::size_t numberBytes = Magic(bytes) == ExtendedNumberMagic ? 4 : 2;
    // Names and flags follow the header, one byte for each flag, and the numbers start at an even
    // offset. With 12 bytes of names and 5 flags, 12 + 12 + 5 = 29 is padded to 30; 14 numbers of
    // two bytes would then put the string offsets at 58.
    std::size_t position = 12 + at(2) + at(4);
    position += position % 2;
    stringOffsets = position + at(6) * numberBytes;
    table = stringOffsets + at(8) * 2;
    tableEnd = table + at(10);
    extended = tableEnd + tableEnd % 2;
  }
  // Byte offsets from the start of the file. tableEnd is one past the string table, and extended
  // is the same offset rounded up to even, where the extended section's own header begins.
  std::size_t stringOffsets, table, tableEnd, extended;
};

// Has capabilities on both sides of the border: smcup lies in the standard part and must survive a
// cut there, while RGB and Tc lie in the extended section and must be gone.
const char* const ExtendedSource =
    "probe|probe,\n\tcolors#256, xenl, cup=\\E[%i%p1%d;%p2%dH, smcup=\\E[?1049h,\n"
    "\trmcup=\\E[?1049l, RGB, Tc, Ss=\\E[%p1%d q,\n";

// A file cut anywhere is no entry, with one exception: cut right after the standard part (and
// its padding byte) it is a complete entry of the old kind, only without the extended names.
TEST_F(CompiledEntry, RejectsEveryCutExceptAtTheEndOfTheStandardPart) {
  const Bytes bytes = Compile("probe", ExtendedSource);
  const Layout layout(bytes);
  // Proves that tic wrote an extended section at all; otherwise the cut at the border would not be
  // a cut of anything.
  ASSERT_LT(layout.extended, bytes.size());
  for (std::size_t length = 0; length < bytes.size(); ++length) {
    SCOPED_TRACE(length);
    const auto entry = ParseTerminfo(std::span(bytes).first(length));
    // The two lengths differ only when the string table ends at an odd offset; otherwise a single
    // length is accepted.
    if (length == layout.tableEnd || length == layout.extended) {
      ASSERT_TRUE(entry.has_value());
      EXPECT_FALSE(entry->rgb || entry->tc);
      EXPECT_TRUE(entry->smcup);
    } else {
      EXPECT_FALSE(entry.has_value());
    }
  }
}

TEST_F(CompiledEntry, RejectsFilesThatPointOutsideThemselves) {
  const Bytes good = Compile("probe", ExtendedSource);
  // The undamaged entry must be read, or the refusals below would prove nothing about the damage.
  ASSERT_TRUE(ParseTerminfo(good).has_value());
  const Layout layout(good);
  // Stores the low byte first, as the header does. Negative values come out in two's complement:
  // -5 becomes FB FF.
  const auto set16 = [](Bytes& bytes, std::size_t at, int value) {
    bytes[at] = value & 0xFF;
    bytes[at + 1] = (value >> 8) & 0xFF;
  };
  struct Damage {
    const char* what;
    std::size_t at;
    int value;
  };
  // cup is string number 10 and each offset takes two bytes, hence 2 * 10; the value written, the
  // table's own length, is the first offset outside it. The extended header is five 16-bit values,
  // with the flag count first and the size of its string table last, at + 8.
  const Damage damages[] = {
      {"another magic number", 0, 0433},
      {"a negative names size", 2, -5},
      {"a string table longer than the file", 10, 0x7FFF},
      {"cup pointing past the string table", layout.stringOffsets + 2 * 10,
       int(layout.tableEnd - layout.table)},
      {"a negative extended flag count", layout.extended, -1},
      {"an extended table longer than the file", layout.extended + 8, 0x7FFF},
  };
  for (const Damage& damage : damages) {
    SCOPED_TRACE(damage.what);
    // Each case damages a fresh copy, so a refusal comes from that one value.
    Bytes bytes = good;
    set16(bytes, damage.at, damage.value);
    EXPECT_FALSE(ParseTerminfo(bytes).has_value());
  }
  // The last extended name loses its terminating NUL and runs off the end of the file.
  Bytes unterminated = good;
  unterminated.back() = 'x';
  EXPECT_FALSE(ParseTerminfo(unterminated).has_value());
}

// Random bytes are no entry; random damage to a real entry is read or refused, never read past
// the end (the sanitizer build checks every access).
TEST_F(CompiledEntry, SurvivesRandomBytesAndRandomDamage) {
  const Bytes good = Compile("probe", ExtendedSource);
  // The fixed seed gives the same sequence on each run, so a failing round can be repeated.
  std::mt19937 random(20261224);
  for (int round = 0; round < 2000; ++round) {
    Bytes noise(random() % 700);
    for (std::uint8_t& byte : noise) byte = random() & 0xFF;
    // Noise that happens to start with a real magic number might be a readable entry, so nothing
    // can be asserted about it. The continue also leaves out the damage half of that round.
    if (noise.size() >= 2 && (Magic(noise) == LegacyMagic || Magic(noise) == ExtendedNumberMagic))
      continue;
    EXPECT_FALSE(ParseTerminfo(noise).has_value());

    Bytes damaged = good;
    for (int hits = 1 + random() % 4; hits > 0; --hits)
      damaged[random() % damaged.size()] = random();
    const auto entry = ParseTerminfo(damaged);
    // The damage may hit an unimportant byte or write back the old value, so neither outcome is
    // wrong. What must hold for an entry that was read is that the CSI form is claimed only
    // together with a cup.
    if (entry) {
      EXPECT_TRUE(!entry->cupIsCsiForm || entry->cup);
    }
  }
}

// ---- Finding the entry file ----

struct DirectoriesCase {
  const char* what;
  // Three optional values, filled by position in the cases: a directory searched as it stands, a
  // home directory that gets /.terminfo appended, and a colon-separated list of directories.
  TerminfoPlaces places;
  std::vector<std::string> expected;
};

TEST(TerminfoDirectories, FollowTheSearchOrder) {
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  const auto then = [&system](std::vector<std::string> first) {
    first.insert(first.end(), system.begin(), system.end());
    return first;
  };
  // An empty value counts as not set. A repeated directory keeps its first place: in the last case
  // /lib/terminfo comes first, so the system directories at the end add only the other two.
  const DirectoriesCase cases[] = {
      {"nothing set", {}, system},
      {"all set", {"/t", "/home/u", "/a:/b"}, then({"/t", "/home/u/.terminfo", "/a", "/b"})},
      {"HOME ending in a slash",
       {std::nullopt, "/home/u/", std::nullopt},
       then({"/home/u/.terminfo"})},
      {"empty values", {"", "", ""}, system},
      {"an empty element stands for the system directories, in its place",
       {std::nullopt, std::nullopt, "/a::/b"},
       {"/a", "/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo", "/b"}},
      {"a leading empty element",
       {std::nullopt, std::nullopt, ":/a"},
       [&system] {
         // The empty element before the colon puts the system directories ahead of /a, and they
         // are not added a second time at the end.
         std::vector<std::string> directories = system;
         directories.push_back("/a");
         return directories;
       }()},
      {"repeats searched once",
       {"/lib/terminfo", std::nullopt, "/a:/a:/lib/terminfo"},
       {"/lib/terminfo", "/a", "/etc/terminfo", "/usr/share/terminfo"}},
  };
  for (const DirectoriesCase& test : cases) {
    SCOPED_TRACE(test.what);
    EXPECT_EQ(host::TerminfoDirectories(test.places), test.expected);
  }
}

TEST(TerminfoCandidates, TryTheLetterThenTheHexDirectory) {
  // The hex directory is the code of the name's first character: x is 78 and E is 45. Both layouts
  // of one directory come before the next directory.
  const std::vector<std::string> expected = {"/t/x/xterm", "/t/78/xterm", "/etc/terminfo/x/xterm",
                                             "/etc/terminfo/78/xterm"};
  const auto candidates = host::TerminfoCandidates("xterm", {"/t", std::nullopt, std::nullopt});
  // Fatal, because the next line takes the first four candidates and would run past the end of a
  // shorter list.
  ASSERT_GE(candidates.size(), expected.size());
  EXPECT_EQ(std::vector(candidates.begin(), candidates.begin() + 4), expected);
  EXPECT_EQ(host::TerminfoCandidates("Eterm", {"/t", {}, {}})[1], "/t/45/Eterm");
}

// With no places set a good name would still get candidates in the system directories, so an empty
// list here can only come from refusing the name.
TEST(TerminfoCandidates, RefuseNamesThatWouldLeaveTheDirectory) {
  for (const char* name : {"", ".", "..", "../../etc/passwd", "x/../../y", "/etc/passwd"}) {
    SCOPED_TRACE(name);
    EXPECT_TRUE(host::TerminfoCandidates(name, {}).empty());
  }
}

class TerminfoLookup : public CompiledEntry {
 protected:
  // Compiles a one-capability entry of `name` into directory `where` of the scratch directory,
  // under the given layout directory ("x" or "78").
  void Install(const std::string& where, const std::string& layoutDirectory,
               const std::string& name, const std::string& capability) {
    Compile(name, name + "|test entry,\n\t" + capability + ",\n");
    std::filesystem::create_directories(Path(where + "/" + layoutDirectory));
    // tic chooses its own directory, so the file is moved to the layout under test; the hex layout
    // is made this way.
    std::filesystem::rename(Path("db/") + name[0] + "/" + name,
                            Path(where + "/" + layoutDirectory + "/" + name));
    std::filesystem::remove_all(Path("db"));
  }
};

TEST_F(TerminfoLookup, FindsBothLayoutsInOrder) {
  // xprobe lies in both directories with different colour counts, so the number tells which file
  // was read. The one in first has only the hex layout and still wins over the letter layout in
  // second: the order of directories outranks that of layouts.
  Install("first", "78", "xprobe", "colors#16");
  Install("second", "x", "xprobe", "colors#88");
  Install("second", "y", "yprobe", "colors#256");
  const TerminfoPlaces places{Path("first"), std::nullopt, Path("second")};
  EXPECT_EQ(LoadTerminfo("xprobe", places)->colors, 16);
  EXPECT_EQ(LoadTerminfo("yprobe", places)->colors, 256);
  EXPECT_EQ(LoadTerminfo("xprobe", {Path("second"), std::nullopt, std::nullopt})->colors, 88);
  EXPECT_EQ(LoadTerminfo("xprobe", {std::nullopt, root_, Path("second")})->colors, 88)
      << "~/.terminfo is searched";
  EXPECT_FALSE(LoadTerminfo("zprobe", places).has_value());
}

TEST_F(TerminfoLookup, PassesOverFilesThatAreNoEntry) {
  Install("good", "x", "xprobe", "colors#88");
  std::filesystem::create_directories(Path("bad/x"));
  Put("bad/x/xprobe", "not an entry");
  EXPECT_EQ(LoadTerminfo("xprobe", {Path("bad"), std::nullopt, Path("good")})->colors, 88);

  // A FIFO must not block the search, a directory is not a file, and a file beyond the size
  // limit is refused whole.
  std::filesystem::create_directories(Path("odd/x"));
  ASSERT_EQ(mkfifo(Path("odd/x/xprobe").c_str(), 0600), 0);
  // With the FIFO at the letter path and this directory at the hex path, neither candidate under
  // odd is usable and the search has to reach good.
  std::filesystem::create_directories(Path("odd/78/xprobe"));
  EXPECT_EQ(LoadTerminfo("xprobe", {Path("odd"), std::nullopt, Path("good")})->colors, 88);

  Install("big", "x", "xprobe", "colors#16");
  // Fills the installed file up to `size` with zero bytes after the entry. The temporary stream
  // closes at the end of its statement, so the bytes are in the file before the lookup reads it.
  const auto padTo = [this](std::size_t size) {
    Bytes bytes = ReadBytes(Path("big/x/xprobe"));
    bytes.resize(size);
    std::ofstream(Path("big/x/xprobe"), std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  };
  const TerminfoPlaces places{Path("big"), std::nullopt, Path("good")};
  // The limit itself is still allowed: at exactly MaxTerminfoBytes the padded entry is read and
  // gives 16. One byte more and it is passed over, so the 88 comes from good.
  padTo(host::MaxTerminfoBytes);
  EXPECT_EQ(LoadTerminfo("xprobe", places)->colors, 16);
  padTo(host::MaxTerminfoBytes + 1);
  EXPECT_EQ(LoadTerminfo("xprobe", places)->colors, 88);
}

}  // namespace
