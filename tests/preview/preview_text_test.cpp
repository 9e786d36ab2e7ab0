#include "preview/preview_text.h"

#include <gtest/gtest.h>

#include <vector>

namespace torvane::preview {
namespace {

TEST(PreviewTextTest, BreaksEveryKilobyteAndAtTheEnd) {
    struct Case {
        size_t bytes;
        std::vector<qsizetype> breaksAt;  // character positions of "\r\n"
    };
    const Case cases[] = {
        {0, {0}}, {5, {5}}, {1024, {1024}}, {1025, {1024, 1027}}, {3000, {1024, 2050, 3004}},
    };
    for (const Case& c : cases) {
        const std::vector<uint8_t> bytes(c.bytes, 'a');
        const QString text = BytesToPreviewText(bytes);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(text.size(), static_cast<qsizetype>(c.bytes + 2 * c.breaksAt.size()));
        EXPECT_LE(text.size(), static_cast<qsizetype>(2 * c.bytes + 3));
        std::vector<qsizetype> found;
        for (qsizetype at = text.indexOf(u"\r\n"); at >= 0; at = text.indexOf(u"\r\n", at + 2)) {
            found.push_back(at);
        }
        EXPECT_EQ(found, c.breaksAt);
    }
}

TEST(PreviewTextTest, ZeroBytesAsDotsAndHighBytesAsLatin1) {
    const std::vector<uint8_t> bytes = {'A', 0, 0xE9, 0xFF, 0x0A};
    EXPECT_EQ(BytesToPreviewText(bytes), QString::fromUtf8("A.\u00e9\u00ff\n\r\n"));
}

}  // namespace
}  // namespace torvane::preview
