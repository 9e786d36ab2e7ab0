// Which of the found files a front end shows or recovers: by name, by folder path, by size, by
// whether they are deleted, or exactly those of an earlier listing; and the order they are shown
// in.
//
// Patterns are globs compared without regard to ASCII case, as FAT and NTFS compare names: "*"
// and "?" stand for any run of characters and for one character within a path component,
// "**" for any run that may cross "/" (any depth of folders).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/found_file.h"
#include "engine/recovery_engine.h"
#include "platform/error.h"
#include "workflow/found_file_list.h"

namespace torvane::workflow {

// Whether a listing shows the record as deleted. The fast engines list only deleted files, and
// the lost-record engine lists a file record still in use like a deleted one, as it cannot tell
// them apart; carving reads only unallocated space: their files count as deleted. `isDeleted`
// tells it for folders, which are also listed when they merely lead to a deleted file, and for
// the files of lost FAT folders, which may well be live.
bool ListedAsDeleted(const FoundFile& record);

// The folder of a record as listings show it: "/" for the root, else "/a/b/"; "/" when the
// engine cannot tell it.
std::string ListedFolderPath(IFileRecoveryParse& engine, const FoundFile& record);

// Whether `text` matches the glob `pattern` as a whole (see above).
bool GlobMatches(std::string_view pattern, std::string_view text);

// Less than for names as people sort them: runs of digits compare by their value, so that the
// carved "540779.jpg" comes before "1467141.jpg"; the rest without regard to ASCII case.
bool NaturalLess(std::string_view a, std::string_view b);

// One file of an earlier listing: what tells it apart from every other record of the same scan.
struct ListedFile {
    std::string name;
    std::string path;  // its folder, as ListedFolderPath gives it
    uint64_t size = 0;
    uint64_t entrySector = 0;

    bool operator==(const ListedFile&) const = default;
};

struct FileSelection {
    // A file is taken when its name matches one of `names` (any, when empty) ...
    std::vector<std::string> names;
    // ... and its full path (folder and name) one of `paths`; a pattern that names a folder
    // takes everything below it.
    std::vector<std::string> paths;
    std::optional<uint64_t> minSize;
    std::optional<uint64_t> maxSize;
    bool deletedOnly = false;
    // With `fromList`, only the records `listed` names, each as often as a record matches.
    bool fromList = false;
    std::vector<ListedFile> listed;

    // Whether the record, found in `folderPath`, is taken.
    bool Takes(const FoundFile& record, std::string_view folderPath) const;
};

// Narrows `files` to those `selection` takes and orders them for showing and recovery: by
// category and type as OrderByType does, then by name with NaturalLess. `engine` found them.
// 0, or the error of reading the records back (`files` is then left as it was).
ErrorCode SelectAndOrder(IFileRecoveryParse& engine, const FileSelection& selection,
                         FoundFileList* files);

}  // namespace torvane::workflow
