#include "ui/results/file_list_model.h"

#include "ui/results/file_row_text.h"
#include "ui/text/language_table.h"
#include "ui/text/size_text.h"

namespace torvane::ui {

namespace {

QString FromUtf8(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

}  // namespace

FileListModel::FileListModel(QObject* parent) : QAbstractTableModel(parent) {
    RefreshHeader();
}

void FileListModel::SetSource(const workflow::FoundFileList* results, IFileRecoveryParse* engine,
                              const std::vector<uint8_t>* checked) {
    Clear();
    results_ = results;
    engine_ = engine;
    checked_ = checked;
}

ErrorCode FileListModel::ShowRows(std::span<const uint32_t> indices, const QIcon& icon) {
    beginResetModel();
    icon_ = icon;
    folderIcon_ = icon;
    check_ = nullptr;
    records_.clear();
    indices_.clear();
    ErrorCode code = err::kSuccess;
    if (results_ != nullptr) {
        code = results_->ReadAt(indices, &records_);
        indices_.assign(indices.begin(), indices.begin() + static_cast<ptrdiff_t>(records_.size()));
    }
    FillTexts();
    endResetModel();
    return code;
}

void FileListModel::ShowListing(std::vector<FoundFile> records, std::vector<uint32_t> indices,
                                const QIcon& fileIcon, const QIcon& folderIcon, RowCheckFn check) {
    beginResetModel();
    icon_ = fileIcon;
    folderIcon_ = folderIcon;
    check_ = std::move(check);
    records_ = std::move(records);
    indices_ = std::move(indices);
    indices_.resize(records_.size(), kNoResult);
    FillTexts();
    endResetModel();
}

void FileListModel::FillTexts() {
    texts_.clear();
    texts_.reserve(records_.size());
    for (const FoundFile& record : records_)
        texts_.push_back(TextsOf(record));
}

FileListModel::RowCheck FileListModel::CheckOf(size_t row) const {
    if (check_)
        return check_(records_[row], indices_[row]);
    const bool on = checked_ != nullptr && (*checked_)[indices_[row]] != 0;
    return {on ? Qt::Checked : Qt::Unchecked, true};
}

void FileListModel::Clear() {
    beginResetModel();
    indices_.clear();
    records_.clear();
    texts_.clear();
    check_ = nullptr;
    endResetModel();
}

FileListModel::RowTexts FileListModel::TextsOf(const FoundFile& file) const {
    RowTexts texts;
    texts.name = FromUtf8(SingleLineName(file.Name()));
    texts.size =
        file.isFolder != 0 ? QString() : FromUtf8(FormatSize(static_cast<int64_t>(file.size)));
    texts.modified = FromUtf8(TimeColumnText(file.writeTime));
    texts.created = FromUtf8(TimeColumnText(file.creationTime));
    texts.path = FromUtf8(FolderPathText(engine_, file));
    texts.type = FromUtf8(SingleLineName(TypeColumnText(file)));
    return texts;
}

const FoundFile* FileListModel::RecordAt(int row) const {
    if (row < 0 || static_cast<size_t>(row) >= records_.size())
        return nullptr;
    return &records_[static_cast<size_t>(row)];
}

void FileListModel::RefreshChecks() {
    if (!records_.empty())
        emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

void FileListModel::RefreshHeader() {
    TextSection& section = LanguageTable::Instance().GetSection("MainWnd");
    for (int column = 1; column < kFileColumnCount; ++column) {
        const std::string key = FileColumnKey(static_cast<FileColumn>(column));
        const std::string& text = LanguageTable::LookUp(section, key);
        header_[static_cast<size_t>(column)] =
            text.empty() ? QString::fromStdString(key) : QString::fromStdString(text);
    }
    emit headerDataChanged(Qt::Horizontal, 0, kFileColumnCount - 1);
}

void FileListModel::SetSortedColumn(int column, int direction) {
    sortedColumn_ = column;
    sortedDirection_ = direction;
    emit headerDataChanged(Qt::Horizontal, 0, kFileColumnCount - 1);
}

int FileListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(records_.size());
}

int FileListModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kFileColumnCount;
}

QVariant FileListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || static_cast<size_t>(index.row()) >= records_.size())
        return {};
    const auto row = static_cast<size_t>(index.row());
    const auto column = static_cast<FileColumn>(index.column());
    if (column == FileColumn::kCheck) {
        if (role == Qt::CheckStateRole)
            return CheckOf(row).state;
        if (role == Qt::AccessibleTextRole)
            return texts_[row].name;
        return {};
    }
    if (role == Qt::DecorationRole && column == FileColumn::kName)
        return records_[row].isFolder != 0 ? folderIcon_ : icon_;
    if (role == Qt::TextAlignmentRole && column == FileColumn::kSize)
        return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
    if (role != Qt::DisplayRole && role != Qt::ToolTipRole)
        return {};
    const RowTexts& texts = texts_[row];
    switch (column) {
        case FileColumn::kName: return texts.name;
        case FileColumn::kSize: return texts.size;
        case FileColumn::kModified: return texts.modified;
        case FileColumn::kCreated: return texts.created;
        case FileColumn::kPath: return texts.path;
        case FileColumn::kType: return texts.type;
        case FileColumn::kCheck: break;
    }
    return {};
}

bool FileListModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || index.column() != 0 || role != Qt::CheckStateRole ||
        static_cast<size_t>(index.row()) >= records_.size() ||
        !CheckOf(static_cast<size_t>(index.row())).checkable)
        return false;
    emit checkToggled(index.row(), value.toInt() == Qt::Checked);
    return true;
}

Qt::ItemFlags FileListModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == 0 && static_cast<size_t>(index.row()) < records_.size() &&
        CheckOf(static_cast<size_t>(index.row())).checkable)
        flags |= Qt::ItemIsUserCheckable;
    return flags;
}

QVariant FileListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= kFileColumnCount)
        return {};
    if (role == Qt::DisplayRole)
        return header_[static_cast<size_t>(section)];
    if (role == Qt::InitialSortOrderRole && section == sortedColumn_)
        return sortedDirection_ == 1 ? Qt::AscendingOrder : Qt::DescendingOrder;
    return {};
}

}  // namespace torvane::ui
