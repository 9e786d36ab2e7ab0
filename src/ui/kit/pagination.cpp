#include "ui/kit/pagination.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace torvane::ui {

Pagination::Pagination(QWidget* parent) : QWidget(parent), group_(new QButtonGroup(this)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch(1);
    prev_ = new QPushButton(tr("Prev"), this);
    prev_->setObjectName(QStringLiteral("Prev"));
    next_ = new QPushButton(tr("Next"), this);
    next_->setObjectName(QStringLiteral("Next"));
    auto makeEllipsis = [this] {
        auto* label = new QLabel(QStringLiteral("..."), this);
        label->setAlignment(Qt::AlignCenter);
        label->setFixedWidth(16);
        label->hide();
        return label;
    };
    row->addWidget(prev_);
    for (int i = 0; i < kMaxButtons; ++i) {
        if (i == kLeadCount) {
            leadEllipsis_ = makeEllipsis();
            row->addWidget(leadEllipsis_);
        }
        if (i == kLeadCount + kMiddleCount) {
            trailEllipsis_ = makeEllipsis();
            row->addWidget(trailEllipsis_);
        }
        auto* button = new QPushButton(this);
        button->setCheckable(true);
        button->setMinimumWidth(32);
        button->hide();
        group_->addButton(button, i);
        pages_[static_cast<size_t>(i)] = button;
        row->addWidget(button);
    }
    row->addWidget(next_);
    row->addStretch(1);
    connect(prev_, &QPushButton::clicked, this,
            [this] { Go(currentPage_ == 1 ? currentPage_ : currentPage_ - 1); });
    connect(next_, &QPushButton::clicked, this,
            [this] { Go(currentPage_ == pageCount_ ? currentPage_ : currentPage_ + 1); });
    connect(group_, &QButtonGroup::idClicked, this,
            [this](int id) { Go(pages_[static_cast<size_t>(id)]->property("page").toInt()); });
    Refresh();
}

QAbstractButton* Pagination::PageButton(int index) const {
    return pages_.at(static_cast<size_t>(index));
}

void Pagination::SetPageCount(int count) {
    pageCount_ = count;
    Refresh();
}

void Pagination::SetCurrentPage(int page) {
    currentPage_ = page;
    Refresh();
}

void Pagination::Go(int page) {
    currentPage_ = page;
    emit pageChanged(page);
    Refresh();
}

void Pagination::ShowPage(int button, int page) {
    QPushButton* target = pages_[static_cast<size_t>(button)];
    target->setText(QString::number(page));
    target->setProperty("page", page);
    target->setAccessibleName(tr("Page %1").arg(page));
    target->show();
}

void Pagination::Refresh() {
    if (pageCount_ < currentPage_) {
        return;
    }
    prev_->setEnabled(currentPage_ > 1);
    next_->setEnabled(currentPage_ < pageCount_);
    for (QPushButton* button : pages_) {
        button->hide();
    }
    leadEllipsis_->hide();
    trailEllipsis_->hide();
    if (pageCount_ <= kMaxButtons) {
        for (int i = 0; i < pageCount_; ++i) {
            ShowPage(i, i + 1);
        }
        return;
    }
    constexpr int kHalf = (kMaxButtons - 1) / 2;
    const int trailStart = kMaxButtons - kTrailCount;
    if (currentPage_ <= kHalf + 1) {
        for (int i = 0; i < kLeadCount + kMiddleCount; ++i) {
            ShowPage(i, i + 1);
        }
        trailEllipsis_->show();
        for (int i = 0; i < kTrailCount; ++i) {
            ShowPage(trailStart + i, pageCount_ - kTrailCount + 1 + i);
        }
    } else if (currentPage_ < pageCount_ - kHalf) {
        for (int i = 0; i < kLeadCount; ++i) {
            ShowPage(i, i + 1);
        }
        leadEllipsis_->show();
        trailEllipsis_->show();
        for (int i = 0; i < kMiddleCount; ++i) {
            ShowPage(kLeadCount + i, currentPage_ - kMiddleCount / 2 + i);
        }
        for (int i = 0; i < kTrailCount; ++i) {
            ShowPage(trailStart + i, pageCount_ - kTrailCount + 1 + i);
        }
    } else {
        for (int i = 0; i < kLeadCount; ++i) {
            ShowPage(i, i + 1);
        }
        leadEllipsis_->show();
        const int rest = kMaxButtons - kLeadCount;
        for (int i = 0; i < rest; ++i) {
            ShowPage(kLeadCount + i, pageCount_ - rest + 1 + i);
        }
    }
}

QList<int> Pagination::ShownPages() const {
    QList<int> shown;
    for (int i = 0; i < kMaxButtons; ++i) {
        if (i == kLeadCount && !leadEllipsis_->isHidden()) {
            shown.append(0);
        }
        if (i == kLeadCount + kMiddleCount && !trailEllipsis_->isHidden()) {
            shown.append(0);
        }
        if (!pages_[static_cast<size_t>(i)]->isHidden()) {
            shown.append(pages_[static_cast<size_t>(i)]->property("page").toInt());
        }
    }
    return shown;
}

}  // namespace torvane::ui
