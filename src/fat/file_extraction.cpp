#include "fat/file_extraction.h"

#include <algorithm>
#include <iterator>

#include "engine/preview_extraction.h"
#include "engine/recovery_target.h"

namespace torvane {
namespace {

// The recover callback of the engine, always with scale 100.
int ReportFile(const EngineCallbacks& callbacks, int progress, ErrorCode code,
               const std::string& target) {
    if (callbacks.recover == nullptr)
        return 0;
    return callbacks.recover(callbacks.user, progress, 100, code, target.c_str());
}

}  // namespace

ErrorCode FatClusterReader::Start(const FoundFile& file, uint64_t amount) {
    file_ = &file;
    remaining_ = amount;
    cluster_ = file.locator;
    started_ = false;
    passed_.clear();
    // A freed first cluster means the file was deleted and its chain is gone: it is read through
    // the free clusters from there on. A first cluster in use follows its chain, whoever it
    // belongs to now.
    uint32_t firstEntry = 0;
    freedChain_ = volume_.geometry.IsDataCluster(cluster_) &&
                  volume_.table.Entry(volume_.source, cluster_, &firstEntry) == err::kSuccess &&
                  firstEntry == 0;
    if (file.clusterSize > kMaxFatClusterBytes)
        return err::kWriteFault;
    const uint32_t sectorSize = volume_.geometry.bytesPerSector;
    if (file.clusterSize == 0 || sectorSize == 0 || file.clusterSize % sectorSize != 0)
        return err::kInvalidParameter;
    return err::kSuccess;
}

ErrorCode FatClusterReader::Next(std::span<const uint8_t>* piece) {
    *piece = {};
    const FoundFile& file = *file_;
    if (started_)
        cluster_ = Following(cluster_);
    started_ = true;
    // Cluster 0 stands for the fixed root directory, which no file lives in.
    if (!volume_.geometry.IsDataCluster(cluster_) || Passed(cluster_))
        return err::kHandleEof;
    const uint32_t sectorSize = volume_.geometry.bytesPerSector;
    const uint64_t sectorsPerCluster = file.clusterSize / sectorSize;
    const uint64_t lba =
        file.partitionStart + file.dataStart + uint64_t{cluster_ - 2} * sectorsPerCluster;
    // Clusters that follow each other on disk are read in one go, up to the end of the source,
    // so that a file running past it still gives the clusters before.
    const uint64_t wanted = std::min<uint64_t>(remaining_, kMaxFatReadBytes);
    uint64_t runClusters = 1;
    while (runClusters * file.clusterSize < wanted) {
        const uint32_t last = cluster_ + static_cast<uint32_t>(runClusters) - 1;
        if (Following(last) != last + 1 || Passed(last + 1) ||
            lba + (runClusters + 1) * sectorsPerCluster > volume_.source.sectorCount)
            break;
        ++runClusters;
    }
    buffer_.resize(static_cast<size_t>(runClusters * file.clusterSize));
    if (placed_ != nullptr)
        placed_->push_back({lba * sectorSize, buffer_.size()});
    else if (const ErrorCode rc = volume_.Read(lba, runClusters * sectorsPerCluster, buffer_))
        return rc;
    NotePassed(cluster_, cluster_ + static_cast<uint32_t>(runClusters - 1));
    cluster_ += static_cast<uint32_t>(runClusters - 1);
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
    remaining_ -= taken;
    *piece = std::span<const uint8_t>(buffer_.data(), taken);
    return err::kSuccess;
}

uint32_t FatClusterReader::Following(uint32_t cluster) {
    return freedChain_ ? volume_.NextFreeCluster(cluster) : volume_.NextCluster(cluster);
}

bool FatClusterReader::Passed(uint32_t cluster) const {
    // passed_ maps the first cluster of each range to its last. Only the range starting at or
    // before the cluster can hold it: with 10-12 and 20-25 noted, 11 is found and 15 is not.
    auto after = passed_.upper_bound(cluster);
    if (after == passed_.begin())
        return false;
    return std::prev(after)->second >= cluster;
}

void FatClusterReader::NotePassed(uint32_t first, uint32_t last) {
    // A run that goes on where the previous one ended extends it.
    if (!passed_.empty()) {
        auto before = passed_.upper_bound(first);
        // Noting 13-15 after 10-12 leaves one range 10-15, so a contiguous file needs a single
        // entry however many reads it takes.
        if (before != passed_.begin() && std::prev(before)->second + 1 == first) {
            std::prev(before)->second = last;
            return;
        }
    }
    passed_[first] = last;
}

ErrorCode CopyFatFile(FatVolume& volume, const FoundFile& file, const std::filesystem::path& target,
                      const EngineCallbacks& callbacks) {
    const std::string targetText = target.string();
    RecoveryTarget output;
    ErrorCode result = output.Open(target);
    if (result == err::kSuccess) {
        FatClusterReader reader(volume);
        bool stopped = false;
        result = CopyPieces(
            reader, file, file.size,
            [&output](std::span<const uint8_t> piece) { return output.Write(piece); },
            [&](int progress) {
                return ReportFile(callbacks, progress, err::kSuccess, targetText);
            },
            &stopped);
        if (stopped)
            return result;
    }
    // A file cut short keeps the bytes that could be recovered; the result says it is not whole.
    const ErrorCode closed = output.IsOpen() ? output.Close() : err::kSuccess;
    if (result == err::kSuccess)
        result = closed;
    if (const int stop = ReportFile(callbacks, 100, result, targetText))
        return stop;
    return result;
}

ErrorCode ExtractFatPreview(FatVolume& volume, const FoundFile* item,
                            const std::filesystem::path& scanLogRoot, std::string* path,
                            std::span<uint8_t> buffer, size_t* byteCount, PercentCallback callback,
                            void* user) {
    // The FAT engines' buffer capacity is the buffer's size; *byteCount only reports back.
    if (byteCount != nullptr)
        *byteCount = buffer.size();
    FatClusterReader reader(volume);
    return ExtractPreview(reader, item, scanLogRoot, path, buffer, byteCount, callback, user);
}

}  // namespace torvane
