// The results page: the type tree of a search's files, the file list of the chosen type or of
// the folder chosen in the folder view a page at a time, its filters, sorting and check boxes,
// the folder view and the preview pane.
//
// The files stay in the scan logs: the page keeps their references (the results list), a check
// flag per file (FileChecks) and, for the list on show, its order and the keys it was sorted
// or filtered by (NodeRows). A checked folder owns the files below it: they are counted and
// recovered with it, not again as checked files.
#pragma once

#include <QObject>
#include <QPointer>
#include <QTreeView>

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "ui/results/file_checks.h"
#include "ui/results/file_list_model.h"
#include "ui/results/file_list_sort.h"
#include "ui/results/folder_view.h"
#include "ui/results/node_rows.h"
#include "ui/results/result_lookup.h"
#include "ui/results/type_nodes.h"
#include "workflow/found_file_list.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QTabWidget;
class QTextEdit;
class QTreeWidgetItem;
class QWidget;

namespace torvane::ui {

class FileListHeader;
class FileTree;
class Pagination;

class ResultsPage : public QObject {
    Q_OBJECT
  public:
    static constexpr size_t kPageSize = 500;

    // `recoverFilePage`: the loaded "RecoverFile" layout.
    explicit ResultsPage(QWidget* recoverFilePage, QObject* parent = nullptr);
    ~ResultsPage() override;

    // Empties the checked files, the tree, the list, the folder view and the preview pane.
    void Clear();
    // Builds the type tree of `results` (which must outlive the page's use of it) and shows the
    // first type node; `engine` found them and answers folder paths and the folder view.
    void ShowResults(const workflow::FoundFileList* results, IFileRecoveryParse* engine);
    size_t ResultCount() const;
    // The files a recovery of the selection copies, each once: the checked files and those
    // below the folders checked in the folder view.
    size_t CheckedCount() const;
    uint64_t CheckedBytes() const;
    // The checked files that lie below no checked folder, in result order.
    workflow::FoundFileList CheckedFiles() const;
    // The folders checked in the folder view, each with everything below it.
    std::vector<FoundFile> CheckedFolders() const;
    void ReapplyTexts();

    // What the page shows, for the window and its tests.
    FileTree* TypeTree() const { return tree_; }
    QTreeView* FileList() const { return list_; }
    FileListModel* ListModel() const { return model_.get(); }
    Pagination* Pages() const { return pages_; }
    QCheckBox* AllBox() const;
    FolderView* Folders() const { return folders_.get(); }
    // The read-only pane that shows the preview of the selected file.
    QTextEdit* PreviewPane() const { return preview_; }
    // The type node a tree item stands for; null for a category node or another item.
    const TypeNode* NodeOf(const QTreeWidgetItem* item) const;
    const TypeNode* ShownNode() const;
    // The folder whose children the list shows; null while it shows a type node.
    const FoundFile* ListedFolder() const;
    // Where the list is while it shows a folder ("/DCIM/100CANON/").
    QLabel* Location() const { return location_; }
    // The rows of the list on show that pass the filters, in the order shown.
    size_t ShownFileCount() const { return rows_.ShownCount(); }
    // The type node of a key and the category item of a group (0 photo .. 5 other).
    QTreeWidgetItem* NodeItem(std::string_view key) const;
    QTreeWidgetItem* CategoryItem(int group) const;
    // The list sorted by a header item, as a click on it does.
    void SortBy(int column);
    // The last failed read of the scan log since the results were shown; 0 when none failed.
    // Rows and keys read before it are shown, checks that needed a record stay as they were.
    ErrorCode LastReadError() const { return lastReadError_; }

