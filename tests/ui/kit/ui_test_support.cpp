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

void UseLanguageFiles(const QString& configFile, const QString& languageFolder,
                      const QString& language) {
    static QTemporaryDir folder;
    const QString copy = folder.filePath("config.ini");
    QFile::remove(copy);
    QFile::copy(configFile, copy);
    QFile(copy).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    LanguageTable::Reset(copy.toStdString(), languageFolder.toStdString());
    LanguageTable::Instance().SetLanguage(language.toStdString());
}

void UseTestLanguage(const QString& language) {
    const QString folder = QStringLiteral(TORVANE_UI_TEST_LANGUAGES);
    UseLanguageFiles(folder + "/config.ini", folder, language);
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
