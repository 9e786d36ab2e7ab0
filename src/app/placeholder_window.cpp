#include "app/placeholder_window.h"

#include "ui/kit/language_switch.h"

#include <QFont>
#include <QLabel>
#include <QVBoxLayout>

namespace torvane::app {

PlaceholderWindow::PlaceholderWindow(std::function<PlaceholderTexts()> texts,
                                     const QStringList& images, QWidget* parent)
    : QMainWindow(parent), texts_(std::move(texts)) {
    setWindowTitle("Free Torvane");
    setMinimumSize(1000, 650);
    resize(1000, 650);

    auto* content = new QWidget(this);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(40, 40, 40, 40);

    productName_ = new QLabel(content);
    productName_->setObjectName("LblProductName");
    QFont nameFont = productName_->font();
    nameFont.setPointSizeF(nameFont.pointSizeF() * 2);
    nameFont.setBold(true);
    productName_->setFont(nameFont);
    layout->addWidget(productName_);

    notice_ = new QLabel(content);
    notice_->setObjectName("TxtMainInfo");
    notice_->setWordWrap(true);
    layout->addWidget(notice_);

    if (!images.isEmpty()) {
        imagesHeading_ = new QLabel(content);
        imagesHeading_->setObjectName("TxtImagesHeading");
        layout->addWidget(imagesHeading_);
        auto* list = new QLabel(images.join('\n'), content);
        list->setObjectName("TxtImages");
        list->setTextInteractionFlags(Qt::TextSelectableByMouse);
        layout->addWidget(list);
    }
    layout->addStretch(1);
    setCentralWidget(content);

    ShowTexts();
    connect(&ui::LanguageNotifier::Instance(), &ui::LanguageNotifier::LanguageChanged, this,
            &PlaceholderWindow::ShowTexts);
}

void PlaceholderWindow::ShowTexts() {
    const PlaceholderTexts texts = texts_();
    productName_->setText(texts.productName);
    notice_->setText(texts.notice);
    if (imagesHeading_ != nullptr) {
        imagesHeading_->setText(texts.imagesHeading);
    }
}

}  // namespace torvane::app
