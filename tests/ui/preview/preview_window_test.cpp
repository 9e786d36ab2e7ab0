// The preview through the real main window, offscreen: a FAT image made at test time holds
// pictures of every format Qt reads, a text, a file without extension, a broken picture, a
// large file, documents, archives made here with zip and 7z, and hostile documents; a quick
// scan lists them and selecting each previews it in the pane.
#include "main_window_driver.h"
#include "platform/player_processes.h"
#include "preview/document_view.h"
#include "preview/preview_text.h"
#include "preview_fixture.h"
#include "results/type_selection.h"
#include "ui/disk_list/disk_sources.h"
#include "ui/kit/control_text.h"
#include "ui/main_window/main_window.h"
#include "ui/main_window/main_window_texts.h"
#include "ui/message_box/message_box.h"
#include "ui/preview/preview_pane.h"
#include "ui/preview/preview_process_wnd.h"
#include "ui/results/results_page.h"
#include "ui/results/results_page_layout.h"
#include "ui/text/ini_file.h"
#include "ui/text/language_table.h"
#include "ui_test_support.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QTimer>

#include <errno.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <filesystem>
#include <memory>

extern char** environ;

namespace torvane::ui {
namespace {

namespace fs = std::filesystem;
using test::PlantedPreviewFile;

const QString kData = QStringLiteral(TORVANE_DATA_DIR);
constexpr int kPictureWidth = 40;
constexpr int kPictureHeight = 30;
constexpr const char* kPictureFormats[] = {"png", "jpg", "bmp", "tiff", "webp", "ico", "tga"};

// Documents of each view, shown as the text their view makes of them.
constexpr const char* kDocumentSamples[] = {"writer.docx",  "writer.odt",   "calc.xlsx",
                                            "impress.pptx", "document.doc", "workbook.xls",
                                            "slides.ppt",   "document.pdf"};

// A text as the pane's plain text gives it back: every line break a paragraph's end, the
// no-break space a space.
QString AsPaneText(QString text) {
    return text.replace("\r\n", "\n").replace('\r', '\n').replace(QChar(0xA0), ' ');
}

QByteArray TextWithZeros() {
    QByteArray bytes(3000, 'x');
    for (int i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<char>('a' + i % 26);
    }
    bytes[0] = bytes[1500] = bytes[2999] = '\0';
    return bytes;
}

QByteArray BrokenJpeg() {
    QByteArray bytes = QByteArray::fromHex("ffd8ffe000104a46494600010100000100010000");
    bytes.append(QByteArray(2000, '\x5a'));
    return bytes;
}

QByteArray NoExtension() {
    QByteArray bytes;
    for (int i = 0; i < 700; ++i) {
        bytes.append(static_cast<char>(i % 251));
    }
    return bytes;
}

// Large enough that the extraction is still running when the test answers the pop-up.
QByteArray LargeArchive() {
    QByteArray bytes(48 << 20, '\0');
    for (int i = 0; i < bytes.size(); i += 4096) {
        bytes[i] = static_cast<char>(i >> 12);
    }
    return bytes;
}

std::vector<PlantedPreviewFile> PlantedFiles() {
    std::vector<PlantedPreviewFile> files;
    for (const char* format : kPictureFormats) {
        files.push_back({QStringLiteral("picture.%1").arg(format),
                         test::PictureBytes(format, kPictureWidth, kPictureHeight)});
    }
    files.push_back({"large.png", test::PictureBytes("png", 2400, 1800)});
    files.push_back({"notes.txt", TextWithZeros()});
    files.push_back({"README", NoExtension()});
    files.push_back({"broken.jpg", BrokenJpeg()});
    files.push_back({"large.iso", LargeArchive()});
    files.push_back({"Album/Trip/view.png", test::PictureBytes("png", 20, 20)});
    for (const char* sample : kDocumentSamples) {
        files.push_back({sample, test::SampleBytes(sample)});
    }
    files.push_back({"broken.pdf", test::SampleBytes("document.pdf").left(1500)});
    return files;
}

// The members of the archives made with zip and 7z, as their listing names them.
std::vector<PlantedPreviewFile> ArchiveMembers() {
    return {{"notes.txt", QByteArray("A few words to keep.\n").repeated(40)},
            {"pictures/photo.png", test::PictureBytes("png", 64, 48)}};
}

// A docx whose body inflates to 64 MiB of paragraphs from a few hundred KiB.
QByteArray BombBody() {
    QByteArray body =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/"
        "wordprocessingml/2006/main\"><w:body>";
    body.append(QByteArray("<w:p><w:r><w:t>aaaaaaa</w:t></w:r></w:p>").repeated((64 << 20) / 40));
    body.append("</w:body></w:document>");
    return body;
}

// The sample PDF with its cross-reference table and its offset to it both wrong.
QByteArray PdfWithBrokenXref() {
    QByteArray pdf = test::SampleBytes("document.pdf");
    const qsizetype startxref = pdf.lastIndexOf("startxref");
    if (startxref < 0) {
        return {};
    }
    pdf.replace(startxref + 10, 4, "9999");
    for (qsizetype at = pdf.indexOf("0000"); at >= 0 && at < startxref;
         at = pdf.indexOf("0000", at + 4)) {
        pdf[at] = '7';
    }
    return pdf;
}

QByteArray RandomBytes(qsizetype count) {
    QRandomGenerator random(19);
    QByteArray bytes(count, '\0');
    for (char& byte : bytes) {
        byte = static_cast<char>(random.bounded(256));
    }
    return bytes;
}

// The archives and hostile documents, made here; false with the tool's output in *error.
bool AddMadeFiles(std::vector<PlantedPreviewFile>* files, QString* error) {
    for (const char* tool : {"zip", "7z"}) {
        const QByteArray archive = test::ArchiveBytes(tool, ArchiveMembers(), error);
        if (archive.isEmpty()) {
            return false;
        }
        files->push_back({QStringLiteral("listing.%1").arg(tool), archive});
    }
    const QByteArray bomb = test::ArchiveBytes("zip", {{"word/document.xml", BombBody()}}, error);
    if (bomb.isEmpty()) {
        return false;
    }
    files->push_back({"bomb.docx", bomb});
    files->push_back({"random.zip", RandomBytes(10000)});
    files->push_back({"xref.pdf", PdfWithBrokenXref()});
    // A legacy document for the converter that hangs, of a size of its own.
    files->push_back({"hangs.doc", test::SampleBytes("document.doc") + QByteArray(1000, 'h')});
    return true;
}

// A file whose conversion failed as the pane shows it: its first 8192 bytes as characters.
QString ShownAsBytes(const QByteArray& bytes) {
    const QByteArray start = bytes.left(8192);
    return AsPaneText(preview::BytesToPreviewText(std::span<const uint8_t>(
               reinterpret_cast<const uint8_t*>(start.constData()), size_t(start.size())))) +
           "\n";
}

// The process id a stand-in converter wrote to `file`; 0 before it did.
pid_t ReadProcessId(const QString& file) {
    QFile in(file);
    return in.open(QIODevice::ReadOnly) ? static_cast<pid_t>(in.readAll().trimmed().toInt()) : 0;
}

const PlantedPreviewFile& Planted(const std::vector<PlantedPreviewFile>& files,
                                  const QString& name) {
    for (const PlantedPreviewFile& file : files) {
        if (file.name == name) {
            return file;
        }
    }
    qFatal("no planted file %s", qPrintable(name));
}

std::string KeyOf(const QString& name) {
    return TypeMapKey(name.toStdString());
}

// The hidden preview files left in the scan-log root.
QStringList PreviewFilesLeft(const fs::path& root) {
    QStringList left;
    if (fs::exists(root)) {
        for (const auto& entry : fs::directory_iterator(root)) {
            const std::string name = entry.path().filename().string();
            if (entry.is_regular_file() && name.starts_with(".") && !name.ends_with(".lock")) {
                left.append(QString::fromStdString(name));
            }
        }
    }
    return left;
}

// A player of this program's that takes its time to stop (it ignores SIGTERM): the next
// preview's worker waits for it before extracting, which gives the test time to cancel.
pid_t StartStubbornPlayer() {
    char shell[] = "sh";
    char command[] = "-c";
    char script[] = "trap '' TERM; exec sleep 60";
    char* arguments[] = {shell, command, script, nullptr};
    pid_t pid = 0;
    if (::posix_spawnp(&pid, shell, nullptr, nullptr, arguments, environ) != 0) {
        return 0;
    }
    RegisterPlayerProcess(pid);
    return pid;
}

// Clicks the pop-up's cancel button as soon as it shows, and notes its texts then.
class CancelClicker : public QObject {
  public:
    CancelClicker() {
        connect(&poll_, &QTimer::timeout, this, [this] {
            auto* popup = qobject_cast<CPreviewProcessWnd*>(QApplication::activeModalWidget());
            if (popup == nullptr || clicked_) {
                return;
            }
            clicked_ = true;
            fileName = ControlText(popup->FindControl("FileName"));
            stage = ControlText(popup->FindControl("stage"));
            popup->FindControl<QPushButton>("cancelbtn")->click();
        });
        poll_.start(1);
    }
    QString fileName;
    QString stage;

