// Reading a found file's data back from the volume, cluster by cluster along the cluster-chain
// rule, for recovery and for preview.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "engine/callbacks.h"
#include "engine/file_extents.h"
#include "engine/file_piece_reader.h"
#include "engine/found_file.h"
#include "fat/fat_volume.h"

namespace torvane {

// Clusters above this size are not buffered.
inline constexpr uint64_t kMaxFatClusterBytes = 104'857'600;
// Longest run of adjacent clusters read at once.
inline constexpr uint64_t kMaxFatReadBytes = 1 << 20;

// The clusters of one file record, read in order. The record's own partition start, data start
// and cluster size place them; the volume's FAT links them.
class FatClusterReader final : public FilePieceReader {
  public:
    explicit FatClusterReader(FatVolume& volume) : volume_(volume) {}

    // err::kWriteFault for a cluster above 100 MiB, err::kInvalidParameter for a cluster size the
    // volume cannot hold; else 0.
    ErrorCode Start(const FoundFile& file, uint64_t amount) override;
    uint64_t Remaining() const override { return remaining_; }
    // Reads the next cluster, together with the clusters of the chain that follow it on disk
    // (up to 1 MiB); *piece is the part that belongs to the file. err::kReadFault or the read's
    // code on a failed read; err::kHandleEof when bytes remain but the chain offers no further
    // cluster, or comes back to a cluster it has passed.
    ErrorCode Next(std::span<const uint8_t>* piece) override;
    // From now on Next reads nothing: it adds the byte range it would read to `runs` and gives
    // a piece of that length whose bytes mean nothing. Where a file's data lies, found by the
    // very walk its copy takes.
    void PlaceOnly(std::vector<ByteExtent>* runs) { placed_ = runs; }

  private:
    // The cluster of the file after `cluster`.
    uint32_t Following(uint32_t cluster);
    // True when `cluster` lies in a run read before.
    bool Passed(uint32_t cluster) const;
    void NotePassed(uint32_t first, uint32_t last);

    FatVolume& volume_;
    const FoundFile* file_ = nullptr;
    uint64_t remaining_ = 0;
    uint32_t cluster_ = 0;
    bool started_ = false;
    // The file's first cluster is free: its chain is gone.
    bool freedChain_ = false;
    std::vector<uint8_t> buffer_;
    std::vector<ByteExtent>* placed_ = nullptr;
    // The runs of clusters read so far, first cluster to last; adjacent runs are merged, so a
    // file keeps one entry per fragment.
    std::map<uint32_t, uint32_t> passed_;
};

// Copies a file record to `target` and makes its recover callbacks (scale 100): one after each
// cluster, the last with progress 100 and the file's result. A callback's non-zero result ends
// the copy with no further callback.
ErrorCode CopyFatFile(FatVolume& volume, const FoundFile& file, const std::filesystem::path& target,
                      const EngineCallbacks& callbacks);

// The preview extraction of a file record (see ExtractPreview): temporary files go into
// `scanLogRoot`; the whole buffer takes data, whatever *byteCount says on entry.
ErrorCode ExtractFatPreview(FatVolume& volume, const FoundFile* item,
                            const std::filesystem::path& scanLogRoot, std::string* path,
                            std::span<uint8_t> buffer, size_t* byteCount, PercentCallback callback,
                            void* user);

}  // namespace torvane
