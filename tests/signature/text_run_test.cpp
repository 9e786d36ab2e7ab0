// Text carving: where a run of text ends, what it is named, and what is too small or too binary
// to be a file.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "carving_fixture.h"

namespace torvane {
namespace {

using testing::CarvingTest;
using testing::Measured;
using testing::SyntheticImage;

constexpr uint64_t kSector = 512;

std::string Lines(size_t bytes, char separator = ' ') {
    std::string out;
    for (int line = 0; out.size() < bytes; ++line)
        out += "line " + std::to_string(line) + separator + "some words" + separator + "more\n";
    out.resize(bytes);
    out.back() = '\n';
    return out;
}

struct TextCase {
    std::string label;
    std::string text;
    std::string extension;  // empty: nothing is carved
    uint64_t length;
    // Written at sector 6, where the run must have ended already.
    std::string afterwards = "";
};

class TextRuns : public CarvingTest {
  protected:
    void Check(const std::vector<TextCase>& cases) {
        for (const TextCase& c : cases) {
            SCOPED_TRACE(c.label);
            FreshContext();
            SyntheticImage image(16 * kSector);
            image.PutText(0, c.text).PutText(6 * kSector, c.afterwards);
            const Measured m = MeasureAt(image, 0);
            if (c.extension.empty()) {
                EXPECT_EQ(m.result, err::kInvalidParameter);
                continue;
            }
            EXPECT_EQ(m.result, 0);
            EXPECT_EQ(m.name, "0." + c.extension);
            EXPECT_EQ(m.length, c.length);
        }
    }
};

TEST_F(TextRuns, RunsEndAtZerosOrAnotherFileAndAreNamedByTheirLook) {
    const std::string text = Lines(6 * kSector);
    const std::string utf8 = Lines(kSector - 1) + "\xC3\xA9 caf\xC3\xA9\n";
    Check({
        {"text followed by zeros", Lines(1300), "txt", 1300},
        {"a run ends before a PNG starting a sector", text, "txt", 6 * kSector,
         "\x89PNG\r\n\x1A\n"},
        {"a run ends before markup starting a sector", text, "txt", 6 * kSector, "<?xml a"},
        {"a character split by a sector boundary", utf8, "txt", utf8.size()},
        {"csv", "id,name,size\n" + Lines(900, ','), "csv", 13 + 900},
        {"json", "[{\"a\": 1},\n {\"a\": 2}]\n", "json", 22},
        {"json without its closing bracket is text", "{\"a\": 1,\n \"b\": \n", "txt", 16},
        {"html", "<!DOCTYPE html>\n<html><body>" + Lines(600) + "</body></html>\n", "html",
         16 + 12 + 600 + 15},
        {"xml", "<?xml version=\"1.0\"?>\n<a>" + Lines(200) + "</a>\n", "xml", 22 + 3 + 200 + 5},
        {"a short line with a line break", "hello world\n", "txt", 12},
    });
}

TEST_F(TextRuns, NoiseIsNotCarved) {
    std::string strings;
    while (strings.size() < 400)
        strings += std::string("GLIBC_2.34 symbol_name_of_some_length") + '\0';
    std::string binaryTail = Lines(200);
    binaryTail += "\x01\x02\xFE\xFF\x03\x80\x04\x05";
    Check({
        {"fewer than 64 bytes without a line break", "just a few words here", "", 0},
        {"strings of a binary, separated by zero bytes", strings, "", 0},
        {"text that binary bytes follow in its sector", binaryTail, "", 0},
        {"filler of one repeated byte", std::string(3 * kSector, 'A'), "", 0},
    });
}

TEST_F(TextRuns, RandomBytesAfterTheTextEndTheRunWhereTheyGather) {
    SyntheticImage image(8 * kSector);
    std::mt19937 rng(3);
    std::vector<uint8_t> noise(8 * kSector);
    for (uint8_t& b : noise)
        b = static_cast<uint8_t>(rng());
    const std::string text = Lines(2 * kSector + 100);
    image.Put(0, noise).PutText(0, text);
    const Measured m = MeasureAt(image, 0);
    ASSERT_EQ(m.result, 0);
    // A random byte or two may look like text before the first that cannot be.
    EXPECT_GE(m.length, text.size());
    EXPECT_LE(m.length, text.size() + 4);
}

}  // namespace
}  // namespace torvane
