// The rows of the file list: one page of a type node's files, read from the scan logs when the
// page is shown, or one page of a folder's children as the engine listed them. Check states live
// with the page's owner (a flag per found file), so that they act on the whole node and survive
// paging, sorting and filtering.
#pragma once

#include <QAbstractTableModel>
#include <QIcon>

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "ui/results/file_list_sort.h"
#include "workflow/found_file_list.h"

namespace torvane::ui {

class FileListModel : public QAbstractTableModel {
    Q_OBJECT
  public:
    // The result index of a listed row that is none of the search's results: a folder, or a
    // file of a type the search did not take.
    static constexpr uint32_t kNoResult = UINT32_MAX;
    // A listed row's check box, as the page decides it.
    struct RowCheck {
        Qt::CheckState state = Qt::Unchecked;
        bool checkable = false;
    };
    using RowCheckFn = std::function<RowCheck(const FoundFile& record, uint32_t index)>;

    explicit FileListModel(QObject* parent = nullptr);

    // `checked` holds a flag per found file of `results`; all three outlive the model's use.
    void SetSource(const workflow::FoundFileList* results, IFileRecoveryParse* engine,
                   const std::vector<uint8_t>* checked);
    // Shows the files at these indices of the results, with the node's icon; the error of the
    // scan-log read (the rows read before it are shown).
    ErrorCode ShowRows(std::span<const uint32_t> indices, const QIcon& icon);
    // Shows children of a folder: their records, each with its result index (kNoResult for
    // none), the icons of files and folders, and where each row's check box comes from.
    void ShowListing(std::vector<FoundFile> records, std::vector<uint32_t> indices,
                     const QIcon& fileIcon, const QIcon& folderIcon, RowCheckFn check);
    void Clear();

    const FoundFile* RecordAt(int row) const;
    // The index into the results of a row (kNoResult for a listed row that has none).
    uint32_t IndexAt(int row) const { return indices_[static_cast<size_t>(row)]; }
    // The check flags changed outside the model.
    void RefreshChecks();
    // The header texts of the language in use.
    void RefreshHeader();
    // The sorted column and its direction (1 ascending, otherwise descending); -1 for none.
    void SetSortedColumn(int column, int direction);
    int SortedColumn() const { return sortedColumn_; }
    int SortedDirection() const { return sortedDirection_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

  signals:
    // The user clicked a row's check box.
    void checkToggled(int row, bool checked);

  private:
    struct RowTexts {
        QString name, size, modified, created, path, type;
    };
    RowTexts TextsOf(const FoundFile& file) const;
    void FillTexts();
    RowCheck CheckOf(size_t row) const;

    const workflow::FoundFileList* results_ = nullptr;
    IFileRecoveryParse* engine_ = nullptr;
    const std::vector<uint8_t>* checked_ = nullptr;
    std::vector<uint32_t> indices_;
    std::vector<FoundFile> records_;
    std::vector<RowTexts> texts_;
    QIcon icon_;
    QIcon folderIcon_;
    RowCheckFn check_;  // set for a listing
    std::array<QString, kFileColumnCount> header_;
    int sortedColumn_ = -1;
    int sortedDirection_ = 0;
};

}  // namespace torvane::ui
