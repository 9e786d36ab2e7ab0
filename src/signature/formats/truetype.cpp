// TrueType fonts: the offset table and its table records (big-endian); the file ends where
// the farthest table ends.
#include <algorithm>

#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr auto kVersion = "\x00\x01\x00\x00"sv;
constexpr size_t kRecordsOffset = 12;
constexpr size_t kRecordBytes = 16;

int DetectTrueType(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16 || !HasBytes(sector, 0, kVersion))
        return kUnknownType;
    const size_t tables = LoadBe16(sector, 4);
    if (tables == 0 || LoadLe16(sector, 6) == 0 || LoadLe16(sector, 8) == 0 ||
        LoadLe16(sector, 10) == 0 || sector.size() < 16 + kRecordBytes * tables) {
        return kUnknownType;
    }
    return HasBytes(sector, kRecordsOffset + kRecordBytes * tables, kVersion) ? 45 : kUnknownType;
}

}  // namespace

uint64_t MeasureTrueTypeTables(CarveContext& context, Bytes sector) {
    const size_t tables = LoadBe16(sector, 4);
    const Bytes head = FileHead(context, sector, kRecordsOffset + kRecordBytes * tables);
    if (head.empty())
        return context.SectorBytes();
    uint64_t end = 0;
    for (size_t i = 0; i < tables; ++i) {
        const size_t record = kRecordsOffset + kRecordBytes * i;
        end = std::max(end, uint64_t{LoadBe32(head, record + 8)} + LoadBe32(head, record + 12));
    }
    return end;
}

// The sv suffix keeps the zero byte; a plain literal would give an empty string, which means any
// first byte.
const Detector kTrueType{DetectTrueType, "\x00"sv};

}  // namespace torvane::formats
