#include "workflow/kept_scans.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <system_error>

namespace torvane::workflow {
namespace {

namespace fs = std::filesystem;

// The note's name starts with ".", so the log lookups by prefix never take it for a log.
constexpr const char* kNoteName = ".kept-scan";

std::optional<uint64_t> FolderNumber(std::string_view name) {
    uint64_t number = 0;
    const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), number);
    if (ec != std::errc() || end != name.data() + name.size() || name.empty())
        return std::nullopt;
    return number;
}

std::string WithSlash(const fs::path& folder) {
    std::string text = folder.string();
    if (text.empty() || text.back() != '/')
        text += '/';
    return text;
}

bool SameFolder(std::string_view a, std::string_view b) {
    const auto trim = [](std::string_view s) {
        while (s.size() > 1 && s.back() == '/')
            s.remove_suffix(1);
        return s;
    };
    return trim(a) == trim(b);
}

// The log's size and its newest write, without following links out of the folder.
void MeasureFolder(const fs::path& folder, KeptScan* scan) {
    std::error_code ec;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        struct stat info {};
        if (lstat(it->path().c_str(), &info) != 0 || !S_ISREG(info.st_mode))
            continue;
        scan->logBytes += static_cast<uint64_t>(info.st_size);
        scan->date = std::max<int64_t>(scan->date, info.st_mtim.tv_sec);
    }
}

std::string EntrySource(const ResumeEntry& entry) {
    if (entry.sourceState == EntrySource::kRecorded) {
        // A partition of a whole-disk image (IMG@N).
        if (entry.source.kind == RecordedKind::kImage && entry.source.partitionStart != 0)
            return entry.source.name + " from sector " +
                   std::to_string(entry.source.partitionStart);
        if (entry.source.kind == RecordedKind::kImage)
            return entry.source.name;
        return "/dev/" + entry.source.name + " from sector " +
               std::to_string(entry.source.partitionStart);
    }
    if (!entry.imagePath.empty() && entry.imagePath != kImagePathInSourceRecord)
        return entry.imagePath;
    return "disk " + std::to_string(entry.diskNumber) + " from sector " +
           std::to_string(entry.partitionStart);
}

void ReadNote(const fs::path& folder, KeptScan* scan) {
    std::ifstream note(folder / kNoteName);
    std::string line;
    while (std::getline(note, line)) {
        const size_t tab = line.find('\t');
        if (tab == std::string::npos)
            continue;
        const std::string_view key = std::string_view(line).substr(0, tab);
        const std::string_view value = std::string_view(line).substr(tab + 1);
        if (key == "source")
            scan->source = value;
        else if (key == "found")
            scan->found = FolderNumber(value);
    }
}

}  // namespace

int64_t LogFolderDate(const fs::path& folder) {
    KeptScan scan;
    MeasureFolder(folder, &scan);
    return scan.date;
}

std::vector<KeptScan> ListKeptScans(const ScanLogRegistry& registry) {
    std::vector<KeptScan> scans;
    std::error_code ec;
    for (fs::directory_iterator it(registry.root(), ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        if (!it->is_directory(typeError) || it->is_symlink(typeError))
            continue;
        const std::optional<uint64_t> number = FolderNumber(it->path().filename().string());
        if (!number)
            continue;
        KeptScan scan;
        scan.id = *number;
        scan.folder = WithSlash(it->path());
        for (const ResumeEntry& entry : registry.entries()) {
            if (!SameFolder(entry.logFolder, scan.folder))
                continue;
            scan.deep = true;
            scan.source = EntrySource(entry);
            scan.finished = entry.sweep.extentLength == 0;
            scan.sectorsSwept = entry.sweep.sectorsDone;
            scan.found = entry.sweep.itemsFound;
            break;
        }
        ReadNote(it->path(), &scan);
        MeasureFolder(it->path(), &scan);
        scans.push_back(std::move(scan));
    }
    std::sort(scans.begin(), scans.end(),
              [](const KeptScan& a, const KeptScan& b) { return a.id < b.id; });
    return scans;
}

ErrorCode DropKeptScan(ScanLogRegistry& registry, uint64_t id) {
    const fs::path folder = registry.root() / std::to_string(id);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec)))
        return err::kFileNotFound;
    if (const ErrorCode code = registry.DeleteLogFolder(WithSlash(folder)))
        return code;
    return registry.SaveRegistry();
}

ErrorCode NoteKeptScan(const fs::path& folder, std::string_view source, uint64_t found) {
    std::ofstream note(folder / kNoteName, std::ios::binary | std::ios::trunc);
    note << "source\t" << source << "\nfound\t" << found << "\n";
    note.close();
    if (!note)
        return err::kWriteFault;
    // As private as the logs beside it.
    std::error_code ec;
    fs::permissions(folder / kNoteName, fs::perms::owner_read | fs::perms::owner_write, ec);
    return err::kSuccess;
}

}  // namespace torvane::workflow