  signals:
    void selectionChanged(uint64_t bytes, size_t count);
    void previewRequested(const FoundFile& file);
    // "Recover this file" in a file row's context menu.
    void recoverOneRequested(const FoundFile& file);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void BuildTypeTree();
    void NodeSelected(QTreeWidgetItem* item);
    void ShowTypeFiles(size_t node);
    // Lists the children of a folder of the folder view, folders first.
    void ShowFolderFiles(QTreeWidgetItem* item);
    void ViewChanged(int tab);
    void RowActivated(const QModelIndex& index);
    // The context menu of a file row (none for a folder row).
    void OpenRowMenu(const QPoint& where);
    bool Showing() const { return ShownNode() != nullptr || listedItem_ != nullptr; }
    // A listed row's check box: a file below a checked folder is checked with it, a subfolder
    // shows its own check in the folder view, another file its check flag.
    FileListModel::RowCheck ListingCheck(const FoundFile& record, uint32_t index) const;
    // Checks or unchecks listed rows (positions in the listing).
    void SetListingChecked(std::span<const uint32_t> positions, bool checked);
    void FolderChecksChanged();
    // The checked results below a checked folder, sorted, and their bytes: the folder recovers
    // them.
    struct Owned {
        std::vector<uint32_t> indices;
        uint64_t bytes = 0;
    };
    Owned OwnedByFolders(const std::vector<FolderView::CoveredFile>& covered) const;
    // The bytes and the count of the files a recovery of the selection copies; `soFar` takes
    // the folders' walks as far as they have come.
    std::pair<uint64_t, size_t> Selection(bool soFar) const;
    void EnsureLookup();
    void ShowPage(int page);
    // The pagination for the rows shown, and their first page.
    void ShowFirstPage();
    // Shows which page button is the page on show.
    void MarkCurrentPage();
    void ApplyFilters();
    void RowToggled(int row, bool checked);
    void TreeCheckChanged(QTreeWidgetItem* item, int column);
    void AllBoxClicked();
    void HeaderClicked(int section);
    void CurrentRowChanged();
    void PreviewSelected(int row);
    // A folder has no preview: the pane says so.
    void ShowFolderNotice();
    void SetFilesChecked(size_t node, std::span<const uint32_t> files, bool checked);
    // The node's check box and "ChkAllListSel" from the node's checked count; the tree's
    // ancestor rule follows.
    void ShowNodeState(size_t node);
    void ShowAllBoxState();
    void Summarize();
    void NoteRead(ErrorCode code);
    RowFilter FilterOfFields() const;
    void SetCategoryTexts();

    QWidget* page_ = nullptr;
    FileTree* tree_ = nullptr;
    QPointer<QTreeView> list_;  // checked on destruction: the page may go first
    FileListHeader* header_ = nullptr;
    QTextEdit* preview_ = nullptr;
    Pagination* pages_ = nullptr;
    QLineEdit* nameFilter_ = nullptr;
    QLineEdit* sizeMin_ = nullptr;
    QLineEdit* sizeMax_ = nullptr;
    QTabWidget* views_ = nullptr;
    QLabel* location_ = nullptr;
    std::unique_ptr<FileListModel> model_;
    std::unique_ptr<FolderView> folders_;

    const workflow::FoundFileList* results_ = nullptr;
    IFileRecoveryParse* engine_ = nullptr;
    std::vector<TypeNode> nodes_;
    std::vector<QTreeWidgetItem*> nodeItems_;  // parallel to nodes_
    std::array<QTreeWidgetItem*, 6> categoryItems_{};
    FileChecks checks_;
    // The type node of each result (kNoNode for one shown under none).
    static constexpr uint32_t kNoNode = UINT32_MAX;
    std::vector<uint32_t> nodeOfFile_;
    ResultLookup lookup_;  // built when the folder view is first used

    // The folder listed, its children (folders first), their result indices and positions.
    QTreeWidgetItem* listedItem_ = nullptr;
    std::vector<FoundFile> listing_;
    std::vector<uint32_t> listingIndices_;
    std::vector<uint32_t> listingRows_;

    size_t shownNode_ = SIZE_MAX;
    NodeRows rows_;
    // Each header item's direction of its last sort (0 before any).
    std::array<int, kFileColumnCount> directions_{};
    bool updatingTree_ = false;
    ErrorCode lastReadError_ = err::kSuccess;
};

}  // namespace torvane::ui
