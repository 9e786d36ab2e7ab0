// The texts of the disk page's rows (in list markup) and of its disk information panel.
//
// Linux volumes have no drive letters: where a letter would stand, a partition is named by its
// device node and mount point ("/dev/sdb1 (/media/stick)"), a partition the kernel has no node
// for by its disk and number ("/dev/sdb #2"), a gap or a whole disk by its place in the disk
// list ("3:").
#pragma once

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>

#include "disk/partition_record.h"

namespace torvane::ui {

inline constexpr int kDiskInfoLabels = 6;
using DiskInfoTexts = std::array<QString, kDiskInfoLabels>;

QString PartitionName(const PartitionRecord& record);
// The file system; without one what else is known (two file systems that both match, the
// partition's type), and why the volume could not be probed.
QString FileSystemText(const PartitionRecord& record);

// Column 0 of a disk row: "Disk N" with N counted from 1, and the disk's node.
QString DiskRowMarkup(const PartitionRecord& recordOfDisk);
// Name, file system and size of a partition row.
QStringList PartitionRowMarkup(const PartitionRecord& record);
// The same for a partition under the row of a whole-disk image: "#N" and its label.
QStringList ImagePartitionRowMarkup(const PartitionRecord& record);
inline const char* const kPartitionRowImage = "file='DiskPage/drive_usb.png' dest='28,0,50,24'";
// Column 0 of the row that holds the image rows.
QString ImageGroupMarkup();
// File name (the text after the last "/" or "\") and size of an image row.
QStringList ImageRowMarkup(const QString& path, uint64_t bytes);
inline const char* const kImageRowImage = "file='DiskPage/image_file.png' dest='26,0,50,24'";

// "Label1" .. "Label6" of the panel.
DiskInfoTexts PartitionInfoTexts(const PartitionRecord& record);
DiskInfoTexts ImageInfoTexts(const QString& path, uint64_t bytes);

}  // namespace torvane::ui
