#include "ui_test_support.h"

#include <QDir>

namespace torvane::ui::test {
namespace {

QStringList& Collected() {
    static QStringList messages;
    return messages;
}

QtMessageHandler& Previous() {
    static QtMessageHandler previous = nullptr;
    return previous;
}

void Collect(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
        Collected().append(message);
    }
    if (Previous() != nullptr) {
        Previous()(type, context, message);
    }
}

}  // namespace

WarningCollector::WarningCollector() {
    Collected().clear();
    Previous() = qInstallMessageHandler(&Collect);
}

WarningCollector::~WarningCollector() {
    qInstallMessageHandler(Previous());
}

const QStringList& WarningCollector::Messages() const {
    return Collected();
}

QStringList SkinLayoutNames() {
    QStringList names;
    for (const QString& file :
         QDir(QStringLiteral(":/skin/xml")).entryList({"*.ui"}, QDir::Files, QDir::Name)) {
        names.append(file.chopped(3));
    }
    return names;
}

}  // namespace torvane::ui::test
