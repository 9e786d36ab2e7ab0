// Windows icons: a directory of 16-byte entries whose images follow each other directly after
// it; the last image's end is the file's end.
#include "platform/binary.h"
#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

// Accepts an icon only when its directory describes images packed without gaps, then derives the
// length from the last entry alone. The measurement relies on that earlier chain check, since it
// does not look at the other entries again.
constexpr size_t kHeaderBytes = 6;
constexpr size_t kEntryBytes = 16;

int DetectIcon(CarveContext& /*context*/, Bytes sector) {
    if (sector.size() < 16 || !HasBytes(sector, 0, "\x00\x00\x01\x00"sv))
        return kUnknownType;
    const size_t count = LoadLe16(sector, 4);
    if (count == 0 || sector.size() < kHeaderBytes + kEntryBytes * count)
        return kUnknownType;
    uint64_t expectedOffset = kHeaderBytes + kEntryBytes * count;
    for (size_t i = 0; i < count; ++i) {
        const size_t entry = kHeaderBytes + kEntryBytes * i;
        if (sector[entry + 3] != 0 || LoadLe32(sector, entry + 12) != expectedOffset)
            return kUnknownType;
        expectedOffset += LoadLe32(sector, entry + 8);
    }
    return 46;
}

}  // namespace

uint64_t MeasureIconDirectory(CarveContext& context, Bytes sector) {
    const size_t count = LoadLe16(sector, 4);
    if (count == 0)
        return context.SectorBytes();
    const Bytes head = FileHead(context, sector, kHeaderBytes + kEntryBytes * count);
    if (head.empty())
        return context.SectorBytes();
    const size_t last = kHeaderBytes + kEntryBytes * (count - 1);
    return uint64_t{LoadLe32(head, last + 12)} + LoadLe32(head, last + 8);
}

const Detector kIcon{DetectIcon, "\x00"sv};

}  // namespace torvane::formats
