#pragma once

#include <QTimer>
#include <QTreeWidget>

#include <vector>

namespace torvane::ui {

// Tag "ListEx": a list of rows that may hold rows under them (a tree list with columns and a
// header). Besides QTreeWidget's signals it reports when a row's check box changed.
//
// Rows form a tree of nodes. The root is nullptr (level -1); rows directly under it are at
// level 0 and start expanded, deeper rows start collapsed. A row is visible when it is not
// hidden and every row above it is expanded. The expanded flag of a node is its own, also for a
// node without rows under it.
//
// The mouse wheel scrolls smoothly: each notch sets a speed (-100 .. 100, up is positive) that
// decays over a few 50 ms ticks along an ease-in-out curve.
class ListEx : public QTreeWidget {
    Q_OBJECT
  public:
    // A name for a row, so that code and language sections can find it.
    static constexpr int kNodeNameRole = Qt::UserRole + 1;
    static constexpr int kScrollTickMs = 50;

    explicit ListEx(QWidget* parent = nullptr);

    // Puts `row` under `parent` (nullptr: the root) after the parent's last row and returns it.
    // The list takes ownership.
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, QTreeWidgetItem* row);
    // Expands or collapses a node; nothing for the root or when the flag already has the value.
    void SetChildVisible(QTreeWidgetItem* node, bool expanded);
    // Removes the node with every row under it and clears the selection.
    void RemoveNode(QTreeWidgetItem* node);
    static int NodeLevel(const QTreeWidgetItem* node);
    bool NodeExpanded(const QTreeWidgetItem* node) const;
    bool RowVisible(const QTreeWidgetItem* row) const;
    // Every row in list order (a row, then the rows under it), hidden ones included.
    std::vector<QTreeWidgetItem*> Rows() const;
    QTreeWidgetItem* FindNode(const QString& name) const;

    // The wheel state, for the timer and for tests.
    int ScrollSpeed() const { return speed_; }
    int ScrollTicksLeft() const { return ticksLeft_; }
    int ScrollTickTotal() const { return tickTotal_; }
    bool ScrollTimerActive() const { return scrollTimer_.isActive(); }
    // The pixels the next tick moves; 0 when no ticks run.
    int CurrentScrollStep() const;
    // 2x^2 below one half, 1 - 2(x - 1)^2 from there.
    static double ScrollEase(double x);
    // One notch of the wheel: up (towards the top) or down.
    void WheelNotch(bool up);
    // One timer tick of the smooth scroll.
    void AdvanceScroll();

  signals:
    void checkChanged(QTreeWidgetItem* item, int column);

  protected:
    // Called when the check box of item changed; the default reports it.
    virtual void OnCheckChanged(QTreeWidgetItem* item, int column);
    void wheelEvent(QWheelEvent* event) override;

  private:
    void StopScroll();

    int speed_ = 0;
    int tickTotal_ = 0;
    int ticksLeft_ = 0;
    int wheelRemainder_ = 0;
    QTimer scrollTimer_;
};

// Tag "DiskList": the list of disks, partitions and image files. Its rows are image-and-text
// rows (MakeImageTextRow): 30 pixels high, every column drawn from the kit's markup, with an
// optional picture (an image string) in column 0.
class DiskList : public ListEx {
    Q_OBJECT
  public:
    // Column texts in markup; Qt::DisplayRole holds their plain text.
    static constexpr int kMarkupRole = Qt::UserRole + 2;
    // The image string of the row's picture, on column 0.
    static constexpr int kImageRole = Qt::UserRole + 3;
    static constexpr int kRowHeight = 30;
    explicit DiskList(QWidget* parent = nullptr);
};

// A row for a DiskList: one markup text per column and a picture (an image string, may be empty).
QTreeWidgetItem* MakeImageTextRow(const QStringList& markupColumns, const QString& image = {});
// Replaces the markup text of one column of such a row.
void SetRowMarkup(QTreeWidgetItem* row, int column, const QString& markup);

// Tag "FileTree": the tree of found file types with a check box on every node. Nodes are named
// by the text in column 0's kNodeNameRole, so that a language section can reach them.
//
// A node's check box, changed by the user or the program, is given to all its descendants (none
// of them half-checked), and every ancestor then shows checked when all its children are
// checked, half-checked when some are checked or half-checked, unchecked when none is. Only the
// changed node is reported.
class FileTree : public ListEx {
    Q_OBJECT
  public:
    explicit FileTree(QWidget* parent = nullptr);

  protected:
    void OnCheckChanged(QTreeWidgetItem* item, int column) override;

  private:
    bool propagating_ = false;
};

}  // namespace torvane::ui
