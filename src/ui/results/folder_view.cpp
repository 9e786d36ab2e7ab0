#include "ui/results/folder_view.h"

#include "ui/results/file_row_text.h"
#include "ui/results/result_lookup.h"
#include "ui/text/language_table.h"
#include "ui/text/text_format.h"

#include <QTimer>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <unordered_set>

namespace torvane::ui {

namespace {

constexpr int kFolderRole = Qt::UserRole + 1;
// Deeper than any real folder tree; a damaged relation that nests folders in a loop ends here.
constexpr int kMaxDepth = 1024;

QString ResultsText(const char* key) {
    TextSection& section = LanguageTable::Instance().GetSection("ResultsPage");
    return QString::fromStdString(LanguageTable::LookUp(section, key));
}

}  // namespace

FolderView::FolderView(QTreeWidget* tree, QObject* parent) : QObject(parent), tree_(tree) {
    if (tree_ == nullptr)
        return;
    connect(tree_, &QTreeWidget::itemExpanded, this, &FolderView::Expanded);
    connect(tree_, &QTreeWidget::itemChanged, this, &FolderView::CheckChanged);
    connect(tree_, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (FolderOf(item) != nullptr)
            emit folderSelected(item);
    });
}

void FolderView::Clear() {
    checkedBytes_ = 0;
    walking_ = false;
    covered_.clear();
    engine_ = nullptr;
    if (tree_ != nullptr) {
        updating_ = true;
        tree_->clear();
        updating_ = false;
    }
    folders_.clear();
}

void FolderView::Show(IFileRecoveryParse* engine) {
    Clear();
    engine_ = engine;
    if (engine_ != nullptr && tree_ != nullptr)
        AddChildren(nullptr, nullptr, 0);
}

QString FolderView::Label(const Folder& folder) const {
    // "Camera Roll (4)": the files a check of the folder recovers, its whole subtree's.
    const std::string name = SingleLineName(folder.record.Name());
    const auto files = static_cast<int64_t>(folder.files);
    if (folder.record.isDeleted == 0)
        return QString::fromStdString(FormatText("%s (%d)", {name, files}));
    std::string deleted = ResultsText("FolderDeleted").toStdString();
    if (deleted.empty())
        deleted = "deleted";
    return QString::fromStdString(FormatText("%s (%d, %s)", {name, files, deleted}));
}

