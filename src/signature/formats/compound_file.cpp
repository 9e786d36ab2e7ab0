// Compound files (OLE2 structured storage): Word, Excel and PowerPoint documents and other
// compound files, and the 4-byte prefix that also stands for Flash source files (fla).
//
// The classification looks at the sector after the header for a Word or Excel stream placed
// first, then at the first directory sector: the root entry's class identifier, then the names
// of the entries. The length comes from the allocation table: its sector count, and the free
// entries at the end of its last sector.
#include <algorithm>
#include <array>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kPrefix = "\xD0\xCF\x11\xE0"sv;
constexpr auto kSignature = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1"sv;

constexpr int kWord = 0;
constexpr int kOtherCompound = 2;
constexpr int kExcel = 3;
constexpr int kPowerPoint = 5;
constexpr int kFla = 44;

// Class identifiers of the root entry, in their on-disk byte order.
constexpr auto kWordClass = "\x06\x09\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv;
constexpr auto kExcelClass = "\x20\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv;
constexpr auto kExcel5Class = "\x10\x08\x02\x00\x00\x00\x00\x00\xC0\x00\x00\x00\x00\x00\x00\x46"sv;
constexpr auto kPowerPointClass =
    "\x10\x8D\x81\x64\x9B\x4F\xCF\x11\x86\xEA\x00\xAA\x00\xB9\x29\xE8"sv;

constexpr size_t kDirectoryEntryBytes = 128;
constexpr size_t kClassOffset = 80;

constexpr uint32_t kHeaderDifatEntries = 109;
constexpr uint32_t kDifatEntriesPerSector = 127;
constexpr uint32_t kEntriesPerTableSector = 128;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFirstSpecialSector = 0xFFFFFFFC;
constexpr uint64_t kSizeLimit = 0x7FFFFFF;

// The prefix answers unknown for a full signature while carving identifies a file, so that
// such files are named and measured by the document rows that follow. Boundary tests and
// content checks keep the plain prefix test.
int DetectPrefix(CarveContext& context, Bytes sector) {
    if (sector.size() < 16 || !HasBytes(sector, 0, kPrefix))
        return kUnknownType;
    if (context.pass == DetectionPass::kIdentify && HasBytes(sector, 0, kSignature)) {
        return kUnknownType;
    }
    return kFla;
}

// True when the UTF-16LE name at the start of `entry` begins with `prefix` (ASCII, any case).
bool EntryNameStartsWith(Bytes entry, std::string_view prefix) {
    for (size_t i = 0; i < prefix.size(); ++i) {
        const uint16_t unit = LoadLe16(entry, 2 * i);
        const auto wanted = static_cast<uint8_t>(prefix[i]);
        const auto fold = [](uint16_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
        if (2 * i + 2 > entry.size() || fold(unit) != fold(wanted))
            return false;
    }
    return true;
}

int ClassifyByDirectory(Bytes directory) {
    if (HasBytes(directory, kClassOffset, kWordClass))
        return kWord;
    if (HasBytes(directory, kClassOffset, kExcelClass) ||
        HasBytes(directory, kClassOffset, kExcel5Class)) {
        return kExcel;
    }
    if (HasBytes(directory, kClassOffset, kPowerPointClass))
        return kPowerPoint;
    for (size_t at = 0; at + kDirectoryEntryBytes <= directory.size(); at += kDirectoryEntryBytes) {
        const Bytes entry = directory.subspan(at, kDirectoryEntryBytes);
        if (EntryNameStartsWith(entry, "WordDocument"))
            return kWord;
        if (EntryNameStartsWith(entry, "Workbook"))
            return kExcel;
        if (EntryNameStartsWith(entry, "PowerPoint Document"))
            return kPowerPoint;
    }
    return kOtherCompound;
}

int DetectCompoundFile(CarveContext& context, Bytes sector) {
    if (sector.size() < 8 || !HasBytes(sector, 0, kSignature))
        return kUnknownType;
    return ClassifyCompoundFile(context, sector);
}

// The scan fallback: a Word document's piece table and its "Microsoft Office Word" text near
// the end of the file.
class WordTextSearch final : public EndMarkerSearch {
  public:
    explicit WordTextSearch(uint64_t sectorSize) : sectorSize_(sectorSize) {}

    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        static constexpr auto kTableMarker = "\x01\x00\xFE\xFF\x03\x0A"sv;
        static constexpr auto kNameMarker = "Microsoft Office Word \xCE\xC4\xB5\xB5"sv;
        if (FindBytes(data, kTableMarker) == kNotFound)
            return std::nullopt;
        const size_t at = FindBytes(data, kNameMarker);
        if (at == kNotFound)
            return std::nullopt;
        const uint64_t end = fileOffset + at + kNameMarker.size();
        return (end + sectorSize_ - 1) / sectorSize_ * sectorSize_;
    }

  private:
    uint64_t sectorSize_;
};

