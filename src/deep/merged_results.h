// Merging the results of the deep scan's parts for listings and type searches.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"

namespace torvane {

// Removes later copies of a record found twice: the same engine, folder flag, entry sector,
// locator, size, write time and name (a resumed scan finds again what it found after its last
// checkpoint). The first copy keeps its place.
void DropRepeatedRecords(std::vector<FoundFile>* records);

// The extension of a name: the text after its last ".", or "" without one.
std::string_view NameExtension(std::string_view name);

// Where the data of the file-system engines' files starts, with their extensions, so that carved
// files that only repeat one of them can be left out.
class FileStartIndex {
  public:
    void Add(uint64_t sector, std::string_view extension);
    // True when a file-system file starts at `sector` with the carved file's extension (compared
    // without regard to ASCII case), or as a camera thumbnail ("thm") of a carved "jpg".
    bool Covers(uint64_t sector, std::string_view carvedExtension) const;

  private:
    std::map<uint64_t, std::vector<std::string>> starts_;
};

}  // namespace torvane
