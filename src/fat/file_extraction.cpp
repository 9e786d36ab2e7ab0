/*
 * Reads a file's clusters in chain order and delivers them as pieces, to a target file or to a
 * preview. Both routes create a FatClusterReader for the bytes wanted, call Check once and then
 * Next until nothing remains, an error occurs or the callback asks to stop. The reader remembers
 * its cluster, the bytes left and the ranges already read, so a chain that turns back on itself
 * ends instead of repeating data.
 */
#include "fat/file_extraction.h"

#include <algorithm>
#include <iterator>

#include "engine/preview_output.h"
#include "engine/recovery_target.h"

namespace torvane {
namespace {

int Percent(uint64_t done, uint64_t total) {
    return total == 0 ? 100 : static_cast<int>(done * 100 / total);
}

// The recover callback of the engine, always with scale 100.
int ReportFile(const EngineCallbacks& callbacks, int progress, ErrorCode code,
               const std::string& target) {
    if (callbacks.recover == nullptr)
        return 0;
    return callbacks.recover(callbacks.user, progress, 100, code, target.c_str());
}

}  // namespace

FatClusterReader::FatClusterReader(FatVolume& volume, const FoundFile& file, uint64_t amount)
    : volume_(volume), file_(file), remaining_(amount), cluster_(file.locator) {}

// Must succeed before Next, which divides by the sector size and needs whole sectors per cluster.
ErrorCode FatClusterReader::Check() const {
    if (file_.clusterSize > kMaxFatClusterBytes)
        return err::kWriteFault;
    const uint32_t sectorSize = volume_.geometry.bytesPerSector;
    if (file_.clusterSize == 0 || sectorSize == 0 || file_.clusterSize % sectorSize != 0)
        return err::kInvalidParameter;
    return err::kSuccess;
}

ErrorCode FatClusterReader::Next(std::span<const uint8_t>* piece) {
    *piece = {};
    // From the second call on, cluster_ is the last cluster of the previous run, so one step leads
    // to the next unread one.
    if (started_)
        cluster_ = volume_.NextCluster(cluster_);
    started_ = true;
    // Cluster 0 stands for the fixed root directory, which no file lives in.
    if (!volume_.geometry.IsDataCluster(cluster_) || Passed(cluster_))
        return err::kHandleEof;
    const uint32_t sectorSize = volume_.geometry.bytesPerSector;
    const uint64_t sectorsPerCluster = file_.clusterSize / sectorSize;
    // The position comes from the layout stored with the file, not from the volume's geometry, so
    // ClusterLba is no substitute here.
    const uint64_t lba =
        file_.partitionStart + file_.dataStart + uint64_t{cluster_ - 2} * sectorsPerCluster;
    // Clusters that follow each other on disk are read in one go, up to the end of the source,
    // so that a file running past it still gives the clusters before.
    const uint64_t wanted = std::min<uint64_t>(remaining_, kMaxFatReadBytes);
    uint64_t runClusters = 1;
    // With 10000 bytes wanted and 4096-byte clusters the run grows to 3, as 8192 is too little and
    // 12288 is enough. It stops early at a jump in the chain or a cluster already read.
    while (runClusters * file_.clusterSize < wanted) {
        const uint32_t last = cluster_ + static_cast<uint32_t>(runClusters) - 1;
        if (volume_.NextCluster(last) != last + 1 || Passed(last + 1) ||
            lba + (runClusters + 1) * sectorsPerCluster > volume_.source.sectorCount)
            break;
        ++runClusters;
    }
    // The piece handed out points into this buffer and is valid only until the next call.
    buffer_.resize(static_cast<size_t>(runClusters * file_.clusterSize));
    if (const ErrorCode rc = volume_.Read(lba, runClusters * sectorsPerCluster, buffer_))
        return rc;
    NotePassed(cluster_, cluster_ + static_cast<uint32_t>(runClusters - 1));
    cluster_ += static_cast<uint32_t>(runClusters - 1);
    // The last cluster is cut to the file's size: of 12288 bytes read with 10000 remaining, 10000
    // are delivered.
    const size_t taken = static_cast<size_t>(std::min<uint64_t>(remaining_, buffer_.size()));
    remaining_ -= taken;
    *piece = std::span<const uint8_t>(buffer_.data(), taken);
    return err::kSuccess;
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
    FatClusterReader reader(volume, file, file.size);
    ErrorCode result = output.Open(target);
    if (result == err::kSuccess)
        result = reader.Check();
    while (result == err::kSuccess && reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        result = reader.Next(&piece);
        if (result == err::kSuccess)
            result = output.Write(piece);
        // The last piece skips the progress report, because the final one at 100 follows once the
        // target is closed.
        if (result != err::kSuccess || reader.Remaining() == 0)
            break;
        const int progress = Percent(file.size - reader.Remaining(), file.size);
        // A nonzero answer becomes the return value, and no final report is made.
        if (const int stop = ReportFile(callbacks, progress, err::kSuccess, targetText))
            return stop;
    }
    // A file cut short keeps the bytes that could be recovered; the result says it is not whole.
    const ErrorCode closed = output.IsOpen() ? output.Close() : err::kSuccess;
    // The first error wins; a failed close counts only when the copy itself succeeded.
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
    if (path != nullptr)
        path->clear();
    if (byteCount != nullptr)
        *byteCount = 0;
    if (item == nullptr || item->isFolder) {
        ReportPercent(callback, user, 100, err::kInvalidParameter);
        return err::kInvalidParameter;
    }
    PreviewOutput output;
    ErrorCode result = output.Open(item->Name(), buffer, scanLogRoot);
    // Progress is measured against this amount, not the file's size.
    const uint64_t amount = output.Amount(item->size);
    FatClusterReader reader(volume, *item, amount);
    if (result == err::kSuccess)
        result = reader.Check();
    int stop = 0;
    // The loop would not run for zero bytes, so completion is reported here.
    if (result == err::kSuccess && amount == 0)
        stop = ReportPercent(callback, user, 100, err::kSuccess);
    while (result == err::kSuccess && stop == 0 && reader.Remaining() > 0) {
        std::span<const uint8_t> piece;
        result = reader.Next(&piece);
        if (result == err::kSuccess)
            result = output.Deliver(piece);
        if (result != err::kSuccess)
            break;
        stop = ReportPercent(callback, user, Percent(amount - reader.Remaining(), amount));
    }
    // After an error the callback's answer is ignored and the error stands; otherwise a stop
    // request becomes the result.
    if (result != err::kSuccess)
        ReportPercent(callback, user, 100, result);
    else
        result = stop;
    output.Finish(result, path, byteCount);
    return result;
}

}  // namespace torvane
