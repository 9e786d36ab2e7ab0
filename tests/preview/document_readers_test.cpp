// The readers of our own on crafted input: the RTF reader, the PowerPoint record walk and the
// compound file streams, and the XML readers on entity expansion.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/binary.h"
#include "preview/compound_file_reader.h"
#include "preview/document_xml_text.h"
#include "preview/ppt_text.h"
#include "preview/rtf_text.h"

namespace torvane::preview {
namespace {

TEST(RtfText, KeepsTheBodyTextAndSkipsWhatIsNotText) {
    struct Case {
        const char* rtf;
        const char16_t* text;
    };
    const Case cases[] = {
        {R"({\rtf1\ansi{\fonttbl{\f0 Arial;}}{\colortbl;\red0;}\f0 Hello\par World})",
         u"Hello\nWorld"},
        {R"({\rtf1 caf\'e9 \'80 \{x\} a\\b})", u"café € {x} a\\b"},
        {R"({\rtf1\uc1 \u8364?\u-10179?\u-8704? end})", u"€\xD83D\xDE00 end"},
        {R"({\rtf1\uc2 \u8364\'80\'80 two})", u"€ two"},
        {R"({\rtf1{\*\generator Writer;}{\info{\title T}}{\pict\pngblip 89504e47}A\tab B})",
         u"A\tB"},
        {R"({\rtf1{\header head}body{\*\unknown x}})", u"body"},
        {R"({\rtf1 unclosed {group \'4)", u"unclosed group "},
    };
    for (const Case& c : cases)
        EXPECT_EQ(RtfText(c.rtf, 2048, Deadline::Never()), QString::fromUtf16(c.text)) << c.rtf;
    EXPECT_EQ(RtfText(R"({\rtf1 abcdef})", 3, Deadline::Never()), QStringLiteral("abc"));
}

TEST(RtfText, DeepNestingCostsNoStackAndStillFindsTheText) {
    const size_t depth = 2'000'000;
    const std::string rtf =
        "{\\rtf1 " + std::string(depth, '{') + "deep" + std::string(depth, '}') + " after}";
    EXPECT_EQ(RtfText(rtf, 2048, Deadline::Never()), QStringLiteral("deep after"));
}

// A PowerPoint record: version and instance, type, length, then the body.
std::string Record(uint16_t versionInstance, uint16_t type, const std::string& body,
                   uint32_t claimedLength = UINT32_MAX) {
    std::string record(8, '\0');
    const auto bytes = std::span(reinterpret_cast<uint8_t*>(record.data()), record.size());
    StoreLe16(bytes, 0, versionInstance);
    StoreLe16(bytes, 2, type);
    StoreLe32(bytes, 4,
              claimedLength == UINT32_MAX ? static_cast<uint32_t>(body.size()) : claimedLength);
    return record + body;
}
std::string Container(uint16_t type, const std::string& body, uint16_t instance = 0) {
    return Record(static_cast<uint16_t>(0x000F | (instance << 4)), type, body);
}
std::string Chars(const std::u16string& text) {
    std::string body;
    for (const char16_t c : text) {
        body.push_back(static_cast<char>(c & 0xFF));
        body.push_back(static_cast<char>(c >> 8));
    }
    return Record(0, 0x0FA0, body);
}
std::string Bytes(const std::string& text) {
    return Record(0, 0x0FA8, text);
}
const std::string kPersist = Record(0, 0x03F3, std::string(20, '\0'));

std::vector<std::vector<QString>> Frames(const std::string& stream, size_t maxSlides = 20) {
    return PowerPointSlideFrames(
        std::span(reinterpret_cast<const uint8_t*>(stream.data()), stream.size()), maxSlides,
        Deadline::Never());
}

TEST(PowerPointText, PlaceholderTextFromTheSlideListAndTextBoxesFromEachSlide) {
    const std::string document = Container(
        0x03E8,
        Container(0x0FF0, kPersist + Chars(u"Title one") + kPersist + Bytes("T\xe9tel two")) +
            Container(0x0FF0, kPersist + Bytes("notes"), 2));
    const std::string slide1 = Container(0x03EE, Container(0xF002, Bytes("box one")));
    const std::string master = Container(0x03F8, Bytes("master text"));
    const auto slides = Frames(document + master + slide1 + Container(0x03EE, ""));
    ASSERT_EQ(slides.size(), 2u);
    EXPECT_EQ(slides[0],
              (std::vector<QString>{QStringLiteral("Title one"), QStringLiteral("box one")}));
    EXPECT_EQ(slides[1], (std::vector<QString>{QString::fromUtf16(u"Tétel two")}));
    EXPECT_EQ(Frames(document, 1).size(), 1u);
}

TEST(PowerPointText, RecordsThatLieAboutTheirSizeEndTheirContainer) {
    // A container claiming more than the stream holds, an atom claiming more than its container,
    // a record cut in its header: the walk keeps what came before and ends.
    const std::string inner =
        Container(0x0FF0, kPersist + Bytes("kept") + Record(0, 0x0FA8, "xy", 1000));
    EXPECT_EQ(Frames(inner)[0], (std::vector<QString>{QStringLiteral("kept")}));
    EXPECT_TRUE(Frames(Record(0x000F, 0x03EE, "", 0xFFFFFFF0)).empty());
    EXPECT_TRUE(Frames(std::string("\x0f\x00\xee", 3)).empty());
    // Containers nested far deeper than any real file: bounded, no crash.
    std::string deep = Bytes("bottom");
    for (int i = 0; i < 5000; ++i)
        deep = Container(0x03E8, deep);
    EXPECT_NO_FATAL_FAILURE(Frames(deep));
}

TEST(CompoundFileReader, RejectsDamagedHeadersAndEndsLoopingChains) {
    std::vector<uint8_t> file(512 * 4, 0);
    EXPECT_EQ(CompoundFileReader().Open(file), err::kInvalidParameter);
    const uint8_t signature[8] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    std::copy(signature, signature + 8, file.begin());
    StoreLe16(file, 30, 9);
    StoreLe32(file, 44, 1);  // one FAT sector: sector 0
    StoreLe32(file, 76, 0);
    StoreLe32(file, 48, 1);  // the directory in sector 1
    StoreLe32(file, 56, 4096);
    StoreLe32(file, 60, 0xFFFFFFFE);
    // The FAT: sector 0 is the FAT, sector 1 loops onto itself, sector 2 too.
    StoreLe32(std::span(file).subspan(512), 0, 0xFFFFFFFD);
    StoreLe32(std::span(file).subspan(512), 4, 1);
    StoreLe32(std::span(file).subspan(512), 8, 2);
    // Directory: the root entry, and a stream of a lying size in looping sector 2.
    auto directory = std::span(file).subspan(1024);
    StoreLe16(directory, 0, u'R');
    StoreLe16(directory, 64, 4);
    directory[66] = 5;
    StoreLe32(directory, 116, 0xFFFFFFFE);
    auto stream = directory.subspan(128);
    const std::u16string name = u"PowerPoint Document";
    for (size_t i = 0; i < name.size(); ++i)
        StoreLe16(stream, 2 * i, name[i]);
    StoreLe16(stream, 64, static_cast<uint16_t>(2 * name.size() + 2));
    stream[66] = 2;
    StoreLe32(stream, 116, 2);
    StoreLe32(stream, 120, 0x7FFFFFFF);
    CompoundFileReader reader;
    ASSERT_EQ(reader.Open(file), err::kSuccess);
    std::vector<uint8_t> data;
    ASSERT_EQ(reader.ReadStream(u"powerpoint document", 1 << 30, &data), err::kSuccess);
    EXPECT_LE(data.size(), 512u * 128);  // at most one pass over the table's entries
    EXPECT_EQ(reader.ReadStream(u"Current User", 1024, &data), err::kFileNotFound);
}

TEST(DocumentXmlText, EntityExpansionIsBoundedAndTheTextCapped) {
    std::string dtd = "<!DOCTYPE d [<!ENTITY a \"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa\">";
    for (char level = 'b'; level <= 'k'; ++level) {
        dtd += std::string("<!ENTITY ") + level + " \"";
        for (int i = 0; i < 10; ++i)
            dtd += std::string("&") + static_cast<char>(level - 1) + ";";
        dtd += "\">";
    }
    dtd += "]>";
    const std::string bomb =
        dtd +
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body><w:p><w:r><w:t>before</w:t></w:r></w:p><w:p><w:r><w:t>&k;</w:t></w:r></w:p>"
        "</w:body></w:document>";
    const QString text = WordprocessingText(bomb, 2048, Deadline::Never());
    EXPECT_TRUE(text.startsWith(QStringLiteral("before\n")));
    EXPECT_LE(text.size(), 2048);
}

}  // namespace
}  // namespace torvane::preview
