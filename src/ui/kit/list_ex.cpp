#include "ui/kit/list_ex.h"

#include "ui/kit/image_string.h"
#include "ui/kit/markup.h"

#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTreeWidgetItemIterator>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace torvane::ui {

namespace {

// The node's own expanded flag; Qt's expanded state of the row follows it.
constexpr int kExpandedRole = Qt::UserRole + 4;
constexpr int kWheelNotch = 120;
constexpr int kMaxSpeed = 100;

void SetExpandedFlag(QTreeWidgetItem* node, bool expanded) {
    node->setData(0, kExpandedRole, expanded);
    node->setExpanded(expanded);
}

}  // namespace

ListEx::ListEx(QWidget* parent) : QTreeWidget(parent) {
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    scrollTimer_.setInterval(kScrollTickMs);
    connect(&scrollTimer_, &QTimer::timeout, this, &ListEx::AdvanceScroll);
    // The user's clicks on the branch sign change the flag as SetChildVisible does.
    connect(this, &QTreeWidget::itemExpanded, this,
            [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, true); });
    connect(this, &QTreeWidget::itemCollapsed, this,
            [](QTreeWidgetItem* item) { item->setData(0, kExpandedRole, false); });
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

QTreeWidgetItem* ListEx::AddNode(QTreeWidgetItem* parent, QTreeWidgetItem* row) {
    if (row == nullptr) {
        return nullptr;
    }
    if (parent == nullptr) {
        addTopLevelItem(row);
    } else {
        parent->addChild(row);
    }
    SetExpandedFlag(row, parent == nullptr);
    return row;
}

void ListEx::SetChildVisible(QTreeWidgetItem* node, bool expanded) {
    if (node == nullptr || NodeExpanded(node) == expanded) {
        return;
    }
    SetExpandedFlag(node, expanded);
}

void ListEx::RemoveNode(QTreeWidgetItem* node) {
    if (node == nullptr) {
        return;
    }
    while (node->childCount() > 0) {
        RemoveNode(node->child(node->childCount() - 1));
    }
    clearSelection();
    delete node;
}

int ListEx::NodeLevel(const QTreeWidgetItem* node) {
    int level = -1;
    for (; node != nullptr; node = node->parent()) {
        ++level;
    }
    return level;
}

bool ListEx::NodeExpanded(const QTreeWidgetItem* node) const {
    return node != nullptr && node->data(0, kExpandedRole).toBool();
}

bool ListEx::RowVisible(const QTreeWidgetItem* row) const {
    if (row == nullptr || row->isHidden()) {
        return false;
    }
    for (const QTreeWidgetItem* above = row->parent(); above != nullptr; above = above->parent()) {
        if (above->isHidden() || !NodeExpanded(above)) {
            return false;
        }
    }
    return true;
}

std::vector<QTreeWidgetItem*> ListEx::Rows() const {
    std::vector<QTreeWidgetItem*> rows;
    for (QTreeWidgetItemIterator it(const_cast<ListEx*>(this)); *it != nullptr; ++it) {
        rows.push_back(*it);
    }
    return rows;
}

QTreeWidgetItem* ListEx::FindNode(const QString& name) const {
    for (QTreeWidgetItem* row : Rows()) {
        if (row->data(0, kNodeNameRole).toString() == name) {
            return row;
        }
    }
    return nullptr;
}

double ListEx::ScrollEase(double x) {
    return x < 0.5 ? 2 * x * x : 1 - 2 * (x - 1) * (x - 1);
}

int ListEx::CurrentScrollStep() const {
    if (ticksLeft_ <= 0 || tickTotal_ <= 0) {
        return 0;
    }
    return static_cast<int>(ScrollEase(static_cast<double>(ticksLeft_) / tickTotal_) * speed_);
}

void ListEx::WheelNotch(bool up) {
    // Turning the wheel against the running scroll brakes harder than adding to it.
    const int step = CurrentScrollStep();
    if (up) {
        speed_ = step + (speed_ < 0 ? 16 : 10);
    } else {
        speed_ = step - (speed_ > 0 ? 16 : 10);
    }
    speed_ = std::clamp(speed_, -kMaxSpeed, kMaxSpeed);
    tickTotal_ = ticksLeft_ = 4 * static_cast<int>(std::sqrt(std::abs(speed_)));
    scrollTimer_.start();
}

