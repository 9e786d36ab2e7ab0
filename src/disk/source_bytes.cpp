#include "disk/source_bytes.h"

#include <cstring>
#include <limits>
#include <vector>

namespace torvane {

uint64_t SourceBytes(const SectorSource& source) {
    if (source.sectorSize != 0 &&
        source.sectorCount > std::numeric_limits<uint64_t>::max() / source.sectorSize)
        return std::numeric_limits<uint64_t>::max();
    return source.sectorCount * source.sectorSize;
}

ErrorCode ReadSourceBytes(SectorSource& source, uint64_t offset, std::span<uint8_t> out) {
    const uint64_t size = source.sectorSize;
    const uint64_t total = SourceBytes(source);
    if (size == 0 || offset > total || out.size() > total - offset)
        return err::kInvalidParameter;
    if (out.empty())
        return err::kSuccess;
    const uint64_t first = offset / size;
    const uint64_t last = (offset + out.size() - 1) / size;
    const uint64_t count = last - first + 1;
    std::vector<uint8_t> sectors(static_cast<size_t>(count * size));
    uint64_t got = 0;
    const ErrorCode read =
        ReadSectors(count, source, sectors, first, static_cast<uint32_t>(size), &got);
    if (read != err::kSuccess)
        return read;
    if (got != count)
        return err::kReadFault;
    std::memcpy(out.data(), sectors.data() + (offset - first * size), out.size());
    return err::kSuccess;
}

}  // namespace torvane
