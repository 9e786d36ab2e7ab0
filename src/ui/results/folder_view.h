// The folder view: the folder tree of the scan, deleted folders included, read from the engine a
// level at a time as the user opens folders. Checking a folder selects it with everything below
// it; recovery then copies it with its tree. The files below a checked folder are found by a walk
// of its subtree that lists a slice of records per turn of the event loop, so that checking the
// root of a big volume does not stop the window.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace torvane::ui {

class FolderView : public QObject {
    Q_OBJECT
  public:
    // A file below a checked folder: its identity (RecordId) and size.
    struct CoveredFile {
        uint64_t id = 0;
        uint64_t size = 0;
        bool operator<(const CoveredFile& other) const { return id < other.id; }
    };

    // `tree`: the page's "FolderTree".
    explicit FolderView(QTreeWidget* tree, QObject* parent = nullptr);

    // Lists the root's folders of `engine` (null: nothing), all unchecked.
    void Show(IFileRecoveryParse* engine);
    void Clear();

    // The checked folders that lie under no other checked folder, in tree order.
    std::vector<FoundFile> CheckedFolders() const;
    // The files below the checked folders, each once, by identity, and their bytes; the walks
    // still going are finished first.
    const std::vector<CoveredFile>& CoveredFiles();
    uint64_t CheckedBytes();
    // The same as far as the walks have come; Walking() tells whether one goes on, and
    // checkedChanged follows each slice.
    const std::vector<CoveredFile>& CoveredSoFar() const { return covered_; }
    uint64_t CheckedBytesSoFar() const { return checkedBytes_; }
    bool Walking() const { return walking_; }
    // How many records a slice of a walk lists at most.
    void SetWalkSlice(size_t records) { walkSlice_ = records; }
    // The children of a folder's item as the engine lists them, its subfolders then added to
    // the tree (so that each has an item); the error of the listing.
    ErrorCode ListFolder(QTreeWidgetItem* item, std::vector<FoundFile>* children);
    // The item of a folder listed directly under `parent`'s item, by identity; null for none.
    QTreeWidgetItem* ChildItem(QTreeWidgetItem* parent, const FoundFile& folder) const;
    // The folder shown by a tree item; null for another item.
    const FoundFile* FolderOf(const QTreeWidgetItem* item) const;
    // The item of a folder listed directly under `parent` (null: the root) by name; null when
    // there is none (its parent not opened yet).
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& name) const;
    // Texts of the language in use ("deleted").
    void ReapplyTexts();

  signals:
    void checkedChanged();
    // A folder of the tree became the current one.
    void folderSelected(QTreeWidgetItem* item);

  private:
    struct Folder {
        FoundFile record;
        int depth = 0;                   // 0 for a folder of the root
        bool listed = false;             // its children are in the tree
        int files = 0;                   // files in its whole subtree
        std::vector<CoveredFile> below;  // its subtree's files walked so far, sorted once done
        std::vector<std::pair<FoundFile, int>> pending;  // folders still to list, with depth
        std::unordered_set<uint64_t> seen;               // folders met on the walk
        bool started = false;
        bool counted = false;
    };
    void AddChildren(QTreeWidgetItem* parent, const FoundFile* folder, int depth);
    void Expanded(QTreeWidgetItem* item);
    void CheckChanged(QTreeWidgetItem* item, int column);
    // Walks on through the folder's subtree for its files, listing about `budget` records.
    void WalkBelow(Folder& folder, size_t budget);
    // Each checked folder below no other checked one.
    std::vector<Folder*> TopCheckedFolders() const;
    // Gathers the covered files; `budget` records are walked for each unfinished folder.
    void Recount(size_t budget);
    void WalkSlice();
    bool UnderCheckedFolder(const QTreeWidgetItem* item) const;
    QString Label(const Folder& folder) const;

    QTreeWidget* tree_ = nullptr;
    IFileRecoveryParse* engine_ = nullptr;
    std::vector<std::unique_ptr<Folder>> folders_;  // item data points into this
    std::vector<CoveredFile> covered_;              // sorted by id
    uint64_t checkedBytes_ = 0;
    bool walking_ = false;
    bool sliceQueued_ = false;
    size_t walkSlice_ = 4096;
    bool updating_ = false;
};

}  // namespace torvane::ui
