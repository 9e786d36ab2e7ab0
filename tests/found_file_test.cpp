// The found-file record is a file format: every field at its offset, 346 bytes, little-endian.
#include <gtest/gtest.h>

#include <string>

#include "engine/found_file.h"
#include "platform/binary.h"

namespace torvane {
namespace {

// The long values have a different byte at each position and a different leading digit per field,
// so swapped bytes or exchanged fields cannot go unnoticed.
FoundFile SampleRecord() {
    FoundFile r;
    r.driveLetter = 1001;
    r.engineKind = engine_kind::kProfessionalFat;
    r.isFolder = 1;
    r.isDeleted = 1;
    r.contentOk = 0;
    r.recordNumber = 11;
    r.locator = 0x01020304;
    r.clusterSize = kPlaceholderClusterSize;
    r.creationTime = 0x1112131415161718;
    r.accessTime = 0x2122232425262728;
    r.writeTime = 0x3132333435363738;
    r.size = 0x4142434445464748;
    r.dataStart = 0x5152535455565758;
    r.entrySector = 0x6162636465666768;
    r.partitionStart = 0x7172737475767778;
    r.SetName("Urlaub 2024.jpg");
    return r;
}

// The fields follow each other without padding: 2 bytes, seven fields of 4, seven of 8, then the
// name at 86. 2 + 28 + 56 + 260 = 346.
TEST(FoundFile, EveryFieldLandsAtItsOffsetInLittleEndian) {
    const FoundFileBytes bytes = EncodeFoundFile(SampleRecord());
    static_assert(sizeof(bytes) == 346);
    const std::span<const uint8_t> b(bytes);
    EXPECT_EQ(LoadLe16(b, 0), 1001);
    EXPECT_EQ(LoadLe32(b, 2), engine_kind::kProfessionalFat);
    EXPECT_EQ(LoadLe32(b, 6), 1u);
    EXPECT_EQ(LoadLe32(b, 10), 1u);
    EXPECT_EQ(LoadLe32(b, 14), 0u);
    EXPECT_EQ(LoadLe32(b, 18), 11u);
    EXPECT_EQ(b[22], 0x04);  // lowest byte first
    EXPECT_EQ(LoadLe32(b, 22), 0x01020304u);
    EXPECT_EQ(LoadLe32(b, 26), 0xFFFFFFFFu);
    EXPECT_EQ(LoadLe64(b, 30), 0x1112131415161718u);
    EXPECT_EQ(LoadLe64(b, 38), 0x2122232425262728u);
    EXPECT_EQ(LoadLe64(b, 46), 0x3132333435363738u);
    EXPECT_EQ(LoadLe64(b, 54), 0x4142434445464748u);
    EXPECT_EQ(LoadLe64(b, 62), 0x5152535455565758u);
    EXPECT_EQ(LoadLe64(b, 70), 0x6162636465666768u);
    EXPECT_EQ(LoadLe64(b, 78), 0x7172737475767778u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&bytes[86])), "Urlaub 2024.jpg");
    // The name has 15 characters, so its terminating zero is at 101.
    EXPECT_EQ(bytes[86 + 15], 0);
}

TEST(FoundFile, DecodeReversesEncode) {
    const FoundFile original = SampleRecord();
    const FoundFileBytes bytes = EncodeFoundFile(original);
    const FoundFile back = DecodeFoundFile(bytes);
    // Encoding the decoded record again compares the whole 346 bytes, so a field lost in decoding
    // shows up without a check of its own.
    EXPECT_EQ(EncodeFoundFile(back), bytes);
    EXPECT_EQ(back.Name(), "Urlaub 2024.jpg");
    EXPECT_EQ(back.partitionStart, original.partitionStart);
}

TEST(FoundFile, NamesAreCutAtACharacterBoundaryAndAlwaysTerminated) {
    FoundFile r;
    // 258 ASCII bytes then a 2-byte character: 260 bytes, one too many for 259.
    const std::string name = std::string(258, 'a') + "\xC3\xA9";
    // A plain cut at 259 would keep the first byte of the last character and leave invalid UTF-8,
    // so the whole character goes and 258 bytes remain.
    r.SetName(name);
    EXPECT_EQ(r.Name(), std::string(258, 'a'));
    r.SetName(std::string(300, 'b'));
    EXPECT_EQ(r.Name().size(), 259u);
    // The explicit length keeps the embedded zero in the argument; the stored name ends there.
    r.SetName(std::string("a\0b", 3));
    EXPECT_EQ(r.Name(), "a");

    // A damaged log record without any zero in its name field.
    FoundFileBytes bytes{};
    // Fills the 260 bytes of the name field. The decoded name has 259, because the last byte is
    // given up for the terminator.
    std::fill(bytes.begin() + 86, bytes.end(), 'x');
    EXPECT_EQ(DecodeFoundFile(bytes).Name(), std::string(259, 'x'));
}

}  // namespace
}  // namespace torvane
