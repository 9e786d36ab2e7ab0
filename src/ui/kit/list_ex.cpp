#include "ui/kit/list_ex.h"

#include <QTreeWidgetItemIterator>

namespace torvane::ui {

ListEx::ListEx(QWidget* parent) : QTreeWidget(parent) {
    connect(model(), &QAbstractItemModel::dataChanged, this,
            [this](const QModelIndex& topLeft, const QModelIndex& bottomRight,
                   const QList<int>& roles) {
                if (!roles.contains(Qt::CheckStateRole)) {
                    return;
                }
                for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
                    const QModelIndex index = topLeft.sibling(row, topLeft.column());
                    OnCheckChanged(itemFromIndex(index), index.column());
                }
            });
}

void ListEx::OnCheckChanged(QTreeWidgetItem* item, int column) {
    emit checkChanged(item, column);
}

DiskList::DiskList(QWidget* parent) : ListEx(parent) {
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
}

FileTree::FileTree(QWidget* parent) : ListEx(parent) {
    setHeaderHidden(true);
}

namespace {

void SetSubtree(QTreeWidgetItem* node, int column, Qt::CheckState state) {
    for (int i = 0; i < node->childCount(); ++i) {
        node->child(i)->setCheckState(column, state);
        SetSubtree(node->child(i), column, state);
    }
}

Qt::CheckState StateOfChildren(const QTreeWidgetItem* node, int column) {
    int checked = 0;
    bool anyHalf = false;
    for (int i = 0; i < node->childCount(); ++i) {
        const Qt::CheckState state = node->child(i)->checkState(column);
        checked += state == Qt::Checked ? 1 : 0;
        anyHalf = anyHalf || state == Qt::PartiallyChecked;
    }
    if (checked == node->childCount()) {
        return Qt::Checked;
    }
    return checked > 0 || anyHalf ? Qt::PartiallyChecked : Qt::Unchecked;
}

}  // namespace

void FileTree::OnCheckChanged(QTreeWidgetItem* item, int column) {
    if (propagating_) {
        return;
    }
    propagating_ = true;
    const Qt::CheckState state = item->checkState(column);
    if (item->childCount() > 0 && state != Qt::PartiallyChecked) {
        SetSubtree(item, column, state);
    }
    for (QTreeWidgetItem* parent = item->parent(); parent != nullptr; parent = parent->parent()) {
        parent->setCheckState(column, StateOfChildren(parent, column));
    }
    propagating_ = false;
    emit checkChanged(item, column);
}

QTreeWidgetItem* FileTree::FindNode(const QString& name) const {
    for (QTreeWidgetItemIterator it(const_cast<FileTree*>(this)); *it != nullptr; ++it) {
        if ((*it)->data(0, kNodeNameRole).toString() == name) {
            return *it;
        }
    }
    return nullptr;
}

}  // namespace torvane::ui