  private:
    QTimer poll_;
    bool clicked_ = false;
};

}  // namespace

class PreviewWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase() {
        test::UseLanguageFiles(kData + "/config.ini", kData + "/Languages", "English");
        // No display and no sound card here: mpv plays into nothing.
        QCOMPARE(WriteIniValue(LanguageTable::Instance().ConfigFile(), "Preview", "PlayerArguments",
                               "--vo=null --ao=null"),
                 0);
        files_ = PlantedFiles();
        image_ = work_.filePath("preview.img");
        QString error;
        QVERIFY2(AddMadeFiles(&files_, &error), qPrintable(error));
        MakeHangingConverter();
        QVERIFY2(test::BuildPreviewImage(image_, 96, files_, &error), qPrintable(error));
        under_ = std::make_unique<test::MainWindowUnderTest>(work_.filePath("window"),
                                                             QStringList{image_});
        CMainWnd& window = under_->Window();
        // No category chosen: every type of the five category lists, WebP too.
        QVERIFY(test::ScanForPreviews(window, false));
        pane_ = window.Results()->PreviewPane();
        QVERIFY(pane_ != nullptr);
        QVERIFY(pane_->isReadOnly());
    }

    void picturesOfEveryFormatQtReadsAreShownInThePane_data() {
        QTest::addColumn<QString>("name");
        for (const char* format : kPictureFormats) {
            QTest::newRow(format) << QStringLiteral("picture.%1").arg(format);
        }
    }
    void picturesOfEveryFormatQtReadsAreShownInThePane() {
        QFETCH(QString, name);
        const PlantedPreviewFile& file = Planted(files_, name);
        QVERIFY(test::SelectFoundFile(Window(), KeyOf(name).c_str(), file.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QCOMPARE(pictures[0].image.size(), QSize(kPictureWidth, kPictureHeight));
        QCOMPARE(pictures[0].shown, QSizeF(kPictureWidth, kPictureHeight));
        QCOMPARE(pane_->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignHCenter);
        // The picture's preview file goes once it is shown.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList());
    }

    void aLargePictureIsScaledDownToFitThePane() {
        const PlantedPreviewFile& file = Planted(files_, "large.png");
        QVERIFY(test::SelectFoundFile(Window(), "png", file.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QCOMPARE(pictures[0].image.size(), QSize(2400, 1800));
        const QSizeF shown = pictures[0].shown;
        QVERIFY(shown.width() <= pane_->viewport()->width());
        QVERIFY(shown.height() <= pane_->viewport()->height());
        QVERIFY(shown.width() >= 0.9 * std::min(pane_->viewport()->width() - 16.0,
                                                (pane_->viewport()->height() - 16.0) * 4 / 3));
        QCOMPARE(qRound(shown.width() * 3), qRound(shown.height() * 4));
    }

    void aTextIsShownAsItsBytesWithABreakAfterEveryKilobyte() {
        const QByteArray bytes = Planted(files_, "notes.txt").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "txt", bytes.size()));
        QString expected = QString::fromLatin1(bytes);
        expected.replace(QChar(0), QChar('.'));
        const QStringList lines = pane_->toPlainText().split('\n');
        QVERIFY2(lines.size() >= 3, qPrintable(pane_->toPlainText().left(80)));
        QCOMPARE(lines[0], expected.mid(0, 1024));
        QCOMPARE(lines[1], expected.mid(1024, 1024));
        QCOMPARE(lines[2], expected.mid(2048));
        for (qsizetype i = 3; i < lines.size(); ++i) {
            QVERIFY(lines[i].isEmpty());
        }
        QCOMPARE(pane_->document()->begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask,
                 Qt::AlignLeft);
        QVERIFY(test::PicturesInPane(pane_).empty());
    }

    void aFileWithoutExtensionIsShownFromTheBuffer() {
        // The other files are searched with every category chosen.
        test::MainWindowUnderTest other(work_.filePath("other"), {image_});
        QVERIFY(test::ScanForPreviews(other.Window(), true));
        QTextEdit* pane = other.Window().Results()->PreviewPane();
        const QByteArray bytes = Planted(files_, "README").bytes;
        QVERIFY(test::SelectFoundFile(other.Window(), std::string(kUnknownExtension).c_str(),
                                      bytes.size()));
        QString expected = preview::BytesToPreviewText(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size())));
        QCOMPARE(pane->toPlainText(), AsPaneText(expected) + "\n");
        QCOMPARE(PreviewFilesLeft(other.ScanLogRoot()), QStringList());
    }

