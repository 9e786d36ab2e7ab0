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

// Removes later copies of the same find; the first copy keeps its place.
void DropRepeatedRecords(std::vector<FoundFile>* records);

// Flags the references of `builder` that repeat an earlier one, `hashes` holding the FindHash
// of each in the order they were added. Only references whose hashes agree are read back through
// `read` and compared in full, so a hash shared by two different finds loses neither.
ErrorCode FlagRepeatedFinds(const FoundRefBuilder& builder, std::span<const uint64_t> hashes,
                            const FoundRecordReader& read, std::vector<bool>* repeated);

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
