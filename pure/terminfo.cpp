#include "pure/terminfo.h"

#include <algorithm>

namespace host {
namespace {

using Bytes = std::span<const std::uint8_t>;

constexpr int LegacyMagic = 0432;
constexpr int ExtendedNumberMagic = 01036;

// Positions in the boolean, number and string sections (the order of term.h).
constexpr std::size_t XenlFlag = 4;
constexpr std::size_t BceFlag = 28;
constexpr std::size_t ColorsNumber = 13;
constexpr std::size_t CsrString = 3;
constexpr std::size_t EdString = 7;
constexpr std::size_t HpaString = 8;
constexpr std::size_t CupString = 10;
constexpr std::size_t CivisString = 13;
constexpr std::size_t Dch1String = 21;
constexpr std::size_t Dl1String = 22;
constexpr std::size_t BlinkString = 26;
constexpr std::size_t BoldString = 27;
constexpr std::size_t SmcupString = 28;
constexpr std::size_t RevString = 34;
constexpr std::size_t SmulString = 36;
constexpr std::size_t EchString = 37;
constexpr std::size_t RmcupString = 40;
constexpr std::size_t Ich1String = 52;
constexpr std::size_t Il1String = 53;
constexpr std::size_t DchString = 105;
constexpr std::size_t DlString = 106;
constexpr std::size_t IchString = 108;
constexpr std::size_t IndnString = 109;
constexpr std::size_t IlString = 110;
constexpr std::size_t RinString = 113;
constexpr std::size_t VpaString = 127;
constexpr std::size_t IndString = 129;
constexpr std::size_t RiString = 130;
constexpr std::size_t SmamString = 151;
constexpr std::size_t RmamString = 152;

constexpr std::string_view CsiCursorPosition = "\x1b[%i%p1%d;%p2%dH";

// Reads little-endian integers from an entry, never past its end. Positions are from the start
// of the file, as the format's alignment rule counts them.
class EntryReader {
 public:
  explicit EntryReader(Bytes bytes) : bytes_(bytes) {}

  bool AtEnd() const { return position_ == bytes_.size(); }

  std::optional<Bytes> Take(std::size_t count) {
    if (count > bytes_.size() - position_) return std::nullopt;
    Bytes taken = bytes_.subspan(position_, count);
    position_ += count;
    return taken;
  }

  // The format pads with one byte so that the next section starts on an even position.
  bool AlignToEven() { return position_ % 2 == 0 || Take(1).has_value(); }

  // A count or size from a header: a 16-bit value that may not be negative.
  std::optional<std::size_t> Count() {
    std::optional<Bytes> two = Take(2);
    if (!two) return std::nullopt;
    const int value = Signed16(*two, 0);
    if (value < 0) return std::nullopt;
    return static_cast<std::size_t>(value);
  }

  static int Signed16(Bytes bytes, std::size_t at) {
    return static_cast<std::int16_t>(bytes[at] | bytes[at + 1] << 8);
  }
  static std::int32_t Signed32(Bytes bytes, std::size_t at) {
    const std::uint32_t value = bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 |
                                static_cast<std::uint32_t>(bytes[at + 3]) << 24;
    return static_cast<std::int32_t>(value);
  }

 private:
  Bytes bytes_;
  std::size_t position_ = 0;
};

// One block of capabilities: its flags, numbers (2 or 4 bytes each), string offsets and the
// string table the offsets point into.
struct CapabilityBlock {
  Bytes flags;
  Bytes numbers;
  std::size_t numberBytes = 2;
  Bytes offsets;
  Bytes table;

  bool Flag(std::size_t index) const { return index < flags.size() && flags[index] == 1; }

  // The number at `index`; -1 when absent or cancelled (any negative value).
  int Number(std::size_t index) const {
    if (index >= numbers.size() / numberBytes) return -1;
    const std::int32_t value = numberBytes == 2
                                   ? EntryReader::Signed16(numbers, index * numberBytes)
                                   : EntryReader::Signed32(numbers, index * numberBytes);
    return value < 0 ? -1 : static_cast<int>(value);
  }