void FolderView::AddChildren(QTreeWidgetItem* parent, const FoundFile* folder, int depth) {
    std::vector<FoundFile> children;
    if (engine_->ListChildren(folder, depth, &children) != err::kSuccess)
        return;
    const bool checked = parent != nullptr && parent->checkState(0) == Qt::Checked;
    updating_ = true;
    for (const FoundFile& child : children) {
        if (child.isFolder == 0)
            continue;
        auto entry = std::make_unique<Folder>();
        entry->record = child;
        entry->depth = depth;
        int files = 0;
        if (engine_->CountFiles(&child, depth + 1, &files) == err::kSuccess)
            entry->files = files;
        auto* item = parent != nullptr ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(tree_);
        item->setText(0, Label(*entry));
        item->setData(0, kFolderRole, QVariant::fromValue(static_cast<void*>(entry.get())));
        item->setFlags(checked
                           ? Qt::ItemIsEnabled | Qt::ItemIsSelectable
                           : Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        if (child.isDeleted != 0) {
            QFont italic = item->font(0);
            italic.setItalic(true);
            item->setFont(0, italic);
        }
        // Whether it holds folders is known only once opened; offer to open it.
        if (depth + 1 < kMaxDepth)
            item->setChildIndicatorPolicy(QTreeWidgetItem::ShowIndicator);
        folders_.push_back(std::move(entry));
    }
    updating_ = false;
}

const FoundFile* FolderView::FolderOf(const QTreeWidgetItem* item) const {
    if (item == nullptr)
        return nullptr;
    const auto* folder = static_cast<const Folder*>(item->data(0, kFolderRole).value<void*>());
    return folder != nullptr ? &folder->record : nullptr;
}

QTreeWidgetItem* FolderView::FindChild(QTreeWidgetItem* parent, const QString& name) const {
    const int count = parent != nullptr ? parent->childCount() : tree_->topLevelItemCount();
    for (int i = 0; i < count; ++i) {
        QTreeWidgetItem* item = parent != nullptr ? parent->child(i) : tree_->topLevelItem(i);
        const FoundFile* folder = FolderOf(item);
        if (folder != nullptr &&
            QString::fromUtf8(folder->Name().data(),
                              static_cast<qsizetype>(folder->Name().size())) == name)
            return item;
    }
    return nullptr;
}

QTreeWidgetItem* FolderView::ChildItem(QTreeWidgetItem* parent, const FoundFile& folder) const {
    if (parent == nullptr)
        return nullptr;
    for (int i = 0; i < parent->childCount(); ++i) {
        const FoundFile* child = FolderOf(parent->child(i));
        if (child != nullptr && RecordId(*child) == RecordId(folder))
            return parent->child(i);
    }
    return nullptr;
}

ErrorCode FolderView::ListFolder(QTreeWidgetItem* item, std::vector<FoundFile>* children) {
    children->clear();
    auto* folder =
        item != nullptr ? static_cast<Folder*>(item->data(0, kFolderRole).value<void*>()) : nullptr;
    if (folder == nullptr || engine_ == nullptr)
        return err::kInvalidParameter;
    Expanded(item);
    return engine_->ListChildren(&folder->record, folder->depth + 1, children);
}

void FolderView::Expanded(QTreeWidgetItem* item) {
    auto* folder = static_cast<Folder*>(item->data(0, kFolderRole).value<void*>());
    if (folder == nullptr || folder->listed || engine_ == nullptr)
        return;
    folder->listed = true;
    // A folder that already appears above itself is not opened again.
    for (const QTreeWidgetItem* above = item->parent(); above != nullptr; above = above->parent()) {
        if (const FoundFile* outer = FolderOf(above);
            outer != nullptr && RecordId(*outer) == RecordId(folder->record))
            return;
    }
    AddChildren(item, &folder->record, folder->depth + 1);
    if (item->childCount() == 0)
        item->setChildIndicatorPolicy(QTreeWidgetItem::DontShowIndicator);
}

void FolderView::WalkBelow(Folder& folder, size_t budget) {
    if (folder.counted || engine_ == nullptr)
        return;
    if (!folder.started) {
        folder.started = true;
        folder.pending.emplace_back(folder.record, folder.depth + 1);
        folder.seen.insert(RecordId(folder.record));
    }
    std::vector<FoundFile> children;
    size_t listed = 0;
    while (!folder.pending.empty() && listed < budget) {
        const auto [current, depth] = folder.pending.back();
        folder.pending.pop_back();
        if (engine_->ListChildren(&current, depth, &children) != err::kSuccess)
            continue;
        listed += children.size() + 1;
        for (const FoundFile& child : children) {
            if (child.isFolder == 0) {
                folder.below.push_back({RecordId(child), child.size});
            } else if (depth + 1 < kMaxDepth && folder.seen.insert(RecordId(child)).second) {
                folder.pending.emplace_back(child, depth + 1);
            }
        }
    }
    if (folder.pending.empty()) {
        std::sort(folder.below.begin(), folder.below.end());
        folder.pending.shrink_to_fit();
        folder.seen = {};
        folder.counted = true;
    }
}

bool FolderView::UnderCheckedFolder(const QTreeWidgetItem* item) const {
    for (const QTreeWidgetItem* above = item->parent(); above != nullptr; above = above->parent()) {
        if (above->checkState(0) == Qt::Checked)
            return true;
    }
    return false;
}

void FolderView::CheckChanged(QTreeWidgetItem* item, int column) {
    if (updating_ || column != 0)
        return;
    // The folders below take the state and cannot be changed on their own while it holds.
    const bool checked = item->checkState(0) == Qt::Checked;
    updating_ = true;
    std::vector<QTreeWidgetItem*> below;
    for (int i = 0; i < item->childCount(); ++i)
        below.push_back(item->child(i));
    while (!below.empty()) {
        QTreeWidgetItem* child = below.back();
        below.pop_back();
        child->setCheckState(0, checked ? Qt::Checked : Qt::Unchecked);
        Qt::ItemFlags flags = child->flags();
        child->setFlags(checked ? flags & ~Qt::ItemIsUserCheckable
                                : flags | Qt::ItemIsUserCheckable);
        for (int i = 0; i < child->childCount(); ++i)
            below.push_back(child->child(i));
    }
    updating_ = false;
    Recount(walkSlice_);
    emit checkedChanged();
}

std::vector<FolderView::Folder*> FolderView::TopCheckedFolders() const {
    std::vector<Folder*> folders;
    if (tree_ == nullptr)
        return folders;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if ((*it)->checkState(0) != Qt::Checked || UnderCheckedFolder(*it))
            continue;
        if (auto* folder = static_cast<Folder*>((*it)->data(0, kFolderRole).value<void*>()))
            folders.push_back(folder);
    }
    return folders;
}

void FolderView::Recount(size_t budget) {
    covered_.clear();
    walking_ = false;
    for (Folder* folder : TopCheckedFolders()) {
        WalkBelow(*folder, budget);
        walking_ = walking_ || !folder->counted;
        covered_.insert(covered_.end(), folder->below.begin(), folder->below.end());
    }
    // A damaged relation may show one file under two checked folders: it counts once.
    std::sort(covered_.begin(), covered_.end());
    covered_.erase(
        std::unique(covered_.begin(), covered_.end(),
                    [](const CoveredFile& a, const CoveredFile& b) { return a.id == b.id; }),
        covered_.end());
    checkedBytes_ = 0;
    for (const CoveredFile& file : covered_)
        checkedBytes_ += file.size;
    if (walking_ && !sliceQueued_) {
        sliceQueued_ = true;
        QTimer::singleShot(0, this, &FolderView::WalkSlice);
    }
}

void FolderView::WalkSlice() {
    sliceQueued_ = false;
    // A walk whose folder was unchecked, or finished by a caller, has nothing left to do.
    if (!walking_)
        return;
    Recount(walkSlice_);
    emit checkedChanged();
}

const std::vector<FolderView::CoveredFile>& FolderView::CoveredFiles() {
    if (walking_)
        Recount(SIZE_MAX);
    return covered_;
}

uint64_t FolderView::CheckedBytes() {
    CoveredFiles();
    return checkedBytes_;
}

std::vector<FoundFile> FolderView::CheckedFolders() const {
    std::vector<FoundFile> folders;
    if (tree_ == nullptr)
        return folders;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if ((*it)->checkState(0) == Qt::Checked && !UnderCheckedFolder(*it)) {
            if (const FoundFile* folder = FolderOf(*it))
                folders.push_back(*folder);
        }
    }
    return folders;
}

void FolderView::ReapplyTexts() {
    if (tree_ == nullptr)
        return;
    updating_ = true;
    for (QTreeWidgetItemIterator it(tree_); *it != nullptr; ++it) {
        if (const auto* folder =
                static_cast<const Folder*>((*it)->data(0, kFolderRole).value<void*>()))
            (*it)->setText(0, Label(*folder));
    }
    updating_ = false;
}

}  // namespace torvane::ui
