// MPEG transport streams (188-byte packets starting 47) and AVCHD streams (192-byte packets).
//
// A stream is recognised only at its start: with TS mode on, a sector whose previous sector
// ends on the packet grid, or that lies inside a stream measured before, continues a stream.
#include <algorithm>

#include "signature/byte_match.h"
#include "signature/carve_context.h"
#include "signature/formats/formats.h"
#include "signature/scan_loop.h"
#include "signature/signature.h"

namespace torvane::formats {

using namespace std::string_view_literals;

namespace {

constexpr size_t kPacket = 188;
constexpr uint8_t kSync = 0x47;
constexpr size_t kLookAheadBytes = 4096;
constexpr size_t kLookAheadPackets = 22;

bool EveryPacketSynced(Bytes data, size_t packets) {
    for (size_t k = 0; k < packets; ++k) {
        if (k * kPacket >= data.size() || data[k * kPacket] != kSync)
            return false;
    }
    return true;
}

// True when the sector before `lba` has a sync byte where a packet grid running into this
// sector would put one, or cannot be read (like the look-ahead, a failed read refuses the
// stream). Sector 0 has no sector before it.
bool ContinuesEarlierStream(CarveContext& context, uint64_t lba) {
    if (lba == 0)
        return false;
    const size_t sectorSize = static_cast<size_t>(context.SectorBytes());
    const std::span<uint8_t> previous = context.DetectorBuffer(sectorSize);
    if (!context.Read(lba - 1, 1, previous))
        return true;
    for (size_t j = 1; j <= sectorSize / kPacket; ++j) {
        if (previous[sectorSize - kPacket * j] == kSync)
            return true;
    }
    return false;
}

int DetectTransportStream(CarveContext& context, Bytes sector) {
    if (sector.size() < kPacket || sector[0] != kSync)
        return kUnknownType;
    if (sector[1] == 0 && sector[2] == 0 && sector[3] == 0)
        return kUnknownType;
    if (!EveryPacketSynced(sector, (sector.size() + kPacket - 1) / kPacket))
        return kUnknownType;

    const uint64_t sectorSize = context.SectorBytes();
    const uint64_t sectors = (kLookAheadBytes + sectorSize - 1) / sectorSize;
    const std::span<uint8_t> ahead =
        context.DetectorBuffer(static_cast<size_t>(sectors * sectorSize));
    if (!context.Read(context.currentLba, sectors, ahead) ||
        !EveryPacketSynced(ahead, kLookAheadPackets)) {
        return kUnknownType;
    }
    if (context.tsMode) {
        if (ContinuesEarlierStream(context, context.currentLba) ||
            context.InTransportStream(context.startLba)) {
            return kUnknownType;
        }
    }
    return 20;
}

int DetectAvchdStream(CarveContext& context, Bytes sector) {
    if (sector.size() < 16 || !HasBytes(sector, 8, "\x00\x00\xB0\x11\x00\x00\xC1\x00"sv))
        return kUnknownType;
    if (context.mtsMode && !HasBytes(sector, 0, "\x00\x00\x00\x00"sv))
        return kUnknownType;
    return 47;
}

// Checks the sync byte of every packet lying wholly inside the data, on the grid counted from
// the file's first byte; the first packet without it ends the stream.
class PacketCheck final : public EndMarkerSearch {
  public:
    std::optional<uint64_t> Search(uint64_t fileOffset, Bytes data) override {
        const uint64_t end = fileOffset + data.size();
        for (uint64_t packet = (fileOffset + kPacket - 1) / kPacket * kPacket;
             packet + kPacket <= end; packet += kPacket) {
            if (data[static_cast<size_t>(packet - fileOffset)] != kSync)
                return packet;
        }
        return std::nullopt;
    }
};

}  // namespace

uint64_t MeasureTransportStream(CarveContext& context, Bytes sector) {
    PacketCheck check;
    const uint64_t length = ScanLength(context, sector, {.cap = 64 * kGiB, .search = &check});
    const uint64_t sectors =
        std::max<uint64_t>(1, (length + context.SectorBytes() - 1) / context.SectorBytes());
    const uint64_t last =
        context.startLba > UINT64_MAX - (sectors - 1) ? UINT64_MAX : context.startLba + sectors - 1;
    context.AddTransportStream({context.startLba, last});
    return length;
}

const Detector kTransportStream{DetectTransportStream, "\x47", true};
const Detector kAvchdStream{DetectAvchdStream, {}};

}  // namespace torvane::formats
