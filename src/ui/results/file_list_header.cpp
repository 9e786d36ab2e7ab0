#include "ui/results/file_list_header.h"

#include "ui/kit/image_string.h"

#include <QCheckBox>
#include <QPainter>

namespace torvane::ui {

namespace {

constexpr int kArrowWidth = 13;

}  // namespace

FileListHeader::FileListHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {
    setSectionsClickable(true);
    setHighlightSections(false);
    allBox_ = new QCheckBox(viewport());
    allBox_->setObjectName("ChkAllListSel");
    allBox_->setTristate(true);
    allBox_->setAccessibleName(tr("Check all files"));
    connect(this, &QHeaderView::sectionResized, this, &FileListHeader::PlaceAllBox);
    connect(this, &QHeaderView::geometriesChanged, this, &FileListHeader::PlaceAllBox);
    connect(this, &QHeaderView::sectionMoved, this, &FileListHeader::PlaceAllBox);
}

void FileListHeader::SetSortPicture(int section, int direction) {
    sortSection_ = section;
    sortDirection_ = direction;
    viewport()->update();
}

QString FileListHeader::SectionImage(int section) const {
    if (section != sortSection_)
        return "file='ResultsPage/list_header_bg.png' corner='0,1,0,1'";
    return sortDirection_ == 1 ? "file='ResultsPage/list_header_asc.png' corner='0,1,13,1'"
                               : "file='ResultsPage/list_header_desc.png' corner='0,1,13,1'";
}

void FileListHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    const std::optional<ImageString> image = ParseImageString(SectionImage(logicalIndex));
    const QPixmap pixmap = image ? LoadSkinPixmap(image->file, devicePixelRatioF()) : QPixmap();
    if (pixmap.isNull()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    painter->save();
    DrawImage(*painter, rect, *image, pixmap);
    const QString text = model() != nullptr
                             ? model()->headerData(logicalIndex, orientation()).toString()
                             : QString();
    const QRect textRect = rect.adjusted(6, 0, -kArrowWidth - 2, 0);
    painter->setPen(palette().color(QPalette::ButtonText));
    painter->drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft,
                      fontMetrics().elidedText(text, Qt::ElideRight, textRect.width()));
    painter->restore();
}

void FileListHeader::resizeEvent(QResizeEvent* event) {
    QHeaderView::resizeEvent(event);
    PlaceAllBox();
}

void FileListHeader::PlaceAllBox() {
    const QSize box = allBox_->sizeHint();
    const int x = sectionViewportPosition(0) + (sectionSize(0) - box.width()) / 2;
    allBox_->setGeometry(std::max(0, x), (height() - box.height()) / 2, box.width(), box.height());
}

}  // namespace torvane::ui
