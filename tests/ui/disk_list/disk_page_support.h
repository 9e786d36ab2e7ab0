// What the disk page tests share: the loaded ScanDisk page with the shipped English texts, a
// watcher the test fires by hand, and the texts of rows and labels.
#pragma once

#include <QLabel>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <filesystem>
#include <memory>

#include "ui/disk_list/disk_sources.h"
#include "ui/kit/list_ex.h"

namespace torvane::ui::test {

class HandWatcher final : public DeviceWatcher {
  public:
    void Arrive() { emit deviceArrived(); }
    void Remove() { emit deviceRemoved(); }
};

// Loads the English texts of data/Languages and the ScanDisk layout.
std::unique_ptr<QWidget> LoadDiskPage();

// Column 0 of every row in list order, indented by level ("Disk 1 (...)", "  /dev/sdb1 ...").
QStringList RowTexts(const DiskList& list, bool visibleOnly = false);
QString SelectedText(const DiskList& list);
// "Label1" .. "Label6" of the page: their whole texts.
QStringList InfoTexts(const QWidget& page);

// A 16 MiB MBR disk image in `folder` with two FAT volumes labelled TVPART1 and TVPART2, made by
// sfdisk and mkfs.fat; empty when a tool is missing or failed.
std::filesystem::path MakeTwoFatDisk(const std::filesystem::path& folder);

}  // namespace torvane::ui::test
