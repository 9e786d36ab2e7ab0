// Any bytes as a disk: the first 64 KiB of the input are the disk's start (boot record, GPT
// header and entries, the first extended boot records), the rest its last sectors (a backup GPT).
// Reading the table must stay inside the disk, end on looping or endless chains, and keep its
// promises about what it lists.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "disk/partition_table.h"
#include "disk/sector_source.h"

namespace {

constexpr size_t kHeadBytes = 64 * 1024;
constexpr size_t kDiskBytes = 4 * 1024 * 1024;

void Check(const torvane::PartitionTable& table) {
    for (const torvane::PartitionEntry& entry : table.partitions) {
        const bool inside = entry.startSector < table.diskSectors &&
                            entry.sectorCount <= table.diskSectors - entry.startSector;
        if (entry.number <= 0 || inside == entry.pastEnd)
            std::abort();
        if (entry.volumeRead && entry.container)
            std::abort();
    }
    if (table.partitions.size() > 4 + 256 * 4 + 65536)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane;
    std::vector<uint8_t> disk(kDiskBytes, 0);
    const size_t head = std::min(size, kHeadBytes);
    std::copy_n(data, head, disk.begin());
    const size_t tail = std::min(size - head, kDiskBytes - kHeadBytes);
    std::copy_n(data + head, tail, disk.end() - static_cast<std::ptrdiff_t>(tail));
    for (const uint32_t sectorSize : {512u, 4096u}) {
        SectorSource source;
        OpenMemorySource(std::make_unique<MemorySectorDevice>(disk), disk.size(), &source);
        source.sectorSize = sectorSize;
        source.sectorCount = disk.size() / sectorSize;
        PartitionTable table;
        if (ReadPartitionTable(source, &table) == err::kSuccess)
            Check(table);
    }
    return 0;
}