    void aPictureThatDoesNotDecodeShowsTheNotice() {
        const QByteArray bytes = Planted(files_, "broken.jpg").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "jpg", bytes.size()));
        QCOMPARE(pane_->toPlainText().trimmed(), Message("MSG0905"));
        QVERIFY(test::PicturesInPane(pane_).empty());
        const QTextBlockFormat format = pane_->document()->begin().blockFormat();
        QCOMPARE(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        QCOMPARE(format.lineHeight(), kNoticeLineSpacing * pane_->logicalDpiY() / 1440.0);
    }

    void aFolderShowsItsNoticeInsteadOfAPreview() {
        QVERIFY(test::SelectListedFolder(Window(), "Album", "Trip"));
        QCOMPARE(pane_->toPlainText().trimmed(), Message("MSG0904"));
        QVERIFY(test::PicturesInPane(pane_).empty());
        const QTextBlockFormat format = pane_->document()->begin().blockFormat();
        QCOMPARE(format.alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
        QCOMPARE(format.lineHeightType(), int(QTextBlockFormat::MinimumHeight));
        QCOMPARE(format.lineHeight(), kNoticeLineSpacing * pane_->logicalDpiY() / 1440.0);
        auto* views = Window().findChild<QTabWidget*>(kViewsName);
        views->setCurrentWidget(views->findChild<QWidget*>(kTypeViewName));
    }

    void aTextIsInsertedAsPlainTextWithoutLinks() {
        pane_->clear();
        ShowTextInPane(pane_, kNoticeLineSpacing, "http://example.com <b>x</b>", Qt::AlignHCenter);
        ShowTextInPane(pane_, 0, QString(), Qt::AlignLeft);  // nothing for an empty text
        QCOMPARE(pane_->toPlainText(), QStringLiteral("http://example.com <b>x</b>\n"));
        QVERIFY(!pane_->document()->begin().begin().fragment().charFormat().isAnchor());
    }

    void documentsAreShownAsTheTextOfTheirView_data() {
        QTest::addColumn<QString>("name");
        for (const char* sample : kDocumentSamples) {
            if (!QString(sample).endsWith(".pdf")) {
                QTest::newRow(sample) << sample;
            }
        }
    }
    void documentsAreShownAsTheTextOfTheirView() {
        QFETCH(QString, name);
        const PlantedPreviewFile& file = Planted(files_, name);
        // What the view makes of the committed sample itself.
        const std::string extension = KeyOf(name);
        QTemporaryDir scratch;
        const auto view =
            preview::CreateDocumentView(extension, {.dataFolder = scratch.path().toStdString()});
        QVERIFY(view != nullptr);
        QString expected;
        QCOMPARE(view->Convert(QStringLiteral(TORVANE_SAMPLE_DIR "/%1").arg(name).toStdString(),
                               &expected),
                 0);
        QVERIFY(!expected.isEmpty());

        QVERIFY(test::SelectFoundFile(Window(), extension.c_str(), file.bytes.size()));
        QCOMPARE(pane_->toPlainText(), AsPaneText(expected) + "\n");
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList());
    }

    void aPdfIsShownAsItsFirstPageAndOneThatCannotBeRenderedAsItsBytes() {
        const PlantedPreviewFile& pdf = Planted(files_, "document.pdf");
        QVERIFY(test::SelectFoundFile(Window(), "pdf", pdf.bytes.size()));
        const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
        QCOMPARE(pictures.size(), size_t{1});
        QVERIFY(pictures[0].image.width() > 100 && pictures[0].image.height() > 100);
        QVERIFY(pictures[0].shown.width() <= pane_->viewport()->width());
        // The page's picture stays until the next picture replaces it; the PDF's copy goes.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()), QStringList{".tmp.jpg"});

        const QByteArray broken = Planted(files_, "broken.pdf").bytes;
        QVERIFY(test::SelectFoundFile(Window(), "pdf", broken.size()));
        QVERIFY(test::PicturesInPane(pane_).empty());
        QCOMPARE(
            pane_->toPlainText(),
            AsPaneText(preview::BytesToPreviewText(std::span<const uint8_t>(
                reinterpret_cast<const uint8_t*>(broken.constData()), size_t(broken.size())))) +
                "\n");
    }

    void archivesAreShownAsTheirListingOrElseAsTheirBytes_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("listed");
        QTest::newRow("zip") << "listing.zip" << true;
        QTest::newRow("7z") << "listing.7z" << true;
        QTest::newRow("no archive") << "random.zip" << false;
    }
    void archivesAreShownAsTheirListingOrElseAsTheirBytes() {
        QFETCH(QString, name);
        QFETCH(bool, listed);
        const QByteArray bytes = Planted(files_, name).bytes;
        QVERIFY(test::SelectFoundFile(Window(), KeyOf(name).c_str(), bytes.size()));
        const QString shown = pane_->toPlainText();
        if (!listed) {
            QCOMPARE(shown, ShownAsBytes(bytes));
            return;
        }
        QVERIFY2(shown.startsWith(QString(19, '-')), qPrintable(shown.left(80)));
        const QStringList lines = shown.split('\n');
        for (const PlantedPreviewFile& member : ArchiveMembers()) {
            // Each file's line ends in its size and its name.
            const QString end =
                QStringLiteral("%1  %2").arg(member.bytes.size(), 12).arg(member.name);
            QVERIFY2(std::any_of(lines.begin(), lines.end(),
                                 [&](const QString& line) { return line.endsWith(end); }),
                     qPrintable(end + " not in\n" + shown));
        }
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter(name.mid(1)), QStringList());
    }

    // A converter that hangs, a zip bomb and a PDF with a broken cross-reference table: each
    // preview ends, shows what the rules give, and the window's thread runs meanwhile.
    void hostileDocumentsEndWhileTheWindowRuns_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("converterHangs");
        QTest::addColumn<QString>("expected");  // empty: the first page as a picture
        QTest::newRow("converter that hangs")
            << "hangs.doc" << true << ShownAsBytes(Planted(files_, "hangs.doc").bytes);
        // The body is read up to its cap, which holds far more than the 2048 characters shown.
        QTest::newRow("zip bomb") << "bomb.docx" << false
                                  << QStringLiteral("aaaaaaa\n").repeated(256) + "\n";
        // The renderer rebuilds the table from the objects themselves.
        QTest::newRow("broken xref") << "xref.pdf" << false << QString();
    }
    void hostileDocumentsEndWhileTheWindowRuns() {
        QFETCH(QString, name);
        QFETCH(bool, converterHangs);
        QFETCH(QString, expected);
        const PlantedPreviewFile& file = Planted(files_, name);
        QFile::remove(converterPidFile_);
        const QByteArray path = qgetenv("PATH");
        if (converterHangs) {
            qputenv("PATH", QFile::encodeName(converterFolder_) + ':' + path);
        }
        // A timer of the window's thread, and whether the converter ran when it fired.
        int beats = 0;
        int beatsWhileConverterRan = 0;
        pid_t converter = 0;
        QElapsedTimer sinceBeat;
        qint64 longestGap = 0;
        QTimer heart;
        connect(&heart, &QTimer::timeout, [&] {
            ++beats;
            longestGap = std::max(longestGap, sinceBeat.restart());
            if (converter == 0) {
                converter = ReadProcessId(converterPidFile_);
            }
            if (converter > 0 && ::kill(converter, 0) == 0) {
                ++beatsWhileConverterRan;
            }
        });
        QElapsedTimer clock;
        clock.start();
        sinceBeat.start();
        heart.start(10);
        const bool selected =
            test::SelectFoundFile(Window(), KeyOf(name).c_str(), file.bytes.size());
        heart.stop();
        qputenv("PATH", path);
        QVERIFY(selected);
        qInfo("%s: the preview took %lld ms, the timer fired %d times, %lld ms apart at most",
              qPrintable(name), static_cast<long long>(clock.elapsed()), beats,
              static_cast<long long>(longestGap));
        if (expected.isEmpty()) {
            const std::vector<test::PaneImage> pictures = test::PicturesInPane(pane_);
            QCOMPARE(pictures.size(), size_t{1});
            QVERIFY(pictures[0].image.width() > 100 && pictures[0].image.height() > 100);
        } else {
            QCOMPARE(pane_->toPlainText(), expected);
        }
        // The document's own copy is gone (a found deleted file lost its first letter).
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter(name.mid(1)), QStringList());
        if (converterHangs) {
            QVERIFY(converter > 0);
            QVERIFY2(beatsWhileConverterRan >= 2,
                     qPrintable(QString::number(beatsWhileConverterRan)));
            // Killed at the time limit and reaped: no such process is left.
            QCOMPARE(::kill(converter, 0), -1);
            QCOMPARE(errno, ESRCH);
        }
    }

    void cancellingTheExtractionAsksAndOkShowsNothing() {
        const PlantedPreviewFile& file = Planted(files_, "large.iso");
        const pid_t player = StartStubbornPlayer();
        QVERIFY(player > 0);
        test::MessageBoxAnswers answers({1});
        CancelClicker clicker;
        QVERIFY(test::SelectFoundFile(Window(), "iso", file.bytes.size()));
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0903")});
        // The worker stopped the player first, with SIGKILL after its grace time.
        int status = 0;
        QCOMPARE(::waitpid(player, &status, WNOHANG), -1);
        QVERIFY(clicker.fileName.endsWith("arge.iso"));
        QCOMPARE(clicker.stage, Message("MSG0902") + ' ' + clicker.fileName);
        QCOMPARE(pane_->toPlainText(), QString());
        // The engine removed the part it had written.
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter("arge.iso"), QStringList());
    }

    void cancellingTheExtractionAndAnsweringNoLetsItFinish() {
        const PlantedPreviewFile& file = Planted(files_, "large.iso");
        const pid_t player = StartStubbornPlayer();
        QVERIFY(player > 0);
        test::MessageBoxAnswers answers({2});
        CancelClicker clicker;
        QVERIFY(test::SelectFoundFile(Window(), "iso", file.bytes.size()));
        QCOMPARE(answers.Texts(), QStringList{Message("MSG0903")});
        // The archive view's listing, made on the worker, begins at its line of dashes.
        QVERIFY2(pane_->toPlainText().startsWith(QString(19, '-')),
                 qPrintable(pane_->toPlainText().left(80)));
        QCOMPARE(PreviewFilesLeft(under_->ScanLogRoot()).filter("arge.iso"), QStringList());
    }

    void cleanupTestCase() { under_.reset(); }

  private:
    CMainWnd& Window() { return under_->Window(); }

    // A catdoc of this test's that notes its process id and sleeps far past the conversion's
    // time limit. It is the one stand-in here: a real catdoc cannot be made to hang. Only the
    // test that wants it puts its folder first on PATH.
    void MakeHangingConverter() {
        converterFolder_ = work_.filePath("hanging");
        converterPidFile_ = work_.filePath("converter.pid");
        QVERIFY(QDir().mkpath(converterFolder_));
        QFile script(converterFolder_ + "/catdoc");
        QVERIFY(script.open(QIODevice::WriteOnly));
        script.write("#!/bin/sh\necho $$ > '" + QFile::encodeName(converterPidFile_) +
                     "'\nexec sleep 600\n");
        script.close();
        QVERIFY(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QTemporaryDir work_;
    QString image_;
    std::vector<PlantedPreviewFile> files_;
    std::unique_ptr<test::MainWindowUnderTest> under_;
    QTextEdit* pane_ = nullptr;
    QString converterFolder_;
    QString converterPidFile_;
};

}  // namespace torvane::ui

QTEST_MAIN(torvane::ui::PreviewWindowTest)
#include "preview_window_test.moc"
