// The scan-log folders and the registry of resumable deep scans.
//
// Below the scan-log root, every scan gets a numbered log folder ("<root>/<N>/"); the registry
// file "<root>/config" holds the number of the last folder started and one `ResumeEntry` per deep
// scan that can be resumed, with a companion file in the scan's log folder that names its source
// (source_record.h). A registered scan is resumed only while its source is unchanged: the same
// state figure for a disk (see volume_state.h), the same size, last-write time and content
// figure for an image. Otherwise its log folder is deleted at the next lookup of that source;
// the entries of other sources are left alone.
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
#include "results/source_identity.h"
#include "results/volume_state.h"

namespace torvane {

class ScanLogRegistry {
  public:
    // Loads "<root>/config" (finishing an interrupted save first). A missing, empty or unreadable
    // registry starts empty with counter 0. Nothing is written until a save or a log is opened.
    explicit ScanLogRegistry(std::filesystem::path root);

    // Reads "<root>/config" again, as another holder of the scan-log lock saved it; what a
    // lookup matched stays current.
    void Reload();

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

    // The entry of this source (source_identity.h), found while the source is unchanged since
    // the entry was written: an image by its size, last-write time and content figure
    // (`volumeState`), a partition of a disk by the figure of `volumeState` and the disk's size.
    // An entry of this source whose source changed is deleted with its folder; an unknown state
    // (a figure of 0, an image that cannot be examined) finds nothing and keeps the entry.
    // Entries of other sources are never touched. An entry written without a companion file
    // matches as far as its fields tell: an image by its absolute path, which names this file
    // now; a disk by its list number and range. Such a disk entry, and one of a disk without a
    // serial number, is found when its figure is unchanged and left alone otherwise. Found sets
    // the matched flag; not found clears it.
    bool FindEntry(const SourceIdentity& source, const VolumeStateQuery& volumeState,
                   ResumeEntry* out);
    // False when the registry holds an entry of this source (the one in `logFolder` first)
    // written before the source changed, or whose source's state cannot be told now. Changes
    // nothing.
    bool OwnEntryUnchanged(const SourceIdentity& source, const VolumeStateQuery& volumeState,
                           std::string_view logFolder);

    // Updates the sweep state of the source's entry, or adds a new entry with the source's
    // companion file in `logFolder`, then saves. err::kInvalidParameter for an unnamed source,
    // err::kAccessDenied for a folder that is not a log folder of the root,
    // err::kFilenameTooLong/err::kInvalidName when the entry cannot be stored; the error of the
    // image's examination, the companion's write or the save otherwise.
    ErrorCode RecordDeepScan(const SourceIdentity& source, const VolumeStateQuery& volumeState,
                             const SweepState& sweep, std::string_view logFolder);

    // Writes the registry atomically: "config.tmp" is truncated, written and flushed, then
    // renamed over "config". On failure "config" keeps its previous content.
    ErrorCode SaveRegistry();

  private:
    enum class Lookup { kFound, kStale, kUnknown, kAbsent };
    enum class State { kSame, kChanged, kUnknown };
    // The entry a lookup of `source` considers: the first one certainly naming this source, else
    // the first that may (a disk entry by its number, or by a name without a serial number):
    // `own` false, found only when unchanged and otherwise left alone.
    struct Candidate {
        std::optional<size_t> index;
        bool own = false;
    };
    class Figure;

    // The entry in `folder` first, when one there names the source.
    Candidate FindCandidate(const SourceIdentity& source, std::string_view folder = {}) const;
    State StateOf(const ResumeEntry& entry, const SourceIdentity& source, Figure& figure) const;
    // Applies the resume rule to the candidate.
    Lookup Resolve(const SourceIdentity& source, const Candidate& candidate, Figure& figure,
                   ResumeEntry* out);
    bool IsLogFolderOfRoot(std::string_view folder) const;
    // Entries as the file holds them: long paths replaced (see resume_entry.h).
    ErrorCode StoredEntry(const ResumeEntry& entry, ResumeEntry* stored) const;
    void Load();
    // After loading: relative folders made absolute, companions read.
    void ResolveLoadedEntry(ResumeEntry* entry) const;

    std::filesystem::path root_;
    RegistryContents contents_;
    bool matched_ = false;
    std::string matchedFolder_;
};

// The name of the first main log in `folder` whose name contains `prefix` ("Fast_", "Pro_Fat_",
// "Pro_Ntfs_", "File_Type_"), or "". Names starting with "." and the "_Relation" and "_DirInfo"
// companions are skipped; among several matches the smallest name wins, so the result does not
// depend on the order in which the file system lists the folder.
std::string FindLogFile(std::string_view prefix, const std::filesystem::path& folder);

}  // namespace torvane
