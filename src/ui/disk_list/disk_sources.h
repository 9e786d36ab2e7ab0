// The sources of the disk page: the rows of "DiskList" (disks with their partitions, and the
// loaded image files under one group row, a whole-disk image with its partitions under it), the
// entries behind them, the disk information panel, and the refresh of the list when devices
// arrive or leave.
//
// Device events start one of two 5 s timers (arrival and removal); a timer that is already
// pending is not restarted, so a burst of events is handled once. Only external disks are
// listed unless all disks are asked for. While a worker runs, removals wait until it has ended:
// a worker may be using the engine of any entry.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <array>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "disk/disk_enumerator.h"
#include "disk/volume_probe.h"
#include "ui/disk_list/device_watcher.h"
#include "ui/disk_list/disk_entry.h"

class QLabel;
class QTreeWidgetItem;
class QWidget;

namespace torvane::ui {

class DiskList;

class DiskSources : public QObject {
    Q_OBJECT
  public:
    struct Options {
        std::filesystem::path sysRoot = "/";  // DiskEnumerator root
        bool showAllDisks = false;            // internal disks too
    };
    // What tests and tools may change besides.
    struct Tuning {
        // How the enumerator reads volumes; null means libblkid.
        std::shared_ptr<VolumeProber> prober;
        // From the first device event to the refresh.
        int refreshDelayMs = 5000;
    };
    enum class FillMode { kInitial, kArrival, kRemoval };
    static constexpr int kArrivalTimer = 0;
    static constexpr int kRemovalTimer = 1;
    static constexpr uint16_t kFirstImageNumber = 1001;

    // `diskPage`: the loaded ScanDisk page (finds "DiskList", "Label1".."Label10" in it).
    // The list starts empty: the owner fills it with FillDiskList(kInitial).
    DiskSources(QWidget* diskPage, std::unique_ptr<DeviceWatcher> watcher, Options options,
                QObject* parent = nullptr);
    DiskSources(QWidget* diskPage, std::unique_ptr<DeviceWatcher> watcher, Options options,
                Tuning tuning, QObject* parent = nullptr);
    ~DiskSources() override;

    void FillDiskList(FillMode mode);
    // What a refresh timer does when it fires: 0 arrival, 1 removal.
    void RefreshDiskList(int timer);
    void AddImageFile(const QString& path);           // numbers from 1001; the row is not selected
    void ShowDiskInformation();                       // for the selected row; sets partitionChosen
    void SelectFirstPartition(bool createImageMode);  // also hides/shows the image rows
    void SetShowAllDisks(bool all);                   // refills the list
    bool ShowAllDisks() const { return options_.showAllDisks; }
    bool PartitionChosen() const { return partitionChosen_; }
    bool HasSelectedRow() const;
    bool SelectedRowHasChildren() const;            // a disk row or the image group row
    void ToggleSelectedRow();                       // expand/collapse (double-click)
    std::vector<DiskEntry*> EntriesToScan() const;  // rows under the selected row, or its own
    DiskEntry* FirstEntryWithEngine() const;        // in the order rows were added
    void SelectEntry(DiskEntry* entry);
    IFileRecoveryParse* EngineForDrive(uint16_t key) const;
    std::vector<DiskEntry*> EntriesWithEngine() const;
    void SetScanRunning(bool running);    // new partition rows not selected meanwhile
    void SetWorkerRunning(bool running);  // removals wait until it ends, then apply

    // Every entry in the order made, and the row of an entry.
    std::vector<DiskEntry*> Entries() const;
    QTreeWidgetItem* RowOf(const DiskEntry* entry) const;
    DiskEntry* EntryOf(const QTreeWidgetItem* row) const;
    DiskList* List() const;
    bool RefreshPending(int timer) const;
    // Milliseconds until the refresh timer fires; -1 when it is not pending.
    int RefreshRemainingMs(int timer) const;
    // What the selected row stands for when it is imaged: one record (a partition, a gap or a
    // disk without volumes) of a disk, or, on a disk row, the whole disk. Image rows and the
    // image group stand for nothing that can be imaged.
    struct ImagingChoice {
        std::optional<PartitionRecord> record;
        int wholeDiskNumber = -1;  // -1 unless a disk row is selected
        std::string diskName;      // kernel name of the disk ("sdb")
        bool Chosen() const { return record.has_value() || wholeDiskNumber >= 0; }
    };
    ImagingChoice SelectedForImaging() const;
    // Selects the row of the image file added last (of a whole-disk image: the file's own row,
    // above its partitions).
    void SelectLastImage();
    const DiskEnumerator& Enumerator() const { return enumerator_; }
    // Gives the disk rows and the image group row the texts of the language now in use; runs
    // by itself after a language switch.
    void ReapplyRowTexts();

  signals:
    void entryDestroyed(DiskEntry* entry);  // the window clears lastScanned

  private:
    struct Row {
        QTreeWidgetItem* item;
        std::unique_ptr<DiskEntry> entry;
    };
    void StartRefresh(int timer);
    bool Listed(int diskNumber) const;
    // `position`, or the lowest key no partition entry holds when one holds it.
    uint16_t UniqueKey(uint16_t position) const;
    std::vector<PartitionRecord> ListedRecords() const;
    // Gives the rows still listed the records of the current enumeration.
    void UpdateListedRows();
    // Adds rows for every record whose disk has none yet; selects each new partition row when
    // `select`.
    void AddMissingDisks(bool select);
    // Removes a disk row with its partition rows, destroying their entries.
    void RemoveDisk(int diskNumber);
    void RemoveAllRows();
    void RemoveUnlistedDisks();
    QTreeWidgetItem* SelectedRow() const;
    void SetInfoTexts(const std::array<QString, 6>& texts);

    Options options_;
    DiskEnumerator enumerator_;
    std::unique_ptr<DeviceWatcher> watcher_;
    QPointer<DiskList> list_;
    std::vector<QLabel*> labels_;  // "Label1" .. "Label10"; missing ones are null
    QTimer timers_[2];
    // Partition rows and image rows with their entries, in the order added.
    std::vector<Row> rows_;
    std::map<int, QTreeWidgetItem*> diskNodes_;
    QTreeWidgetItem* imageGroupRow_ = nullptr;
    uint16_t imageCounter_ = kFirstImageNumber - 1;
    bool partitionChosen_ = false;
    bool scanRunning_ = false;
    bool workerRunning_ = false;
    bool removalPending_ = false;
};

}  // namespace torvane::ui