// Reads sector `number` of the compound file (counted after its header sector).
bool ReadFileSector(CarveContext& context, uint32_t number, std::span<uint8_t> buffer) {
    if (context.startLba > UINT64_MAX - 1 - number)
        return false;
    return context.Read(context.startLba + 1 + number, 1, buffer);
}

// The sector number of the last allocation-table sector, from the header's DIFAT array or the
// DIFAT chain; false when it cannot be found.
bool LastTableSector(CarveContext& context, Bytes header, uint32_t tableSectors,
                     uint32_t difatSectors, uint32_t* last) {
    if (difatSectors == 0) {
        const size_t offset = 76 + 4 * size_t{tableSectors - 1};
        if (tableSectors > kHeaderDifatEntries || !Fits(header, offset, 4))
            return false;
        *last = LoadLe32(header, offset);
        return true;
    }
    const std::span<uint8_t> sector = context.Scratch().first(context.SectorBytes());
    uint32_t difat = LoadLe32(header, 68);
    for (uint32_t i = 1; i <= difatSectors; ++i) {
        if (difat >= kFirstSpecialSector || !ReadFileSector(context, difat, sector))
            return false;
        if (i == difatSectors) {
            const uint32_t remainder =
                (tableSectors - kHeaderDifatEntries) % kDifatEntriesPerSector;
            const size_t entry = remainder == 0 ? kDifatEntriesPerSector - 1 : remainder - 1;
            if (!Fits(sector, 4 * entry, 4))
                return false;
            *last = LoadLe32(sector, 4 * entry);
            return true;
        }
        difat = LoadLe32(sector, 4 * kDifatEntriesPerSector);
    }
    return false;
}

}  // namespace

int ClassifyCompoundFile(CarveContext& context, Bytes header) {
    const size_t sectorSize = static_cast<size_t>(context.SectorBytes());
    const std::span<uint8_t> buffer = context.DetectorBuffer(sectorSize);
    const uint64_t lba = context.currentLba;
    if (lba == UINT64_MAX || !context.Read(lba + 1, 1, buffer))
        return kOtherCompound;
    if (HasBytes(buffer, 0, "\xEC\xA5"sv))
        return kWord;
    if (HasBytes(buffer, 0, "\x09\x08\x10\x00\x00\x06"sv))
        return kExcel;
    const uint32_t directory = LoadLe32(header, 48);
    if (lba > UINT64_MAX - 1 - directory || !context.Read(lba + 1 + directory, 1, buffer))
        return kOtherCompound;
    return ClassifyByDirectory(buffer);
}

uint64_t CompoundFileAllocationSize(CarveContext& context, Bytes header) {
    const uint16_t shift = LoadLe16(header, 30);
    if (shift != 9 && shift != 12)
        return 0;
    const uint32_t tableSectors = LoadLe32(header, 44);
    const uint32_t miniTableSectors = LoadLe32(header, 64);
    const uint32_t difatSectors = LoadLe32(header, 72);
    const uint32_t limit = (0xFFFFFFFAU >> (shift - 2)) + 1;
    const uint32_t idsPerSector = (1U << (shift - 2)) - 1;
    if (tableSectors == 0 || tableSectors > limit || miniTableSectors > limit ||
        difatSectors > limit / idsPerSector + 1 ||
        (difatSectors > 0 && tableSectors < kHeaderDifatEntries)) {
        return 0;
    }
    uint32_t last = 0;
    if (!LastTableSector(context, header, tableSectors, difatSectors, &last))
        return 0;

    const std::span<uint8_t> table = context.Scratch().first(context.SectorBytes());
    // An unreadable last table sector leaves the size unknown: the scan decides instead.
    if (last >= kFirstSpecialSector || !ReadFileSector(context, last, table))
        return 0;
    uint64_t freeEntries = 0;
    for (uint32_t entry = kEntriesPerTableSector; entry > 0; --entry) {
        if (!Fits(table, 4 * size_t{entry - 1}, 4) ||
            LoadLe32(table, 4 * size_t{entry - 1}) != kFreeSector) {
            break;
        }
        ++freeEntries;
    }
    const uint64_t usedSectors = uint64_t{tableSectors} * kEntriesPerTableSector + 1 - freeEntries;
    const uint64_t sectorSize = context.SectorBytes();
    return usedSectors > kSizeLimit / sectorSize ? kSizeLimit
                                                 : std::min(usedSectors * sectorSize, kSizeLimit);
}

uint64_t MeasureCompoundFile(CarveContext& context, Bytes sector) {
    if (const uint64_t size = CompoundFileAllocationSize(context, sector); size != 0)
        return size;
    WordTextSearch search(context.SectorBytes());
    return ScanLength(context, sector, {.cap = 128 * kMiB - 1, .search = &search});
}

const Detector kCompoundFilePrefix{DetectPrefix, "\xD0"};
const Detector kCompoundFile{DetectCompoundFile, "\xD0", true};

}  // namespace torvane::formats
