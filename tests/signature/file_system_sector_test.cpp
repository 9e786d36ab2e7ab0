// File-system metadata sectors end carved files: NTFS records and tables, boot sectors, FAT
// directory data.
#include <gtest/gtest.h>

#include <string>

#include "carving_fixture.h"
#include "disk/fat_directory_sector.h"

namespace torvane {
namespace {

using testing::ByteList;
using testing::SyntheticImage;

// Builds boot sectors, NTFS records and a FAT directory in memory and checks whether
// IsFileSystemSector takes them for metadata. Positive sectors stand next to variants changed in
// one respect, such as the jump byte or the encoding of a name. A second test fixes the smallest
// input that can count as metadata.
SyntheticImage Boot(const std::string& oem, uint8_t jump = 0xEB) {
    SyntheticImage s(512);
    s.Put(0, ByteList({jump, 0x52, 0x90})).PutText(3, oem);
    return s;
}

// A FAT directory sector holding two file entries.
SyntheticImage DirectorySector() {
    SyntheticImage s(512);
    // Directory entries are 32 bytes long, so the second one starts at 32. Names are padded with
    // spaces to 8 + 3 characters without a dot, which puts the attribute byte at 11.
    for (const auto& [offset, name] : {std::pair{0, "README  TXT"}, std::pair{32, "PHOTO   JPG"}}) {
        s.PutText(offset, name).PutU8(offset + 11, 0x20);
        s.PutLe16(offset + 14, 0x6000).PutLe16(offset + 16, 0x5A21).PutLe16(offset + 18, 0x5A21);
        s.PutLe16(offset + 22, 0x6000).PutLe16(offset + 24, 0x5A21);
        s.PutLe16(offset + 26, offset == 0 ? 5 : 9).PutLe32(offset + 28, 1000);
    }
    return s;
}

TEST(FileSystemSector, RecognisesNtfsFatAndExfatMetadata) {
    struct Case {
        std::string label;
        SyntheticImage sector;
        bool expected;
    };
    SyntheticImage restart(512);
    // The name stands at 300, well away from the signature, and in UTF-16. The next sector has it
    // at the same place in ASCII and must be refused.
    restart.PutText(0, "RSTR").Put(300, ByteList({'N', 0, 'T', 0, 'F', 0, 'S', 0}));
    SyntheticImage restartWithoutName(512);
    restartWithoutName.PutText(0, "RSTR").PutText(300, "NTFS");
    SyntheticImage attributeTable(512);
    attributeTable.Put(0, ByteList({'$', 0, 'S', 0, 'T', 0, 'A', 0}));
    SyntheticImage record(512);
    record.PutText(0, "FILE0");
    SyntheticImage index(512);
    index.PutText(0, "INDX(");
    std::vector<Case> cases;
    cases.push_back({"file record", record, true});
    cases.push_back({"index buffer", index, true});
    cases.push_back({"log restart area", restart, true});
    cases.push_back({"RSTR without the UTF-16 name", restartWithoutName, false});
    cases.push_back({"attribute definitions", attributeTable, true});
    // The names are padded to the full eight bytes of the OEM field.
    for (const char* oem : {"MSDOS5.0", "MSWIN4.0", "MSWIN4.1", "NTFS    ", "EXFAT   "})
        cases.push_back({oem, Boot(oem), true});
    cases.push_back({"other OEM name", Boot("mkfs.fat"), false});
    // An accepted OEM name is not enough; the first jump byte counts too.
    cases.push_back({"other jump", Boot("MSDOS5.0", 0xE9), false});
    cases.push_back({"FAT directory", DirectorySector(), true});
    cases.push_back({"zeros", SyntheticImage(512), false});
    for (const Case& c : cases)
        EXPECT_EQ(IsFileSystemSector(c.sector.bytes()), c.expected) << c.label;
}

TEST(FileSystemSector, SectorsBelow32BytesAreNeverMetadata) {
    SyntheticImage record(512);
    record.PutText(0, "FILE0");
    // Same record, one byte apart: 31 bytes are refused and 32 accepted.
    EXPECT_FALSE(IsFileSystemSector(record.bytes().first(31)));
    EXPECT_TRUE(IsFileSystemSector(record.bytes().first(32)));
    // The FAT test accepts any input below 32 bytes; that does not make it metadata here.
    EXPECT_TRUE(IsFatDirectorySector(record.bytes().first(16)));
}

}  // namespace
}  // namespace torvane
