// A small image in memory, made from the fuzzer's bytes, is swept by the deep engine: every
// sector passes the dispatcher, which hands file records, FAT directory sectors and file headers
// to the lost-record, lost-directory and carving engines; then the merged results are listed
// and searched. Nothing may crash, hang or read outside its buffers.
//
// Input: a sequence of sector descriptions, each one control byte, one offset byte and up to
// 48 bytes of data. The control byte picks a template for the sector (raw, a file record header,
// a folder's "." / ".." pair, directory entries, a JPEG or a ZIP header) and whether the sector
// is repeated; the data overwrites the template at the offset (times 8).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <system_error>
#include <vector>

#include "deep/professional_recovery.h"
#include "disk/sector_source.h"
#include "fuzz_support.h"
#include "results/scan_log_registry.h"

namespace {

namespace fs = std::filesystem;
using namespace torvane;

constexpr size_t kSectorSize = 512;
// Three 64 KiB pieces and a little more, so that records and files cross piece boundaries.
constexpr size_t kImageSectors = 400;
constexpr size_t kDataBytes = 48;

void PutLe16(uint8_t* at, uint16_t value) {
    at[0] = static_cast<uint8_t>(value), at[1] = static_cast<uint8_t>(value >> 8);
}

void PutLe32(uint8_t* at, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// A file record header that passes the candidate test: its update sequence number repeated at
// the end of both sectors, bytes in use within the record.
void FileRecordTemplate(uint8_t* sector, uint8_t* next, uint8_t flags) {
    std::memcpy(sector, "FILE", 4);
    PutLe16(sector + 0x04, 0x30);
    PutLe16(sector + 0x06, 3);
    PutLe16(sector + 0x14, 0x38);
    PutLe16(sector + 0x16, flags & 3);
    PutLe32(sector + 0x18, 0x200 + (flags & 0x7F));
    PutLe32(sector + 0x1C, 1024);
    PutLe32(sector + 0x2C, 40 + flags);
    PutLe16(sector + 0x30, 0x0101);
    PutLe16(sector + 0x1FE, 0x0101);
    PutLe32(sector + 0x38, 0x30);  // a $FILE_NAME first
    PutLe32(sector + 0x3C, 0x68);
    if (next != nullptr)
        PutLe16(next + 0x1FE, 0x0101);
}

// An entry that passes the directory-entry tests: its creation, access and modification times
// set, no size for a folder.
void DirectoryEntry(uint8_t* entry, const char* name83, uint8_t attributes, uint16_t cluster) {
    std::memcpy(entry, name83, 11);
    entry[11] = attributes;
    for (const size_t time : {14, 22})
        PutLe16(entry + time, 0x6000);
    for (const size_t date : {16, 18, 24})
        PutLe16(entry + date, 0x5A21);
    PutLe16(entry + 26, cluster);
    PutLe32(entry + 28, (attributes & 0x10) != 0 ? 0 : 1000);
}

std::vector<uint8_t> BuildImage(std::span<const uint8_t> input) {
    std::vector<uint8_t> image(kImageSectors * kSectorSize, 0);
    size_t lba = 0;
    while (!input.empty() && lba < kImageSectors) {
        const uint8_t control = input[0];
        const uint8_t offset = input.size() > 1 ? input[1] : 0;
        const size_t take = std::min(kDataBytes, input.size() > 2 ? input.size() - 2 : 0);
        const std::span<const uint8_t> data =
            input.subspan(std::min<size_t>(2, input.size()), take);
        input = input.subspan(std::min(input.size(), 2 + take));

        uint8_t* sector = image.data() + lba * kSectorSize;
        uint8_t* next = lba + 1 < kImageSectors ? sector + kSectorSize : nullptr;
        switch (control % 6) {
            case 0: break;
            case 1: FileRecordTemplate(sector, next, control); break;
            case 2:
                DirectoryEntry(sector, ".          ", 0x10, static_cast<uint16_t>(control));
                DirectoryEntry(sector + 32, "..         ", 0x10, 0);
                DirectoryEntry(sector + 64, "FILE    TXT", 0x20, 5);
                break;
            case 3:
                DirectoryEntry(sector, "PHOTO   JPG", 0x20, static_cast<uint16_t>(offset));
                break;
            case 4: std::memcpy(sector, "\xFF\xD8\xFF\xE0\x00\x10JFIF", 10); break;
            case 5: std::memcpy(sector, "PK\x03\x04\x14\x00", 6); break;
        }
        const size_t at = static_cast<size_t>(offset) * 8 % kSectorSize;
        std::memcpy(sector + at, data.data(), std::min(data.size(), kSectorSize - at));
        // Skips a stretch of zeros, so that a short input still reaches every piece.
        lba += 1 + (control >> 6) * 40;
    }
    return image;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> image = BuildImage(std::span<const uint8_t>(data, size));
    std::error_code ignored;
    fs::remove_all(fuzz::WorkFolder() / "ScanLog", ignored);
    ScanLogRegistry registry(fuzz::WorkFolder() / "ScanLog");
    CProfessionalRecovery engine(registry);
    fuzz::AnyResult(engine.OpenSource(
        [&image] {
            SectorSource source;
            OpenMemorySource(std::make_unique<MemorySectorDevice>(image), image.size(), &source);
            return source;
        },
        1001));
    fuzz::AnyResult(engine.Scan(""));

    std::vector<FoundFile> root;
    fuzz::AnyResult(engine.ListChildren(nullptr, 0, &root));
    int count = 0;
    fuzz::AnyResult(engine.CountFiles(nullptr, 0, &count));
    for (const FoundFile& item : root) {
        std::vector<FoundFile> children;
        fuzz::AnyResult(engine.ListChildren(&item, 1, &children));
        std::string path;
        fuzz::AnyResult(engine.GetFolderPath(&item, &path));
    }
    std::vector<FoundFile> found;
    fuzz::AnyResult(engine.FindByType("*.jpg|*.zip|*.txt|*.other", &found));
    return 0;
}
