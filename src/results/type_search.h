// The decision of a type search for one record of a main file.
//
// A file record is taken when "." + its lower-case extension occurs in the filter text, or, with
// the "other" switch on (the filter holds ".other" and the main file is below 128 MiB), when it
// has no extension or one that occurs in no category list. Pictures whose content check failed
// are never taken. Folders are never taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/found_file.h"

namespace torvane {

class TypeSearch {
  public:
    TypeSearch(std::string_view filter, bool otherAllowedBySize);

    bool OtherSwitch() const { return other_; }
    // Decides on the encoded record without decoding all of it.
    bool Takes(std::span<const uint8_t, kFoundFileSize> record);

  private:
    struct Verdict {
        bool picture = false;  // the extension is in the picture list
        bool taken = false;
    };
    struct TextHash {
        using is_transparent = void;
        size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>()(text);
        }
    };

    Verdict Judge(std::string_view extension) const;
    Verdict Lookup(std::string_view extension);

    // Extensions of up to seven bytes, packed into a number, hit a small table before the map.
    struct Slot {
        uint64_t packed = 0;  // 0 = free; the length sits in the top byte, so no key is 0
        Verdict verdict;
    };
    static constexpr size_t kSlots = 256;

    std::string filter_;
    bool other_;
    // Most logs hold few distinct extensions; each is judged once.
    std::unordered_map<std::string, Verdict, TextHash, std::equal_to<>> verdicts_;
    std::array<Slot, kSlots> slots_{};
};

}  // namespace torvane
