// The scan-log folders and the registry of resumable deep scans.
//
// Below the scan-log root, every scan gets a numbered log folder ("<root>/<N>/"); the registry
// file "<root>/config" holds the number of the last folder started and one `ResumeEntry` per deep
// scan that can be resumed. A registered scan is resumed only while its volume is unchanged: the
// same state figure for a disk (see volume_state.h), the same last-write time for an image.
// Otherwise its log folder is deleted at the next lookup.
//
// The registry is one process-wide object without a lock: the user-interface thread and the scan
// worker use it, never at the same time. Tests make their own instance over a temporary root.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"
#include "results/resume_entry.h"
#include "results/volume_state.h"

namespace torvane {

class ScanLogRegistry {
  public:
    // Loads "<root>/config" (finishing an interrupted save first). A missing, empty or unreadable
    // registry starts empty with counter 0. Nothing is written until a save or a log is opened.
    explicit ScanLogRegistry(std::filesystem::path root);

    // The process-wide registry over the user's scan-log root, loaded at first use.
    static ScanLogRegistry& Registry();

    const std::filesystem::path& root() const { return root_; }
    uint64_t folderCounter() const { return contents_.folderCounter; }
    const std::vector<ResumeEntry>& entries() const { return contents_.entries; }
    bool matched() const { return matched_; }

    // The folder new logs are opened in, ending in "/": the matched entry's folder after a
    // successful lookup, else "<root>/<counter>/".
    std::string CurrentLogFolder() const;
    // Makes the next numbered folder current and deletes any leftover folder of that number.
    // The counter reaches the file with the next SaveRegistry. The folder is current even when
    // the leftover cannot be deleted; its error is returned, since logs opened there would
    // continue the leftover ones.
    ErrorCode StartNewLogFolder();
    // Gives the folder number of a deep scan cancelled before its sweep back (not saved).
    void GiveBackLogFolder();
    // Removes the first entry for `folder` (compared without regard to ASCII case) and deletes
    // the folder with everything in it. Only folders strictly inside the root are deleted;
    // another folder gives err::kAccessDenied after its entry is removed. A missing folder only
    // loses its entry.
    ErrorCode DeleteLogFolder(std::string_view folder);

    // The first entry of this partition. Found when `volumeState` gives the figure the entry was
    // written with; a different known figure deletes the entry's folder. An unknown figure (0)
    // finds nothing and keeps the entry. Found sets the matched flag; not found clears it.
    bool FindDiskEntry(uint32_t diskNumber, uint64_t partitionStart, uint64_t sectorCount,
                       const VolumeStateQuery& volumeState, ResumeEntry* out);
    // The first entry of this image path (compared exactly), found while the image's last-write
    // time is unchanged; a changed image deletes the entry's folder. An image that cannot be
    // examined finds nothing and keeps the entry.
    bool FindImageEntry(std::string_view imagePath, ResumeEntry* out);

    // Updates the sweep state of the volume's entry, or appends a new entry, then saves. An empty
    // `imagePath` means a disk. err::kFilenameTooLong/err::kInvalidName when a path cannot be
    // stored; the save's error otherwise.
    ErrorCode RecordDeepScan(const VolumeStateQuery& volumeState, uint32_t diskNumber,
                             uint64_t partitionStart, uint64_t sectorCount, const SweepState& sweep,
                             std::string_view logFolder, std::string_view imagePath);

    // Writes the registry atomically: "config.tmp" is truncated, written and flushed, then
    // renamed over "config". On failure "config" keeps its previous content.
    ErrorCode SaveRegistry();

  private:
    enum class Lookup { kFound, kStale, kUnknown, kAbsent };
    // Applies the resume rule to the entry at `index` given the volume's current figure.
    Lookup Resolve(std::optional<size_t> index, uint64_t figure, bool figureKnown,
                   ResumeEntry* out);
    std::optional<size_t> FindDisk(uint32_t diskNumber, uint64_t partitionStart,
                                   uint64_t sectorCount) const;
    std::optional<size_t> FindImage(std::string_view imagePath) const;
    bool IsLogFolderOfRoot(std::string_view folder) const;

    std::filesystem::path root_;
    RegistryContents contents_;
    bool matched_ = false;
    std::string matchedFolder_;
};

// Last-write time of a file as a FILETIME; false when it cannot be examined.
bool FileWriteTime(const std::filesystem::path& path, uint64_t* fileTime);

// The name of the first main log in `folder` whose name contains `prefix` ("Fast_", "Pro_Fat_",
// "Pro_Ntfs_", "File_Type_"), or "". Names starting with "." and the "_Relation" and "_DirInfo"
// companions are skipped; among several matches the smallest name wins, so the result does not
// depend on the order in which the file system lists the folder.
std::string FindLogFile(std::string_view prefix, const std::filesystem::path& folder);

}  // namespace torvane
