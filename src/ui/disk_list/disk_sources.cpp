#include "ui/disk_list/disk_sources.h"

#include <QLabel>
#include <QTreeWidgetItem>
#include <QWidget>

#include <set>

#include "disk/table_records.h"
#include "ui/disk_list/disk_page_layout.h"
#include "ui/disk_list/disk_row_texts.h"
#include "ui/disk_list/elided_label.h"
#include "ui/kit/language_switch.h"
#include "ui/kit/list_ex.h"

namespace torvane::ui {

namespace {

constexpr int kDiskNumberRole = Qt::UserRole + 10;
constexpr int kDiskNameRole = Qt::UserRole + 11;
constexpr int kNameColumnWidth = 250;
constexpr int kTypeColumnWidth = 270;

// Lets the enumerator own a prober that the options share.
class SharedProber final : public VolumeProber {
  public:
    explicit SharedProber(std::shared_ptr<VolumeProber> prober) : prober_(std::move(prober)) {}
    bool Probe(const std::filesystem::path& node, VolumeProbe* out) override {
        return prober_->Probe(node, out);
    }

  private:
    std::shared_ptr<VolumeProber> prober_;
};

std::unique_ptr<VolumeProber> EnumeratorProber(const std::shared_ptr<VolumeProber>& prober) {
    return prober ? std::make_unique<SharedProber>(prober) : nullptr;
}

uint64_t FileSizeOrZero(const std::string& path) {
    uint64_t bytes = 0;
    if (DiskEnumerator::GetFileSizeOf(path, &bytes) != err::kSuccess) {
        return 0;
    }
    return bytes;
}

}  // namespace

DiskSources::DiskSources(QWidget* diskPage, std::unique_ptr<DeviceWatcher> watcher, Options options,
                         QObject* parent)
    : DiskSources(diskPage, std::move(watcher), std::move(options), Tuning{}, parent) {}

DiskSources::DiskSources(QWidget* diskPage, std::unique_ptr<DeviceWatcher> watcher, Options options,
                         Tuning tuning, QObject* parent)
    : QObject(parent),
      options_(std::move(options)),
      enumerator_(options_.sysRoot, EnumeratorProber(tuning.prober)),
      watcher_(std::move(watcher)) {
    if (diskPage != nullptr) {
        list_ = diskPage->findChild<DiskList*>(kDiskListName);
        for (int i = 1; i <= kDiskInfoLabelCount; ++i) {
            labels_.push_back(
                diskPage->findChild<QLabel*>(QString::fromLatin1(kDiskInfoLabelPattern).arg(i)));
        }
    }
    if (list_ != nullptr) {
        list_->setColumnWidth(0, kNameColumnWidth);
        list_->setColumnWidth(1, kTypeColumnWidth);
    }
    for (int timer : {kArrivalTimer, kRemovalTimer}) {
        timers_[timer].setSingleShot(true);
        timers_[timer].setInterval(tuning.refreshDelayMs);
        connect(&timers_[timer], &QTimer::timeout, this, [this, timer] { RefreshDiskList(timer); });
    }
    // Disk rows and the image group row carry texts of the language; the panel is the window's
    // to refresh (it shows the selected row again).
    connect(&LanguageNotifier::Instance(), &LanguageNotifier::LanguageChanged, this,
            &DiskSources::ReapplyRowTexts);
    if (watcher_) {
        connect(watcher_.get(), &DeviceWatcher::deviceArrived, this,
                [this] { StartRefresh(kArrivalTimer); });
        connect(watcher_.get(), &DeviceWatcher::deviceRemoved, this,
                [this] { StartRefresh(kRemovalTimer); });
    }
}

DiskSources::~DiskSources() = default;

DiskList* DiskSources::List() const {
    return list_.data();
}

void DiskSources::StartRefresh(int timer) {
    if (!timers_[timer].isActive()) {
        timers_[timer].start();
    }
}

bool DiskSources::RefreshPending(int timer) const {
    return timer >= 0 && timer < 2 && timers_[timer].isActive();
}

int DiskSources::RefreshRemainingMs(int timer) const {
    return RefreshPending(timer) ? timers_[timer].remainingTime() : -1;
}

void DiskSources::RefreshDiskList(int timer) {
    if (timer != kArrivalTimer && timer != kRemovalTimer) {
        return;
    }
    timers_[timer].stop();
    FillDiskList(timer == kArrivalTimer ? FillMode::kArrival : FillMode::kRemoval);
}

void DiskSources::FillDiskList(FillMode mode) {
    if (list_ == nullptr) {
        return;
    }
    switch (mode) {
        case FillMode::kInitial:
            enumerator_.Enumerate();
            RemoveAllRows();
            AddMissingDisks(false);
            break;
        case FillMode::kArrival:
        case FillMode::kRemoval: {
            if (mode == FillMode::kRemoval && workerRunning_) {
                removalPending_ = true;
                return;
            }
            // A disk that arrives before others in name order renumbers them, so an arrival
            // can make records vanish too: rows with stale disk numbers must go before a scan
            // reads the wrong disk through them.
            std::vector<PartitionRecord> vanished;
            enumerator_.FindVanished(ListedRecords(), &vanished);
            if (workerRunning_) {
                removalPending_ = removalPending_ || !vanished.empty();
            } else {
                removalPending_ = false;
                for (const PartitionRecord& record : vanished) {
                    RemoveDisk(record.diskNumber);
                }
                RemoveUnlistedDisks();
            }
            UpdateListedRows();
            // The disks after a removed one lost their rows with it but are still there.
            AddMissingDisks(mode == FillMode::kArrival && !scanRunning_);
            break;
        }
    }
}

// The records the rows were built from: a removal is judged against them, also when the
// enumeration changed again while a worker held the removal back.
std::vector<PartitionRecord> DiskSources::ListedRecords() const {
    std::vector<PartitionRecord> records;
    for (const Row& row : rows_) {
        if (!row.entry->IsImage()) {
            records.push_back(*row.entry->record);
        }
    }
    return records;
}

void DiskSources::UpdateListedRows() {
    // A volume mounted since, or given its node by the kernel after the disk's own table was
    // read, keeps its row and key; its texts follow what is known now.
    std::vector<PartitionRecord> records;
    enumerator_.CollectAll(&records);
    for (const Row& row : rows_) {
        if (row.entry->IsImage()) {
            continue;
        }
        PartitionRecord& listed = *row.entry->record;
        for (const PartitionRecord& current : records) {
            if (current.diskNumber == listed.diskNumber && current.diskName == listed.diskName &&
                current.startSector == listed.startSector) {
                const uint16_t key = listed.driveLetter;
                listed = current;
                listed.driveLetter = key;
                const QStringList markup = PartitionRowMarkup(listed);
                for (int column = 0; column < markup.size(); ++column) {
                    SetRowMarkup(row.item, column, markup[column]);
                }
                break;
            }
        }
    }
}

bool DiskSources::Listed(int diskNumber) const {
    return options_.showAllDisks || enumerator_.IsExternalDisk(diskNumber);
}

void DiskSources::AddMissingDisks(bool select) {
    std::vector<PartitionRecord> records;
    enumerator_.CollectAll(&records);
    // A disk is skipped when its number or its name already has a row; the name matters while
    // stale rows wait for a worker to end.
    std::set<int> numbersWithRow;
    std::set<QString> namesWithRow;
    for (const auto& [diskNumber, row] : diskNodes_) {
        numbersWithRow.insert(diskNumber);
        namesWithRow.insert(row->data(0, kDiskNameRole).toString());
    }
    for (const PartitionRecord& record : records) {
        if (numbersWithRow.count(record.diskNumber) != 0 ||
            namesWithRow.count(QString::fromStdString(record.diskName)) != 0 ||
            !Listed(record.diskNumber)) {
            continue;
        }
        QTreeWidgetItem*& diskRow = diskNodes_[record.diskNumber];
        if (diskRow == nullptr) {
            diskRow = list_->AddNode(nullptr, MakeImageTextRow({DiskRowMarkup(record), {}, {}}));
            diskRow->setData(0, kDiskNumberRole, record.diskNumber);
            diskRow->setData(0, kDiskNameRole, QString::fromStdString(record.diskName));
        }
        auto entry = std::make_unique<DiskEntry>();
        entry->record = record;
        entry->record->driveLetter = UniqueKey(record.driveLetter);
        QTreeWidgetItem* row = list_->AddNode(
            diskRow, MakeImageTextRow(PartitionRowMarkup(*entry->record), kPartitionRowImage));
        rows_.push_back({row, std::move(entry)});
        if (select) {
            list_->setCurrentItem(row);
        }
    }
}

uint16_t DiskSources::UniqueKey(uint16_t position) const {
    // Found files name their engine by the key. Positions are taken from the enumeration of the
    // moment, and rows made earlier keep theirs when the disks before them change, so a new row
    // can meet a position in use: it then takes the lowest free one.
    std::set<uint16_t> used;
    for (const Row& row : rows_) {
        if (!row.entry->IsImage()) {
            used.insert(row.entry->record->driveLetter);
        }
    }
    if (used.count(position) == 0) {
        return position;
    }
    uint16_t key = 1;
    while (used.count(key) != 0) {
        ++key;
    }
    return key;
}

void DiskSources::RemoveDisk(int diskNumber) {
    const auto disk = diskNodes_.find(diskNumber);
    if (disk == diskNodes_.end()) {
        return;
    }
    QTreeWidgetItem* diskRow = disk->second;
    diskNodes_.erase(disk);
    std::vector<std::unique_ptr<DiskEntry>> doomed;
    for (auto it = rows_.begin(); it != rows_.end();) {
        if (it->item->parent() == diskRow) {
            doomed.push_back(std::move(it->entry));
            it = rows_.erase(it);
        } else {
            ++it;
        }
    }
    list_->RemoveNode(diskRow);
    for (const auto& entry : doomed) {
        emit entryDestroyed(entry.get());
    }
}

void DiskSources::RemoveUnlistedDisks() {
    std::vector<int> unlisted;
    for (const auto& [diskNumber, row] : diskNodes_) {
        if (!Listed(diskNumber)) {
            unlisted.push_back(diskNumber);
        }
    }
    for (int diskNumber : unlisted) {
        RemoveDisk(diskNumber);
    }
}

void DiskSources::RemoveAllRows() {
    std::vector<Row> doomed = std::move(rows_);
    rows_.clear();
    diskNodes_.clear();
    imageGroupRow_ = nullptr;
    list_->clear();
    for (const Row& row : doomed) {
        emit entryDestroyed(row.entry.get());
    }
}

void DiskSources::ReapplyRowTexts() {
    for (const Row& row : rows_) {
        QTreeWidgetItem* disk = row.item->parent();
        if (!row.entry->IsImage() && disk != nullptr) {
            SetRowMarkup(disk, 0, DiskRowMarkup(*row.entry->record));
        }
    }
    if (imageGroupRow_ != nullptr) {
        SetRowMarkup(imageGroupRow_, 0, ImageGroupMarkup());
    }
}

void DiskSources::AddImageFile(const QString& path) {
    if (list_ == nullptr) {
        return;
    }
    if (imageGroupRow_ == nullptr) {
        imageGroupRow_ = list_->AddNode(nullptr, MakeImageTextRow({ImageGroupMarkup(), {}, {}}));
        imageGroupRow_->setData(0, ListEx::kNodeNameRole, QStringLiteral("ImageFile"));
    }
    const std::string file = path.toStdString();
    QTreeWidgetItem* row = list_->AddNode(
        imageGroupRow_,
        MakeImageTextRow(ImageRowMarkup(path, FileSizeOrZero(file)), kImageRowImage));
    // A whole-disk image shows its partitions under its row, each a source of its own; an
    // image of one volume (or one that cannot be read) is a source itself.
    std::vector<PartitionRecord> partitions;
    if (!ReadImagePartitions(file, &partitions) || partitions.empty()) {
        auto entry = std::make_unique<DiskEntry>();
        entry->imagePath = file;
        entry->imageNumber = ++imageCounter_;
        rows_.push_back({row, std::move(entry)});
        return;
    }
    for (const PartitionRecord& record : partitions) {
        auto entry = std::make_unique<DiskEntry>();
        entry->record = record;
        entry->imagePath = file;
        entry->imageNumber = ++imageCounter_;
        QTreeWidgetItem* partitionRow = list_->AddNode(
            row, MakeImageTextRow(ImagePartitionRowMarkup(record), kPartitionRowImage));
        rows_.push_back({partitionRow, std::move(entry)});
    }
    list_->SetChildVisible(row, true);
}

QTreeWidgetItem* DiskSources::SelectedRow() const {
    if (list_ == nullptr) {
        return nullptr;
    }
    const QList<QTreeWidgetItem*> selected = list_->selectedItems();
    return selected.isEmpty() ? nullptr : selected.front();
}

void DiskSources::ShowDiskInformation() {
    const QTreeWidgetItem* row = SelectedRow();
    if (row == nullptr || row->childCount() > 0) {
        return;
    }
    const DiskEntry* entry = EntryOf(row);
    if (entry == nullptr) {
        return;
    }
    partitionChosen_ = true;
    if (entry->record) {
        SetInfoTexts(PartitionInfoTexts(*entry->record));
    } else {
        SetInfoTexts(ImageInfoTexts(QString::fromStdString(entry->imagePath),
                                    FileSizeOrZero(entry->imagePath)));
    }
}

void DiskSources::SetInfoTexts(const std::array<QString, 6>& texts) {
    for (size_t i = 0; i < texts.size() && i < labels_.size(); ++i) {
        SetElidedText(labels_[i], texts[i]);
    }
}

void DiskSources::SelectFirstPartition(bool createImageMode) {
    if (list_ == nullptr) {
        return;
    }
    if (imageGroupRow_ != nullptr) {
        imageGroupRow_->setHidden(createImageMode);
        for (int i = 0; i < imageGroupRow_->childCount(); ++i) {
            imageGroupRow_->child(i)->setHidden(createImageMode);
        }
    }
    const std::vector<QTreeWidgetItem*> rows = list_->Rows();
    QTreeWidgetItem* chosen = nullptr;
    for (QTreeWidgetItem* row : rows) {
        const DiskEntry* entry = row->childCount() == 0 ? EntryOf(row) : nullptr;
        if (entry != nullptr && !entry->IsImage() &&
            enumerator_.IsExternalDisk(entry->record->diskNumber)) {
            chosen = row;
            break;
        }
    }
    // Without an external partition the second row stands in, unless it is hidden.
    if (chosen == nullptr && rows.size() > 1 && list_->RowVisible(rows[1])) {
        chosen = rows[1];
    }
    if (chosen != nullptr) {
        list_->setCurrentItem(chosen);
    }
}

void DiskSources::SetShowAllDisks(bool all) {
    options_.showAllDisks = all;
    FillDiskList(FillMode::kRemoval);
}

bool DiskSources::HasSelectedRow() const {
    return SelectedRow() != nullptr;
}

bool DiskSources::SelectedRowHasChildren() const {
    const QTreeWidgetItem* row = SelectedRow();
    return row != nullptr && row->childCount() > 0;
}

void DiskSources::ToggleSelectedRow() {
    QTreeWidgetItem* row = SelectedRow();
    if (row != nullptr && row->childCount() > 0) {
        list_->SetChildVisible(row, !list_->NodeExpanded(row));
    }
}

std::vector<DiskEntry*> DiskSources::EntriesToScan() const {
    // The selected row's own entry, or those of every row below it (the image group row holds
    // whole-disk images with rows of their own).
    std::vector<DiskEntry*> entries;
    const QTreeWidgetItem* selected = SelectedRow();
    if (selected == nullptr) {
        return entries;
    }
    for (const Row& row : rows_) {
        for (const QTreeWidgetItem* above = row.item; above != nullptr; above = above->parent()) {
            if (above == selected) {
                entries.push_back(row.entry.get());
                break;
            }
        }
    }
    return entries;
}

DiskEntry* DiskSources::FirstEntryWithEngine() const {
    for (const Row& row : rows_) {
        if (row.entry->Engine() != nullptr) {
            return row.entry.get();
        }
    }
    return nullptr;
}

void DiskSources::SelectEntry(DiskEntry* entry) {
    if (QTreeWidgetItem* row = RowOf(entry)) {
        list_->setCurrentItem(row);
    }
}

IFileRecoveryParse* DiskSources::EngineForDrive(uint16_t key) const {
    // Keys are list positions and image numbers; after devices came and went an old entry may
    // share its position with a newer one, so an entry without an engine does not hide another.
    for (const Row& row : rows_) {
        if (row.entry->Key() == key && row.entry->Engine() != nullptr) {
            return row.entry->Engine();
        }
    }
    return nullptr;
}

std::vector<DiskEntry*> DiskSources::EntriesWithEngine() const {
    std::vector<DiskEntry*> entries;
    for (const Row& row : rows_) {
        if (row.entry->Engine() != nullptr) {
            entries.push_back(row.entry.get());
        }
    }
    return entries;
}

void DiskSources::SetScanRunning(bool running) {
    scanRunning_ = running;
}

void DiskSources::SetWorkerRunning(bool running) {
    workerRunning_ = running;
    if (!running && removalPending_) {
        FillDiskList(FillMode::kRemoval);
    }
}

DiskSources::ImagingChoice DiskSources::SelectedForImaging() const {
    ImagingChoice choice;
    const QTreeWidgetItem* row = SelectedRow();
    if (row == nullptr) {
        return choice;
    }
    for (const auto& [diskNumber, diskRow] : diskNodes_) {
        if (diskRow == row) {
            choice.wholeDiskNumber = diskNumber;
            choice.diskName = row->data(0, kDiskNameRole).toString().toStdString();
            return choice;
        }
    }
    const DiskEntry* entry = EntryOf(row);
    if (entry != nullptr && !entry->IsImage()) {
        choice.record = *entry->record;
        choice.diskName = entry->record->diskName;
    }
    return choice;
}

void DiskSources::SelectLastImage() {
    for (auto row = rows_.rbegin(); row != rows_.rend(); ++row) {
        if (row->entry->IsImage()) {
            QTreeWidgetItem* item = row->item;
            if (item->parent() != nullptr && item->parent() != imageGroupRow_) {
                item = item->parent();
            }
            list_->setCurrentItem(item);
            return;
        }
    }
}

std::vector<DiskEntry*> DiskSources::Entries() const {
    std::vector<DiskEntry*> entries;
    for (const Row& row : rows_) {
        entries.push_back(row.entry.get());
    }
    return entries;
}

QTreeWidgetItem* DiskSources::RowOf(const DiskEntry* entry) const {
    for (const Row& row : rows_) {
        if (row.entry.get() == entry) {
            return row.item;
        }
    }
    return nullptr;
}

DiskEntry* DiskSources::EntryOf(const QTreeWidgetItem* row) const {
    for (const Row& candidate : rows_) {
        if (candidate.item == row) {
            return candidate.entry.get();
        }
    }
    return nullptr;
}

}  // namespace torvane::ui
