// Found files are hostile: crafted and damaged documents end within the time limit, within
// bounded memory, with a failure code or the text that could be read.
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <QImage>

#include <chrono>

#include "document_samples.h"
#include "preview/document_view.h"
#include "support/temp_dir.h"

namespace torvane::preview {
namespace {

using namespace std::chrono_literals;
using testing::ZipMember;

constexpr auto kTimeLimit = 6100ms;
constexpr size_t kBombBytes = 96u << 20;  // many times the cap of one member

long PeakResidentKiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A member that inflates to kBombBytes: `head`, then `fill` repeated, then `tail`.
ZipMember Bomb(std::string name, std::string head, std::string fill, std::string tail) {
    auto written = std::make_shared<size_t>(0);
    std::string block;
    while (block.size() < (1u << 20))
        block += fill;
    return {std::move(name), [=](const auto& sink) {
                if (*written == 0)
                    sink(head);
                sink(block);
                *written += block.size();
                if (*written < kBombBytes)
                    return true;
                sink(tail);
                return false;
            }};
}

struct Outcome {
    ErrorCode result;
    QString text;
    std::chrono::steady_clock::duration took;
};

Outcome ConvertTimed(std::string_view extension, const std::filesystem::path& file,
                     const std::filesystem::path& dataFolder,
                     std::chrono::milliseconds limit = kTimeLimit) {
    auto view = CreateDocumentView(extension, DocumentViewOptions{dataFolder, limit});
    EXPECT_NE(view, nullptr);
    Outcome outcome{err::kSuccess, QStringLiteral("untouched"), {}};
    const auto start = std::chrono::steady_clock::now();
    outcome.result = view->Convert(file, &outcome.text);
    outcome.took = std::chrono::steady_clock::now() - start;
    return outcome;
}

constexpr auto kWordNamespace = "http://schemas.openxmlformats.org/wordprocessingml/2006/main";
constexpr auto kSheetNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

TEST(HostileDocuments, BombsAreReadOnlyUpToTheirCap) {
    torvane::testing::TempDir dir;
    testing::WriteZip(dir / "bomb.docx",
                      {Bomb("word/document.xml",
                            std::string("<w:document xmlns:w=\"") + kWordNamespace + "\"><w:body>",
                            "<w:p><w:r><w:t>aaaaaaa</w:t></w:r></w:p>", "</w:body></w:document>")});
    testing::WriteZip(
        dir / "bomb.xlsx",
        {Bomb("xl/sharedStrings.xml", std::string("<sst xmlns=\"") + kSheetNamespace + "\"><si><t>",
              "b", "</t></si></sst>"),
         testing::TextMember("xl/workbook.xml", "<workbook/>"),
         Bomb("xl/worksheets/sheet1.xml",
              std::string("<worksheet xmlns=\"") + kSheetNamespace +
                  "\"><sheetData><row r=\"1\"><c r=\"A1\"><v>12</v></c></row>",
              " ", "</sheetData></worksheet>")});
    const long before = PeakResidentKiB();
    const Outcome word = ConvertTimed("docx", dir / "bomb.docx", dir.path());
    EXPECT_EQ(word.result, err::kSuccess);
    EXPECT_EQ(word.text, QStringLiteral("aaaaaaa\n").repeated(256));
    EXPECT_LT(word.took, kTimeLimit);
    const Outcome sheet = ConvertTimed("xlsx", dir / "bomb.xlsx", dir.path());
    EXPECT_EQ(sheet.result, err::kSuccess);
    EXPECT_EQ(sheet.text, QStringLiteral("12"));
    EXPECT_LT(sheet.took, kTimeLimit);
    // Inflating a member whole would cost its 96 MiB at least. (The address sanitizer's own
    // bookkeeping grows the resident size beyond any such bound.)
#if !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(PeakResidentKiB() - before, 64 * 1024);
#else
    (void)before;
#endif
}

TEST(HostileDocuments, AHugeListingIsCutAtItsBound) {
    torvane::testing::TempDir dir;
    std::vector<ZipMember> members;
    for (int i = 0; i < 30000; ++i)
        members.push_back(testing::TextMember("folder/entry-" + std::to_string(i) + ".txt", ""));
    testing::WriteZip(dir / "many.zip", members);
    const Outcome listing = ConvertTimed("zip", dir / "many.zip", dir.path());
    ASSERT_EQ(listing.result, err::kSuccess);
    EXPECT_TRUE(listing.text.contains(QStringLiteral("(listing stopped after 2000 entries)")));
    EXPECT_LT(listing.text.size(), 256 * 1024 + 1024);
    EXPECT_LT(listing.took, kTimeLimit);
}

TEST(HostileDocuments, DamagedFilesFailCleanlyOrGiveWhatTheyHold) {
    torvane::testing::TempDir dir;
    const std::string docx = testing::ReadAll(testing::CommittedSample("writer.docx"));
    const std::string pdf = testing::ReadAll(testing::CommittedSample("document.pdf"));
    std::string brokenXref = pdf;
    const size_t startxref = brokenXref.rfind("startxref");
    ASSERT_NE(startxref, std::string::npos);
    brokenXref.replace(startxref + 10, 4, "9999");
    for (size_t at = brokenXref.find("0000"); at != std::string::npos && at < startxref;
         at = brokenXref.find("0000", at + 4))
        brokenXref[at] = '7';
    struct Case {
        const char* name;
        std::string bytes;
        std::string_view extension;
    };
    const Case cases[] = {
        {"half.docx", docx.substr(0, docx.size() / 2), "docx"},
        {"head.docx", docx.substr(0, 100), "docx"},
        {"xref.pdf", brokenXref, "pdf"},
        {"half.pdf", pdf.substr(0, pdf.size() / 2), "pdf"},
        {"half.ppt", testing::ReadAll(testing::CommittedSample("impress.ppt")).substr(0, 40000),
         "ppt"},
        {"half.xls", testing::ReadAll(testing::CommittedSample("workbook.xls")).substr(0, 3000),
         "xls"},
    };
    for (const Case& c : cases) {
        testing::WriteAll(dir / c.name, c.bytes);
        const Outcome outcome = ConvertTimed(c.extension, dir / c.name, dir.path());
        EXPECT_LT(outcome.took, kTimeLimit) << c.name;
        if (outcome.result != err::kSuccess) {
            EXPECT_EQ(outcome.text, QStringLiteral("untouched")) << c.name;
        }
    }
}

TEST(HostileDocuments, APageOfAbsurdSizeStillGivesAPictureOfThePanesSize) {
    torvane::testing::TempDir dir;
    std::string pdf = testing::ReadAll(testing::CommittedSample("document.pdf"));
    // Same length, so the cross-reference table stays right: 595 x 842 points become 10^16.
    const std::string box = "0 0 595.303937007874 841.889763779528";
    for (size_t at = pdf.find(box); at != std::string::npos; at = pdf.find(box, at))
        pdf.replace(at, box.size(), "0 0 9999999999999999 9999999999999999");
    testing::WriteAll(dir / "huge.pdf", pdf);
    const Outcome outcome = ConvertTimed("pdf", dir / "huge.pdf", dir.path());
    EXPECT_LT(outcome.took, kTimeLimit);
    ASSERT_EQ(outcome.result, err::kSuccess);
    const QImage picture(QString::fromStdString(PdfPagePicture(dir.path()).string()));
    ASSERT_FALSE(picture.isNull());
    EXPECT_LE(std::max(picture.width(), picture.height()), 1000);
}

TEST(HostileDocuments, AConversionPastItsTimeLimitFailsWithTheTimeout) {
    torvane::testing::TempDir dir;
    const Outcome outcome =
        ConvertTimed("docx", testing::CommittedSample("writer.docx"), dir.path(), 0ms);
    EXPECT_EQ(outcome.result, err::kTimeout);
    EXPECT_EQ(outcome.text, QStringLiteral("untouched"));
}

}  // namespace
}  // namespace torvane::preview
