// The names the disk page's code and its window look up in the ScanDisk layout.
#pragma once

#include <array>

namespace torvane::ui {

inline constexpr const char* kDiskPageLayout = "ScanDisk";
inline constexpr const char* kDiskListName = "DiskList";
// "Label1" .. "Label10" of the disk information panel; the first six show the selected row.
inline constexpr int kDiskInfoLabelCount = 10;
inline constexpr const char* kDiskInfoLabelPattern = "Label%1";

// Every control the layout must hold (the labels besides).
inline constexpr std::array<const char*, 10> kDiskPageControls = {
    "PartitionListBar", kDiskListName,   "DiskListHeader", "ListHeaderName", "ListHeaderType",
    "ListHeaderSize",   "LabelDiskInfo", "BtnLoadImage",   "BtnCreateImage", "DiskInfoPanel",
};

}  // namespace torvane::ui
