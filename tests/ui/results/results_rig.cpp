#include "results_rig.h"

#include "ui/kit/skin_loader.h"
#include "ui_test_support.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QWidget>

namespace torvane::ui::test {

namespace {

// Runs a tool; empty on success, else its command and error output.
QString Run(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return program + " " + arguments.join(' ') + ": " +
               QString::fromLocal8Bit(process.readAllStandardError());
    return {};
}

// Tools run one after another on a new 8 MiB FAT16 image, until one fails.
struct ToolSteps {
    QString failed;  // what failed; empty while nothing has

    explicit ToolSteps(const QString& image) {
        (*this)("truncate", {"-s", "8M", image});
        (*this)("mkfs.fat", {"-F", "16", "-s", "2", image});
    }
    void operator()(const QString& program, const QStringList& arguments) {
        if (failed.isEmpty())
            failed = Run(program, arguments);
    }
};

bool WriteFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// JFIF markers around filler, enough for the search to take it as a JPEG.
QByteArray JpegBytes(int filler) {
    QByteArray bytes("\xFF\xD8\xFF\xE0\x00\x10JFIF\x00\x01\x01\x00\x00\x01\x00\x01\x00\x00", 20);
    bytes.append(QByteArray(filler, 'j'));
    bytes.append("\xFF\xD9", 2);
    return bytes;
}

}  // namespace

QMap<QString, QByteArray> TripFiles() {
    return {{"Trip/Beach.jpg", JpegBytes(1500)},     {"Trip/Notes.txt", QByteArray(300, 'n')},
            {"Trip/Plan.txt", QByteArray(700, 'p')}, {"Trip/Sub/Map.txt", QByteArray(200, 'm')},
            {"Trip/Sub/View.jpg", JpegBytes(900)},   {"Loose.txt", QByteArray(400, 'l')}};
}

QString MakeTripImage(const QString& folder, const QString& image) {
    const QString target = "-i" + image;
    ToolSteps step(image);
    step("mmd", {target, "::/Trip", "::/Trip/Sub"});
    const QMap<QString, QByteArray> files = TripFiles();
    for (auto it = files.begin(); it != files.end() && step.failed.isEmpty(); ++it) {
        const QString source = QDir(folder).filePath(QString(it.key()).replace('/', '_'));
        if (!WriteFile(source, it.value()))
            return "cannot write " + source;
        step("mcopy", {target, source, "::/" + it.key()});
    }
    step("mdeltree", {target, "::/Trip"});
    step("mdel", {target, "::/Loose.txt"});
    return step.failed;
}

int LetterSize(int n) {
    return 100 * ((n * 7) % 10 + 1);
}

QString MakeResultsImage(const QString& folder, const QString& image) {
    const QDir dir(folder);
    const QString files = dir.filePath("files");
    QStringList roll, letters, many;
    if (!dir.mkpath("files/roll") || !dir.mkpath("files/letters") || !dir.mkpath("files/many"))
        return "cannot make " + files;
    const std::pair<const char*, QByteArray> rollFiles[] = {{"Day a.JPG", JpegBytes(3000)},
                                                            {"Day b.jpeg", JpegBytes(2000)},
                                                            {"day c.jpg", JpegBytes(1000)},
                                                            {"my notes", "plain words\n"}};
    for (const auto& [name, bytes] : rollFiles) {
        roll << files + "/roll/" + name;
        if (!WriteFile(roll.back(), bytes))
            return "cannot write " + roll.back();
    }
    for (int n = 0; n < 10; ++n) {
        letters << files + QString("/letters/letter %1.txt").arg(n);
        if (!WriteFile(letters.back(), QByteArray(LetterSize(n), 'a' + static_cast<char>(n))))
            return "cannot write " + letters.back();
    }
    for (int n = 1; n <= 520; ++n) {
        many << files + QString("/many/Pic %1.zzq").arg(n, 3, 10, QChar('0'));
        if (!WriteFile(many.back(), QByteArray::number(n)))
            return "cannot write " + many.back();
    }
    const QString clip = files + "/Clip x.rm";
    if (!WriteFile(clip, QByteArray(".RMF\0\0\0\x12", 8) + QByteArray(400, 'r')))
        return "cannot write " + clip;
    const QString target = "-i" + image;
    ToolSteps step(image);
    step("mmd", {target, "::/Camera Roll", "::/Letters", "::/Many"});
    step("mcopy", QStringList{target} + roll + QStringList{"::/Camera Roll/"});
    step("mcopy", QStringList{target} + letters + QStringList{"::/Letters/"});
    step("mcopy", QStringList{target} + many + QStringList{"::/Many/"});
    step("mcopy", {target, clip, "::/Clip x.rm"});
    // A deleted folder keeps only its first cluster of entries findable, so the big folders stay
    // and lose their files.
    step("mdeltree", {target, "::/Camera Roll"});
    step("mdel", {target, "::/Letters/*", "::/Many/*", "::/Clip x.rm"});
    return step.failed;
}

QString ScannedImage::Scan(const std::string& image, const std::string& filter) {
    session = std::make_unique<workflow::ScanSession>();
    workflow::SessionOptions options;
    options.source = image;
    options.scanLogRoot = logs.filePath("ScanLog").toStdString();
    if (!session->Open(options).ok())
        return "cannot open " + QString::fromStdString(image);
    if (!session->Scan().ok())
        return "the scan failed";
    if (const ErrorCode code = session->Search(filter, &results))
        return QString("the search failed: %1").arg(code);
    return {};
}

std::unique_ptr<QWidget> LoadPage(const QString& layout) {
    SkinLoader loader;
    return std::unique_ptr<QWidget>(loader.LoadLayout(layout, nullptr));
}

std::string FixtureImage(const char* name) {
    const QString folder = qEnvironmentVariable("TORVANE_FIXTURE_DIR", TORVANE_FIXTURE_DIR);
    return (folder + "/" + name + ".img").toStdString();
}

void UseShippedLanguage(const QString& language) {
    const QString data = TORVANE_SOURCE_DIR "/data";
    UseLanguageFiles(data + "/config.ini", data + "/Languages", language);
}

}  // namespace torvane::ui::test