void ListEx::AdvanceScroll() {
    if (ticksLeft_ <= 0) {
        StopScroll();
        return;
    }
    --ticksLeft_;
    const int step = CurrentScrollStep();
    QScrollBar* bar = verticalScrollBar();
    if ((step > 0 && bar->value() > bar->minimum()) ||
        (step < 0 && bar->value() < bar->maximum())) {
        bar->setValue(bar->value() - step);
    } else {
        StopScroll();
    }
}

void ListEx::StopScroll() {
    speed_ = 0;
    tickTotal_ = 0;
    ticksLeft_ = 0;
    scrollTimer_.stop();
}

void ListEx::wheelEvent(QWheelEvent* event) {
    // Fine-grained wheels and touchpads send parts of a notch; they count once they add up.
    wheelRemainder_ += event->angleDelta().y();
    while (std::abs(wheelRemainder_) >= kWheelNotch) {
        const bool up = wheelRemainder_ > 0;
        WheelNotch(up);
        wheelRemainder_ += up ? -kWheelNotch : kWheelNotch;
    }
    event->accept();
}

namespace {

// Paints DiskList rows: the picture of column 0 where its image string says, then the column's
// markup after it, vertically centred, single-line, ending in an ellipsis where it is cut.
class ImageTextRowDelegate : public QStyledItemDelegate {
  public:
    static constexpr int kCellRightPadding = 6;
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(DiskList::kRowHeight);
        return size;
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QVariant markup = index.data(DiskList::kMarkupRole);
        if (!markup.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem base = option;
        initStyleOption(&base, index);
        base.text.clear();
        const QWidget* widget = option.widget;
        QStyle* style = widget != nullptr ? widget->style() : nullptr;
        if (style != nullptr) {
            style->drawControl(QStyle::CE_ItemViewItem, &base, painter, widget);
        }
        // Some room at the right keeps a cut text apart from the next column.
        QRect area = option.rect.adjusted(0, 0, -kCellRightPadding, 0);
        if (const auto image = ParseImageString(index.data(DiskList::kImageRole).toString())) {
            DrawImage(*painter, option.rect, *image);
            if (image->dest) {
                area.setLeft(option.rect.left() + image->dest->right() + 4);
            }
        }
        const QColor color = option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text);
        const FontTable fonts = DefaultFontTable(option.font);
        const QString text = markup.toString();
        const QSize used = PaintMarkup(nullptr, area, text, option.font, color, fonts);
        area.setTop(area.top() + std::max(0, (area.height() - used.height()) / 2));
        QRect clip = area;
        painter->save();
        // A text wider than its cell ends in an ellipsis where it is cut.
        if (used.width() > area.width()) {
            const QString ellipsis(QChar(0x2026));
            const int ellipsisWidth = QFontMetrics(option.font).horizontalAdvance(ellipsis);
            clip.setRight(clip.right() - ellipsisWidth);
            painter->setPen(color);
            painter->setFont(option.font);
            painter->drawText(
                QRect(clip.right() + 1, option.rect.top(), ellipsisWidth, option.rect.height()),
                Qt::AlignVCenter | Qt::AlignLeft, ellipsis);
        }
        painter->setClipRect(clip);
        PaintMarkup(painter, area, text, option.font, color, fonts);
        painter->restore();
    }
};

}  // namespace

DiskList::DiskList(QWidget* parent) : ListEx(parent) {
    setRootIsDecorated(true);
    setAllColumnsShowFocus(true);
    setUniformRowHeights(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setItemDelegate(new ImageTextRowDelegate(this));
}

QTreeWidgetItem* MakeImageTextRow(const QStringList& markupColumns, const QString& image) {
    auto* row = new QTreeWidgetItem();
    for (int column = 0; column < markupColumns.size(); ++column) {
        SetRowMarkup(row, column, markupColumns[column]);
    }
    if (!image.isEmpty()) {
        row->setData(0, DiskList::kImageRole, image);
    }
    return row;
}

void SetRowMarkup(QTreeWidgetItem* row, int column, const QString& markup) {
    row->setData(column, DiskList::kMarkupRole, markup);
    row->setText(column, MarkupPlainText(markup));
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

}  // namespace torvane::ui
