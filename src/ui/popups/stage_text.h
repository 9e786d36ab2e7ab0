// The first line of a scan or search pop-up: which partition or image file the step works on.
#pragma once

#include <QString>

namespace torvane::ui {

struct DiskEntry;

// A partition is named by its number (`partitionKey`, a "%d" text: Linux partitions have no
// letters); an image by its file name, after the text of `imageKey` or, when `imageKeyIsFormat`,
// in place of its "%s".
QString StageText(const DiskEntry& entry, const char* partitionKey, const char* imageKey,
                  bool imageKeyIsFormat);

}  // namespace torvane::ui
