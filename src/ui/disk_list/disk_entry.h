// What stands behind one scannable row of the disk page: a partition of a disk, or an image file,
// and the session of its last scan.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "disk/partition_record.h"
#include "engine/recovery_engine.h"
#include "workflow/scan_session.h"

namespace torvane::ui {

// An image entry stands for a whole image file, or, with a record, for one partition of a
// whole-disk image; either way its key is its image number.
struct DiskEntry {
    std::optional<PartitionRecord> record;  // none for an image file's entry
    std::string imagePath;                  // empty for a partition entry
    uint16_t imageNumber = 0;               // 1001 upward for images, 0 for partitions
    // Made by the last scan of the entry, set only once its Open succeeded; owns the engine and
    // is destroyed with the entry.
    std::unique_ptr<workflow::ScanSession> session;

    bool IsImage() const { return !imagePath.empty() || !record.has_value(); }
    // The number the entry's found files carry: the record's list position, or the image number.
    uint16_t Key() const { return IsImage() ? imageNumber : record->driveLetter; }
    // What a ScanSession opens: the image path ("IMAGE@N" for a partition of one), or
    // "disk:N:START:COUNT" of the record.
    std::string Source() const;
    IFileRecoveryParse* Engine() const { return session ? &session->engine() : nullptr; }
};

}  // namespace torvane::ui
