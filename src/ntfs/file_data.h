// Reading a file's data out of an NTFS volume, from its MFT record alone.
//
// A found file carries the sector of its record; the data attribute is read again from there at
// extraction time. Small files keep their data inside the record (resident); larger ones are
// streamed run by run in pieces of at most 64 KiB through one buffer.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include "engine/file_extents.h"
#include "ntfs/mft_volume.h"
#include "platform/error.h"

namespace torvane {

// The resident value of the record's $DATA attribute of stream `stream` (see FindDataStream: the
// first one for ""), padding included (the value length rounded up to the attribute's 8-byte
// alignment). 0 with the data; mft_err::kNoResidentData when the record has no "FILE" signature,
// no data attribute, or a non-resident one; err::kInvalidParameter when the value would not fit
// in a record or the attribute is damaged.
ErrorCode ReadResidentData(MftVolume& volume, uint64_t sector, std::u16string_view stream,
                           std::vector<uint8_t>* data);

// Data size of the record's first $DATA attribute (its non-resident size field). 0 with the size;
// mft_err::kNoSignature without the "FILE" signature; err::kInvalidParameter without a data
// attribute; a read error.
ErrorCode ReadDataSize(MftVolume& volume, uint64_t sector, uint64_t* size);

// The first `size` bytes of a file's non-resident data, piece by piece along its runs. Runs are
// addressed with the record's cluster size and partition start, so extraction does not depend
// on the volume's own idea of its geometry beyond the sector size; sparse runs give zeros. Each
// piece is at most 64 KiB, read through one buffer.
class DataRunReader {
  public:
    DataRunReader(MftVolume& volume, std::vector<MftExtent> extents, uint64_t clusterBytes,
                  uint64_t partitionStart, uint64_t size);

    uint64_t Remaining() const { return remaining_; }
    // The next piece. err::kHandleEof when the runs end before `size` bytes; err::kReadFault when a
    // read returned no sector; err::kInvalidParameter when a run leaves the volume or the cluster
    // size is unusable; a read error.
    ErrorCode Next(std::span<const uint8_t>* piece);
    // From now on Next reads nothing: it adds the byte range it would read to `runs` and gives
    // a piece of that length whose bytes mean nothing (ntfs_file_extents.h).
    void PlaceOnly(std::vector<ByteExtent>* runs) { placed_ = runs; }

  private:
    MftVolume& volume_;
    const std::vector<MftExtent> extents_;
    const uint64_t clusterBytes_, partitionStart_;
    uint64_t remaining_;
    // The run being read (extents_[extent_ - 1]): its first cluster, the bytes of it not yet
    // read and the sectors of it read.
    size_t extent_ = 0;
    uint64_t cluster_ = 0, runBytes_ = 0, sectorsDone_ = 0;
    std::vector<uint8_t> buffer_;
    std::vector<ByteExtent>* placed_ = nullptr;
};

// Takes the next piece of a file's data; `remaining` is what is still to come after it. A
// non-zero return stops the stream and becomes its result.
using DataSink = std::function<int(std::span<const uint8_t> piece, uint64_t remaining)>;

// Streams the first `size` bytes of the non-resident data of the record at `entrySector` through
// DataRunReader. Reading ends when `size` bytes were delivered or the runs end (the output is
// then short). 0; the error of FindAttributeRuns; the errors of DataRunReader::Next but
// err::kHandleEof; or the sink's non-zero return.
ErrorCode StreamNonResidentData(MftVolume& volume, uint64_t entrySector, uint64_t clusterBytes,
                                uint64_t partitionStart, uint64_t size, const DataSink& sink);

}  // namespace torvane