  // The raw offset at `index`; negative when the string is absent or cancelled.
  int Offset(std::size_t index) const {
    return index < offsets.size() / 2 ? EntryReader::Signed16(offsets, index * 2) : -1;
  }
};

// The NUL-terminated string at `offset` of `table`, or nullopt when it does not end in the table.
std::optional<std::string_view> TableString(Bytes table, std::size_t offset) {
  if (offset >= table.size()) return std::nullopt;
  const auto* start = reinterpret_cast<const char*>(table.data()) + offset;
  const std::size_t room = table.size() - offset;
  const std::size_t length = std::string_view(start, room).find('\0');
  if (length == std::string_view::npos) return std::nullopt;
  return std::string_view(start, length);
}

// True when every present string offset of `block` names a string that ends inside its table,
// so that the lookups below cannot fail.
bool OffsetsValid(const CapabilityBlock& block) {
  for (std::size_t i = 0; i < block.offsets.size() / 2; ++i) {
    const int offset = block.Offset(i);
    if (offset >= 0 && !TableString(block.table, static_cast<std::size_t>(offset))) return false;
  }
  return true;
}

std::optional<std::string_view> BlockString(const CapabilityBlock& block, std::size_t index) {
  const int offset = block.Offset(index);
  if (offset < 0) return std::nullopt;
  return TableString(block.table, static_cast<std::size_t>(offset));
}

struct SectionSizes {
  std::size_t flags = 0;
  std::size_t numbers = 0;
  std::size_t strings = 0;
};

// Reads the flags, the numbers and the string offsets that follow a header.
std::optional<CapabilityBlock> ReadBlock(EntryReader& reader, const SectionSizes& sizes,
                                         std::size_t numberBytes, std::size_t offsetCount) {
  CapabilityBlock block;
  block.numberBytes = numberBytes;
  std::optional<Bytes> flags = reader.Take(sizes.flags);
  if (!flags || !reader.AlignToEven()) return std::nullopt;
  std::optional<Bytes> numbers = reader.Take(sizes.numbers * numberBytes);
  std::optional<Bytes> offsets = numbers ? reader.Take(offsetCount * 2) : std::nullopt;
  if (!offsets) return std::nullopt;
  block.flags = *flags;
  block.numbers = *numbers;
  block.offsets = *offsets;
  return block;
}

// Past the extended block's string values come the names of its flags, numbers and strings, in
// that order; each name offset counts from the end of the last value.
std::size_t NamesStart(const CapabilityBlock& block, std::size_t valueCount) {
  std::size_t start = 0;
  for (std::size_t i = 0; i < valueCount; ++i) {
    std::optional<std::string_view> value = BlockString(block, i);
    if (value) {
      const auto* base = reinterpret_cast<const char*>(block.table.data());
      start = std::max<std::size_t>(start, value->data() - base + value->size() + 1);
    }
  }
  return start;
}

// Records the extended capabilities this layer knows, RGB and Tc. RGB may be a flag, a number
// (bits per colour) or a string (bits of red/green/blue); any of them means direct colour.
void ApplyExtendedName(std::string_view name, bool present, TerminfoEntry& entry) {
  if (name == "RGB") entry.rgb = entry.rgb || present;
  if (name == "Tc") entry.tc = entry.tc || present;
}

// The extended-names section: its capabilities (string offsets to the values only) and, apart,
// the offsets of their names into the part of the table after the values.
struct ExtendedSection {
  SectionSizes sizes;
  CapabilityBlock values;
  CapabilityBlock names;

