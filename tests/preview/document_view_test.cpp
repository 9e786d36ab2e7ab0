// The document views on real files of each format that LibreOffice, zip, 7z and tar write.
#include "preview/document_view.h"

#include <gtest/gtest.h>

#include <QImage>

#include <cstdlib>

#include "document_samples.h"
#include "support/temp_dir.h"

namespace torvane::preview {
namespace {

using testing::CommittedSample;

QString Convert(std::string_view extension, const std::filesystem::path& file, ErrorCode* result,
                const std::filesystem::path& dataFolder = {}) {
    auto view = CreateDocumentView(extension, DocumentViewOptions{dataFolder});
    EXPECT_NE(view, nullptr) << extension;
    QString text = QStringLiteral("untouched");
    *result = view ? view->Convert(file, &text) : ErrorCode(-1);
    return text;
}

// "R1C1R1C2R1C3" ... for the shown rows of the 15 x 3 table.
QString TableCells(int rows) {
    QString cells;
    for (int r = 1; r <= rows; ++r) {
        for (int c = 1; c <= 3; ++c)
            cells += QStringLiteral("R%1C%2").arg(r).arg(c);
    }
    return cells;
}

QString SlideFrames(int slides) {
    QString text;
    for (int n = 1; n <= slides; ++n)
        text += QStringLiteral("Slide %1\nBody of slide %1\n").arg(n);
    return text;
}

TEST(CreateDocumentView, ChoosesTheViewByTheFirstListHoldingTheExtension) {
    struct Case {
        std::string_view extension;
        const char* view;  // "" for none
    };
    const Case cases[] = {
        {"doc", "word"},  {"docx", "word"}, {"rtf", "word"}, {"odt", "word"},  {"do", "word"},
        {"ppt", "ppt"},   {"ppsx", "ppt"},  {"odp", "ppt"},  {"xls", "excel"}, {"csv", "excel"},
        {"vcf", "excel"}, {"pdf", "pdf"},   {"zip", "zip"},  {"7z", "zip"},    {"gz", "zip"},
        {"iso", "zip"},   {"txt", ""},      {"ods", ""},     {"jpg", ""},      {"", ""},
    };
    for (const Case& c : cases) {
        const auto view = CreateDocumentView(c.extension, {});
        if (std::string_view(c.view).empty()) {
            EXPECT_EQ(view, nullptr) << c.extension;
            continue;
        }
        ASSERT_NE(view, nullptr) << c.extension;
        EXPECT_EQ(view->IsPdf(), std::string_view(c.view) == "pdf") << c.extension;
    }
}

TEST(DocumentViews, TurnEachFormatIntoItsText) {
    const QString paragraphs = QStringLiteral(
        "Paragraph 1. Deleted files stay on the disk until something overwrites them.\n"
        "Paragraph 2.");
    struct Case {
        const char* file;
        std::string_view extension;
        QString expected;  // the whole text, or its start when `prefixOnly`
        bool prefixOnly;
        qsizetype length;  // the exact length, or -1
    };
    const Case cases[] = {
        {"writer.docx", "docx", paragraphs, true, 2048},
        {"writer.odt", "odt", paragraphs, true, 2048},
        {"writer.rtf", "rtf", paragraphs, true, 2048},
        {"document.doc", "doc", QStringLiteral("Paragraph 1. Deleted files"), true, -1},
        {"calc.xlsx", "xlsx", TableCells(10), false, -1},
        {"calc.ods", "xlsx", TableCells(10), false, -1},
        {"workbook.xls", "xls", QStringLiteral("NameSizeFoundIMG_1.JPG4096yesIMG_2.JPG8192yes"),
         true, -1},
        {"impress.pptx", "pptx", SlideFrames(20), false, -1},
        {"impress.odp", "odp", SlideFrames(20), false, -1},
        {"impress.ppt", "ppt", SlideFrames(20), false, -1},
        {"slides.ppt", "ppt",
         QStringLiteral("Slide 1, point 1: carving finds files by content.\rSlide 1, point 2: "),
         true, -1},
    };
    for (const Case& c : cases) {
        ErrorCode result;
        const QString text = Convert(c.extension, CommittedSample(c.file), &result);
        ASSERT_EQ(result, err::kSuccess) << c.file;
        if (c.prefixOnly) {
            EXPECT_TRUE(text.startsWith(c.expected))
                << c.file << ": " << text.left(200).toStdString();
        } else {
            EXPECT_EQ(text, c.expected) << c.file;
        }
        if (c.length >= 0) {
            EXPECT_EQ(text.size(), c.length) << c.file;
        }
    }
}

TEST(DocumentViews, TextTablesAreReadFromTheFileItself) {
    torvane::testing::TempDir dir;
    std::string card = "BEGIN:VCARD\r\nFN:Ann\r\nADR:;;Main St,Town\r\n";
    for (int i = 0; i < 12; ++i)
        card += "NOTE:" + std::to_string(i) + "\r\n";
    const struct {
        const char* file;
        std::string bytes;
        QString expected;
    } cases[] = {
        {"t.csv", "a,\"b,1\",c\n\"x\"\"y\",,z\r\n", QStringLiteral("ab,1cx\"yz")},
        {"t.vcf", card,
         QStringLiteral("BEGIN:VCARDFN:AnnADR:;;Main St,TownNOTE:0NOTE:1NOTE:2NOTE:3NOTE:4NOTE:5"
                        "NOTE:6")},
        {"t.ics", "BEGIN:VCALENDAR\nEND:VCALENDAR", QStringLiteral("BEGIN:VCALENDAREND:VCALENDAR")},
    };
    for (const auto& c : cases) {
        testing::WriteAll(dir / c.file, c.bytes);
        ErrorCode result;
        EXPECT_EQ(Convert(std::filesystem::path(c.file).extension().string().substr(1),
                          dir / c.file, &result),
                  c.expected)
            << c.file;
        EXPECT_EQ(result, err::kSuccess) << c.file;
    }
}

TEST(DocumentViews, FailWithoutTouchingTheTextWhenTheFileIsNotTheirs) {
    torvane::testing::TempDir dir;
    testing::WriteAll(dir / "junk", std::string(5000, 'j'));
    for (const std::string_view extension : {"docx", "xlsx", "pptx", "zip", "msg", "pdf"}) {
        ErrorCode result;
        EXPECT_EQ(Convert(extension, dir / "junk", &result, dir.path()),
                  QStringLiteral("untouched"))
            << extension;
        EXPECT_EQ(result, err::kInvalidParameter) << extension;
    }
    ErrorCode result;
    EXPECT_NE((Convert("doc", dir / "missing.doc", &result), result), err::kSuccess);
}

TEST(PdfView, WritesTheFirstPageAsAPictureOfAboutThePanesSize) {
    torvane::testing::TempDir dir;
    ErrorCode result;
    EXPECT_EQ(Convert("pdf", CommittedSample("document.pdf"), &result, dir.path()),
              QStringLiteral("untouched"));
    ASSERT_EQ(result, err::kSuccess);
    const QImage picture(QString::fromStdString(PdfPagePicture(dir.path()).string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(std::max(picture.width(), picture.height()), 1000);
    EXPECT_FALSE(std::filesystem::exists(PdfPagePicture(dir.path()).string() + ".part"));
}

TEST(PdfView, AFailedRenderingLeavesThePreviousPicture) {
    torvane::testing::TempDir dir;
    const std::string old = "the previous picture";
    testing::WriteAll(PdfPagePicture(dir.path()), old);
    std::string pdf = testing::ReadAll(CommittedSample("document.pdf"));
    testing::WriteAll(dir / "cut.pdf", pdf.substr(0, 200));
    ErrorCode result;
    Convert("pdf", dir / "cut.pdf", &result, dir.path());
    EXPECT_EQ(result, err::kInvalidParameter);
    EXPECT_EQ(testing::ReadAll(PdfPagePicture(dir.path())), old);
}

class ArchiveListing : public ::testing::Test {
  protected:
    void SetUp() override {
        testing::WriteAll(dir_ / "readme.txt", "hello archive\n");
        std::filesystem::create_directory(dir_ / "sub");
        testing::WriteAll(dir_ / "sub" / "numbers.txt", std::string(3000, '7'));
    }
    void Run(const std::string& command) {
        ASSERT_EQ(std::system(
                      ("cd '" + dir_.path().string() + "' && { " + command + "; } >/dev/null 2>&1")
                          .c_str()),
                  0)
            << command;
    }
    torvane::testing::TempDir dir_;
};

TEST_F(ArchiveListing, ListsEveryKindFromTheDashedLine) {
    Run("zip -q -r a.zip readme.txt sub && 7z a -bd a.7z readme.txt sub && tar czf a.tar.gz "
        "readme.txt sub"
        " && tar cjf a.tar.bz2 readme.txt sub && gzip -k -n readme.txt");
    const std::string dashes(19, '-');
    for (const char* file : {"a.zip", "a.7z", "a.tar.gz", "a.tar.bz2"}) {
        ErrorCode result;
        const QString text = Convert("zip", dir_ / file, &result);
        ASSERT_EQ(result, err::kSuccess) << file;
        EXPECT_TRUE(text.startsWith(QString::fromStdString(dashes))) << file;
        EXPECT_TRUE(text.contains(QStringLiteral("readme.txt\n"))) << file;
        EXPECT_TRUE(text.contains(QStringLiteral("sub/numbers.txt\n"))) << file;
        EXPECT_TRUE(text.contains(QStringLiteral("        3000  sub/numbers.txt"))) << file;
        EXPECT_TRUE(text.contains(QStringLiteral("3014  2 files"))) << file << text.toStdString();
    }
    ErrorCode result;
    const QString single = Convert("gz", dir_ / "readme.txt.gz", &result);
    ASSERT_EQ(result, err::kSuccess);
    EXPECT_TRUE(single.contains(QStringLiteral("  readme.txt\n"))) << single.toStdString();
}

TEST_F(ArchiveListing, AnArchiveCutShortListsWhatCameBeforeTheCutOrNothing) {
    Run("tar cf a.tar readme.txt sub");
    const std::string tar = testing::ReadAll(dir_ / "a.tar");
    testing::WriteAll(dir_ / "cut.tar", tar.substr(0, 2500));  // cut in the last member's data
    ErrorCode result;
    const QString text = Convert("tar", dir_ / "cut.tar", &result);
    ASSERT_EQ(result, err::kSuccess);
    EXPECT_TRUE(text.contains(QStringLiteral("readme.txt")));
    EXPECT_TRUE(text.contains(QStringLiteral("listing stopped")));

    Run("zip -q a.zip readme.txt");
    testing::WriteAll(dir_ / "cut.zip", testing::ReadAll(dir_ / "a.zip").substr(0, 20));
    EXPECT_EQ(Convert("zip", dir_ / "cut.zip", &result), QStringLiteral("untouched"));
    EXPECT_EQ(result, err::kInvalidParameter);
}

}  // namespace
}  // namespace torvane::preview
