#include "screen_shooter.h"

#include <QDir>
#include <QPainter>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <cstdio>

namespace torvane::ui::test {

Shooter::Shooter(QString folder, QString suffix)
    : folder_(std::move(folder)), suffix_(std::move(suffix)) {}

void Shooter::Shoot(QWidget& window, const QString& name, QWidget* over) {
    QTest::qWait(80);
    QPixmap shot = window.grab();
    if (over != nullptr) {
        QPainter painter(&shot);
        painter.drawPixmap(over->mapToGlobal(QPoint(0, 0)) - window.mapToGlobal(QPoint(0, 0)),
                           over->grab());
    }
    const QString file = QDir(folder_).filePath(QString("%1-%2.png").arg(name, suffix_));
    if (!shot.save(file)) {
        Fail(qPrintable("cannot write " + file));
    }
}

void Shooter::Fail(const char* what) {
    std::fprintf(stderr, "%s\n", what);
    ++failures_;
}

}  // namespace torvane::ui::test
