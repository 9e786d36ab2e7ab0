#include "app/placeholder_window.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace torvane::app {

PlaceholderWindow::PlaceholderWindow(const PlaceholderTexts& texts, const QStringList& images,
                                     QWidget* parent)
    : QMainWindow(parent) {
    setWindowTitle("Free Torvane");
    setMinimumSize(1000, 650);
    resize(1000, 650);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);

    auto* name = new QLabel(texts.productName, content);
    name->setObjectName("LblProductName");
    QFont nameFont = name->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2);
    nameFont.setBold(true);
    name->setFont(nameFont);
    layout->addWidget(name);

    auto* notice = new QLabel(texts.notice, content);
    notice->setObjectName("TxtMainInfo");
    notice->setWordWrap(true);
    layout->addWidget(notice);

    if (!images.isEmpty()) {
        auto* list = new QLabel(texts.imagesHeading + "\n" + images.join('\n'), content);
        list->setObjectName("TxtImages");
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(list);
    }
    layout->addStretch(1);
    setCentralWidget(content);
}

}  // namespace torvane::app
