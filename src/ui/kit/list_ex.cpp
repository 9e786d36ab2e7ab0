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
                    emit checkChanged(itemFromIndex(index), index.column());
                }
            });
}

DiskList::DiskList(QWidget* parent) : ListEx(parent) {
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
}

FileTree::FileTree(QWidget* parent) : ListEx(parent) {
    setHeaderHidden(true);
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