  bool Present(std::size_t nameIndex) const {
    if (nameIndex < sizes.flags) return values.Flag(nameIndex);
    nameIndex -= sizes.flags;
    if (nameIndex < sizes.numbers) return values.Number(nameIndex) >= 0;
    return BlockString(values, nameIndex - sizes.numbers).has_value();
  }
};

// Reads the section's header, flags, numbers, offsets and table; nullopt when it is cut or
// points outside itself.
std::optional<ExtendedSection> ReadExtendedSection(EntryReader& reader, std::size_t numberBytes) {
  std::optional<std::size_t> flags = reader.Count(), numbers = reader.Count(),
                             strings = reader.Count(), items = reader.Count(),
                             tableBytes = reader.Count();
  if (!flags || !numbers || !strings || !items || !tableBytes) return std::nullopt;
  ExtendedSection section;
  section.sizes = {*flags, *numbers, *strings};
  const std::size_t nameCount = *flags + *numbers + *strings;
  std::optional<CapabilityBlock> block =
      ReadBlock(reader, section.sizes, numberBytes, *strings + nameCount);
  std::optional<Bytes> table = block ? reader.Take(*tableBytes) : std::nullopt;
  if (!table) return std::nullopt;
  section.values = *block;
  section.values.offsets = block->offsets.first(*strings * 2);
  section.values.table = *table;
  if (!OffsetsValid(section.values)) return std::nullopt;
  section.names.offsets = block->offsets.subspan(*strings * 2);
  section.names.table = table->subspan(NamesStart(section.values, *strings));
  if (!OffsetsValid(section.names)) return std::nullopt;
  return section;
}

// Applies the extended capabilities this layer knows to `entry`; false when the section is bad.
bool ReadExtended(EntryReader& reader, std::size_t numberBytes, TerminfoEntry& entry) {
  std::optional<ExtendedSection> section = ReadExtendedSection(reader, numberBytes);
  if (!section) return false;
  const std::size_t nameCount = section->names.offsets.size() / 2;
  for (std::size_t i = 0; i < nameCount; ++i) {
    // A name is never absent: a negative offset is a broken section.
    std::optional<std::string_view> name = BlockString(section->names, i);
    if (!name) return false;
    ApplyExtendedName(*name, section->Present(i), entry);
  }
  return true;
}

// Padding ("$<5>", "$<2*/>") is a delay for slow terminals, not part of the sequence.
bool IsPadding(std::string_view text) {
  return !text.empty() && text.find_first_not_of("0123456789.*/") == std::string_view::npos;
}

std::string WithoutPadding(std::string_view capability) {
  std::string bare;
  std::size_t i = 0;
  while (i < capability.size()) {
    if (capability.substr(i, 2) == "$<") {
      const std::size_t close = capability.find('>', i + 2);
      if (close != std::string_view::npos && IsPadding(capability.substr(i + 2, close - i - 2))) {
        i = close + 1;
        continue;
      }
    }
    bare += capability[i++];
  }
  return bare;
}

TerminfoEntry EntryFromBlock(const CapabilityBlock& block) {
  TerminfoEntry entry;
  entry.colors = block.Number(ColorsNumber);
  entry.xenl = block.Flag(XenlFlag);
  entry.bce = block.Flag(BceFlag);
  const auto has = [&block](std::size_t index) { return BlockString(block, index).has_value(); };
  entry.smcup = has(SmcupString);
  entry.rmcup = has(RmcupString);
  entry.smam = has(SmamString);
  entry.rmam = has(RmamString);
  entry.civis = has(CivisString);
  entry.blink = has(BlinkString);
  entry.bold = has(BoldString);
  entry.rev = has(RevString);
  entry.smul = has(SmulString);
  entry.ech = has(EchString);
  entry.hpa = has(HpaString);
  entry.vpa = has(VpaString);
  entry.csr = has(CsrString);
  entry.ind = has(IndString);
  entry.ri = has(RiString);
  entry.indn = has(IndnString);
  entry.rin = has(RinString);
  entry.il1 = has(Il1String);
  entry.dl1 = has(Dl1String);
  entry.il = has(IlString);
  entry.dl = has(DlString);
  entry.ed = has(EdString);
  entry.ich1 = has(Ich1String);
  entry.dch1 = has(Dch1String);
  entry.ich = has(IchString);
  entry.dch = has(DchString);
  std::optional<std::string_view> cup = BlockString(block, CupString);
  entry.cup = cup.has_value();
  entry.cupIsCsiForm = cup && WithoutPadding(*cup) == CsiCursorPosition;
  return entry;
}

}  // namespace

std::optional<TerminfoEntry> ParseTerminfo(Bytes bytes) {
  EntryReader reader(bytes);
  std::optional<Bytes> magicBytes = reader.Take(2);
  if (!magicBytes) return std::nullopt;
  const int magic = EntryReader::Signed16(*magicBytes, 0);
  if (magic != LegacyMagic && magic != ExtendedNumberMagic) return std::nullopt;
  const std::size_t numberBytes = magic == ExtendedNumberMagic ? 4 : 2;

  std::optional<std::size_t> namesBytes = reader.Count(), flags = reader.Count(),
                             numbers = reader.Count(), strings = reader.Count(),
                             tableBytes = reader.Count();
  if (!namesBytes || !flags || !numbers || !strings || !tableBytes) return std::nullopt;
  if (!reader.Take(*namesBytes)) return std::nullopt;
  std::optional<CapabilityBlock> block =
      ReadBlock(reader, {*flags, *numbers, *strings}, numberBytes, *strings);
  std::optional<Bytes> table = block ? reader.Take(*tableBytes) : std::nullopt;
  if (!table) return std::nullopt;
  block->table = *table;
  if (!OffsetsValid(*block)) return std::nullopt;

  TerminfoEntry entry = EntryFromBlock(*block);
  if (reader.AtEnd()) return entry;
  if (!reader.AlignToEven()) return std::nullopt;
  if (reader.AtEnd()) return entry;
  if (!ReadExtended(reader, numberBytes, entry)) return std::nullopt;
  return entry;
}

// ---- Finding the entry file ----

namespace {

constexpr std::string_view SystemDirectories[] = {"/etc/terminfo", "/lib/terminfo",
                                                  "/usr/share/terminfo"};

void AddDirectory(std::vector<std::string>& directories, std::string_view directory) {
  if (directory.empty()) return;
  if (std::find(directories.begin(), directories.end(), directory) != directories.end()) return;
  directories.emplace_back(directory);
}

void AddSystemDirectories(std::vector<std::string>& directories) {
  for (std::string_view directory : SystemDirectories) AddDirectory(directories, directory);
}

void AddDirectoryList(std::vector<std::string>& directories, std::string_view list) {
  std::size_t start = 0;
  while (true) {
    const std::size_t end = list.find(':', start);
    std::string_view element = list.substr(start, end - start);
    if (element.empty()) {
      AddSystemDirectories(directories);
    } else {
      AddDirectory(directories, element);
    }
    if (end == std::string_view::npos) return;
    start = end + 1;
  }
}

std::string Joined(std::string_view directory, std::string_view name) {
  std::string path(directory);
  if (path.back() != '/') path += '/';
  path += name;
  return path;
}

std::string HexDigits(unsigned char ch) {
  constexpr char Digits[] = "0123456789abcdef";
  return {Digits[ch >> 4], Digits[ch & 0x0F]};
}

bool UsableName(std::string_view term) {
  return !term.empty() && term != "." && term != ".." && term.find('/') == std::string_view::npos;
}

}  // namespace

std::vector<std::string> TerminfoDirectories(const TerminfoPlaces& places) {
  std::vector<std::string> directories;
  if (places.terminfo) AddDirectory(directories, *places.terminfo);
  if (places.home && !places.home->empty())
    AddDirectory(directories, Joined(*places.home, ".terminfo"));
  if (places.terminfoDirs) AddDirectoryList(directories, *places.terminfoDirs);
  AddSystemDirectories(directories);
  return directories;
}

std::vector<std::string> TerminfoCandidates(std::string_view term, const TerminfoPlaces& places) {
  std::vector<std::string> candidates;
  if (!UsableName(term)) return candidates;
  const auto first = static_cast<unsigned char>(term.front());
  for (const std::string& directory : TerminfoDirectories(places)) {
    candidates.push_back(Joined(Joined(directory, std::string(1, term.front())), term));
    candidates.push_back(Joined(Joined(directory, HexDigits(first)), term));
  }
  return candidates;
}

}  // namespace host
