// The disk list as `torvane-cli disks` prints it: per disk a heading and a table of its records
// (volumes, unpartitioned areas, whole disks), or one JSON object per record.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

#include "disk/disk_enumerator.h"
#include "disk/partition_record.h"

namespace torvane::cli {

// What to give torvane-cli as SOURCE for a record: the volume's device node, "disk:N" for a
// whole-disk record, "disk:N:START:COUNT" for an unpartitioned area.
std::string RecordSource(const PartitionRecord& record);

// Writes the records of an enumerated `disks` to `out`: those of external disks, or of every disk
// when `all` is set. Returns how many records were written.
size_t WriteDiskList(const DiskEnumerator& disks, bool all, bool json, FILE* out);

}  // namespace torvane::cli
