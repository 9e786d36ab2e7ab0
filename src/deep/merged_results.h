// Merging the results of the deep scan's parts for listings and type searches.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "platform/error.h"
#include "results/found_ref_builder.h"

namespace torvane {

// Two records are the same find when they agree in engine, folder flag, entry sector, locator,
// size, write time and name (a resumed scan finds again what it found after its last
// checkpoint).
bool SameFind(const FoundFile& a, const FoundFile& b);
// A hash of what SameFind compares: equal for the same find.
uint64_t FindHash(const FoundFile& record);

// Removes later copies of the same find; the first copy keeps its place. Equal records that
// follow each other in their log are entries of their own (two deleted files of one folder whose
// names became the same, empty and written at the same time), not a find made again.
void DropRepeatedRecords(std::vector<FoundFile>* records);

// Flags the references of `builder` that repeat an earlier one, `hashes` holding the FindHash
// of each in the order they were added. Only references whose hashes agree are read back through
// `read` and compared in full, so a hash shared by two different finds loses neither.
ErrorCode FlagRepeatedFinds(const FoundRefBuilder& builder, std::span<const uint64_t> hashes,
                            const FoundRecordReader& read, std::vector<bool>* repeated);

// Files that two file-system engines (or one engine through two folders) found alike: the same
// first data sector and the same size. Holds 24 bytes a file; the flags of `SameFiles` name, of
// each group of such files, all but the one to keep.
class SameFileIndex {
  public:
    // The `index`-th reference of a search.
    void Add(uint64_t firstSector, uint64_t size, uint32_t index);
    // Groups of two or more references that stand for one file, in the order they were added.
    std::vector<std::vector<uint32_t>> Groups();

  private:
    struct Start {
        uint64_t sector = 0;
        uint64_t size = 0;
        uint32_t index = 0;
    };
    std::vector<Start> starts_;
};

// Which of the records that stand for one file to keep: the one whose folder path (as
// GetFolderPath gives it) is the longest, then the one with its real name (not one whose first
// character a deletion replaced by "!"), then the first. Returns its position in `records`.
size_t PreferredCopy(std::span<const FoundFile> records, std::span<const std::string> folderPaths);

// The extension of a name: the text after its last ".", or "" without one.
std::string_view NameExtension(std::string_view name);

// Where the data of the file-system engines' files starts, with their extensions, so that carved
// files that only repeat one of them can be left out. Holds 16 bytes a file.
class FileStartIndex {
  public:
    void Add(uint64_t sector, std::string_view extension);
    // True when a file-system file starts at `sector` with the carved file's extension (compared
    // without regard to ASCII case), or as a camera thumbnail ("thm") of a carved "jpg". Carved
    // text has no signature to name it by: any file starting there covers it.
    bool Covers(uint64_t sector, std::string_view carvedExtension);

  private:
    struct Start {
        uint64_t sector = 0;
        uint64_t extension = 0;  // ExtensionKey
        auto operator<=>(const Start&) const = default;
    };
    std::vector<Start> starts_;
    bool sorted_ = true;
};

}  // namespace torvane
