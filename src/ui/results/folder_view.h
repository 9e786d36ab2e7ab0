// The folder view: the folder tree of the scan, deleted folders included, read from the engine a
// level at a time as the user opens folders. Checking a folder selects it with everything below
// it; recovery then copies it with its tree.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"

class QTreeWidget;
class QTreeWidgetItem;

namespace torvane::ui {

class FolderView : public QObject {
    Q_OBJECT
  public:
    // `tree`: the page's "FolderTree".
    explicit FolderView(QTreeWidget* tree, QObject* parent = nullptr);

    // Lists the root's folders of `engine` (null: nothing), all unchecked.
    void Show(IFileRecoveryParse* engine);
    void Clear();

    // The checked folders that lie under no other checked folder, in tree order.
    std::vector<FoundFile> CheckedFolders() const;
    // The bytes of the files below the checked folders.
    uint64_t CheckedBytes() const { return checkedBytes_; }
    // The folder shown by a tree item; null for another item.
    const FoundFile* FolderOf(const QTreeWidgetItem* item) const;
    // The item of a folder listed directly under `parent` (null: the root) by name; null when
    // there is none (its parent not opened yet).
    QTreeWidgetItem* FindChild(QTreeWidgetItem* parent, const QString& name) const;
    // Texts of the language in use ("deleted").
    void ReapplyTexts();

  signals:
    void checkedChanged();
    // The user selected a folder of the tree.
    void folderSelected(const FoundFile& folder);

  private:
    struct Folder {
        FoundFile record;
        int depth = 0;        // 0 for a folder of the root
        bool listed = false;  // its children are in the tree
        int files = 0;        // files in its whole subtree
        uint64_t bytes = 0;   // its files' bytes, once counted
        bool counted = false;
    };
    void AddChildren(QTreeWidgetItem* parent, const FoundFile* folder, int depth);
    void Expanded(QTreeWidgetItem* item);
    void CheckChanged(QTreeWidgetItem* item, int column);
    uint64_t BytesBelow(Folder& folder);
    bool UnderCheckedFolder(const QTreeWidgetItem* item) const;
    void Recount();
    QString Label(const Folder& folder) const;

    QTreeWidget* tree_ = nullptr;
    IFileRecoveryParse* engine_ = nullptr;
    std::vector<std::unique_ptr<Folder>> folders_;  // item data points into this
    uint64_t checkedBytes_ = 0;
    bool updating_ = false;
};

}  // namespace torvane::ui
