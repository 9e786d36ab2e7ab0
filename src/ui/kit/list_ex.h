#pragma once

#include <QTreeWidget>

namespace torvane::ui {

// Tag "ListEx": a list of rows that may hold rows under them (a tree list with columns and a
// header). Besides QTreeWidget's signals it reports when a row's check box changed.
class ListEx : public QTreeWidget {
    Q_OBJECT
  public:
    explicit ListEx(QWidget* parent = nullptr);

  signals:
    void checkChanged(QTreeWidgetItem* item, int column);

  protected:
    // Called when the check box of item changed; the default reports it.
    virtual void OnCheckChanged(QTreeWidgetItem* item, int column);
};

// Tag "DiskList": the list of disks, partitions and image files.
class DiskList : public ListEx {
    Q_OBJECT
  public:
    explicit DiskList(QWidget* parent = nullptr);
};

// Tag "FileTree": the tree of found file types with a check box on every node. Nodes are named
// by the text in column 0's NodeNameRole, so that a language section can reach them.
//
// A node's check box, changed by the user or the program, is given to all its descendants (none
// of them half-checked), and every ancestor then shows checked when all its children are
// checked, half-checked when some are checked or half-checked, unchecked when none is. Only the
// changed node is reported.
class FileTree : public ListEx {
    Q_OBJECT
  public:
    static constexpr int kNodeNameRole = Qt::UserRole + 1;
    explicit FileTree(QWidget* parent = nullptr);
    QTreeWidgetItem* FindNode(const QString& name) const;

  protected:
    void OnCheckChanged(QTreeWidgetItem* item, int column) override;

  private:
    bool propagating_ = false;
};

}  // namespace torvane::ui
