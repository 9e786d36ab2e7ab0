#include "ui/kit/notification_bridge.h"

#include "ui/kit/button_ex.h"
#include "ui/kit/list_ex.h"
#include "ui/kit/pagination.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QTreeWidget>

namespace torvane::ui {
namespace {

constexpr const char* kConnectedProperty = "torvaneNotifies";

void Send(const NotifySink& sink, QWidget* sender, const char* type, qint64 wParam = 0,
          qint64 lParam = 0, QTreeWidgetItem* item = nullptr) {
    sink(Notification{QString::fromLatin1(type), sender->objectName(), sender, item, wParam,
                      lParam});
}

void ConnectButton(QAbstractButton* button, const NotifySink& sink) {
    QObject::connect(button, &QAbstractButton::clicked, button,
                     [button, sink] { Send(sink, button, "click"); });
    QObject::connect(button, &QAbstractButton::toggled, button, [button, sink](bool checked) {
        Send(sink, button, "selectchanged", checked ? 1 : 0);
    });
    if (auto* hover = qobject_cast<ButtonEx*>(button)) {
        QObject::connect(
            hover, &ButtonEx::hotChanged, hover, [hover, sink](bool hot, QPoint position) {
                Send(sink, hover, hot ? "onhot" : "offhot", position.x(), position.y());
            });
    }
}

void ConnectTree(QTreeWidget* tree, const NotifySink& sink) {
    QObject::connect(
        tree, &QTreeWidget::currentItemChanged, tree, [tree, sink](QTreeWidgetItem* current) {
            Send(sink, tree, "itemselect", tree->indexOfTopLevelItem(current), 0, current);
        });
    QObject::connect(tree, &QTreeWidget::itemClicked, tree,
                     [tree, sink](QTreeWidgetItem* item, int column) {
                         Send(sink, tree, "itemclick", column, 0, item);
                     });
    QObject::connect(tree, &QTreeWidget::itemDoubleClicked, tree,
                     [tree, sink](QTreeWidgetItem* item, int column) {
                         Send(sink, tree, "list_item_dbclick", column, 0, item);
                     });
    QObject::connect(tree, &QTreeWidget::itemExpanded, tree, [tree, sink](QTreeWidgetItem* item) {
        Send(sink, tree, "itemexpand", 1, 0, item);
    });
    QObject::connect(tree, &QTreeWidget::itemCollapsed, tree, [tree, sink](QTreeWidgetItem* item) {
        Send(sink, tree, "itemexpand", 0, 0, item);
    });
    tree->header()->setSectionsClickable(true);
    QObject::connect(tree->header(), &QHeaderView::sectionClicked, tree,
                     [tree, sink](int section) { Send(sink, tree, "headerclick", section); });
    if (auto* list = qobject_cast<ListEx*>(tree)) {
        const char* type =
            qobject_cast<FileTree*>(tree) != nullptr ? "checkboxselectchanged" : "list_check_click";
        QObject::connect(list, &ListEx::checkChanged, list,
                         [list, sink, type](QTreeWidgetItem* item, int column) {
                             Send(sink, list, type, item->checkState(column), column, item);
                         });
    }
}

}  // namespace

void ConnectNotifications(QWidget* root, const NotifySink& sink) {
    QList<QWidget*> widgets = root->findChildren<QWidget*>();
    widgets.prepend(root);
    for (QWidget* widget : widgets) {
        // The page buttons inside a Pagination belong to it; the window hears "updatepage".
        // A control already connected is left alone, so that it never notifies twice.
        if (qobject_cast<Pagination*>(widget->parentWidget()) != nullptr ||
            widget->property(kConnectedProperty).toBool()) {
            continue;
        }
        widget->setProperty(kConnectedProperty, true);
        if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            ConnectButton(button, sink);
        } else if (auto* tree = qobject_cast<QTreeWidget*>(widget)) {
            ConnectTree(tree, sink);
        } else if (auto* pages = qobject_cast<Pagination*>(widget)) {
            QObject::connect(pages, &Pagination::pageChanged, pages,
                             [pages, sink](int page) { Send(sink, pages, "updatepage", page); });
        }
    }
}

}  // namespace torvane::ui
