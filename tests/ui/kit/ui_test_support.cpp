#include "ui_test_support.h"

#include "ui/text/language_table.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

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

void UseTestLanguage(const QString& language) {
    static QTemporaryDir folder;
    const QDir source(QStringLiteral(TORVANE_UI_TEST_LANGUAGES));
    for (const QString& name : source.entryList({"*.ini"}, QDir::Files)) {
        QFile::remove(folder.filePath(name));
        QFile::copy(source.filePath(name), folder.filePath(name));
        QFile(folder.filePath(name)).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    }
    const std::filesystem::path root = folder.path().toStdString();
    LanguageTable::Reset(root / "config.ini", root);
    LanguageTable::Instance().SetLanguage(language.toStdString());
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
