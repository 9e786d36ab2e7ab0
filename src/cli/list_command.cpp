// torvane-cli list: the found files grouped by category and type, or the folder tree, as text
// or JSON Lines.
#include <cstdio>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "cli/command_session.h"
#include "cli/commands.h"
#include "cli/interrupt.h"
#include "cli/json_text.h"
#include "cli/listing.h"
#include "cli/size_text.h"
#include "workflow/file_selection.h"
#include "workflow/found_file_list.h"

namespace torvane::cli {
namespace {

// Folders nested deeper than this are not followed: a damaged volume must not make the walk
// endless.
constexpr int kMaxTreeDepth = 1024;

void PrintLine(const std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fputc('\n', stdout);
}

// `unreadable`: whether the file's data lies partly where the image's map records unreadable
// sectors; null without a map or where the engine cannot tell.
JsonObject FileJson(const FoundFile& record, const std::string& path,
                    std::optional<bool> unreadable) {
    JsonObject object;
    object.Add("name", record.Name())
        .Add("path", path)
        .Add("size", record.size)
        .AddNullable("modified", IsoFileTime(record.writeTime))
        .AddNullable("created", IsoFileTime(record.creationTime))
        .Add("deleted", workflow::ListedAsDeleted(record))
        .Add("contentOk", record.contentOk != 0)
        .Add("folder", record.isFolder != 0)
        .Add("entrySector", record.entrySector)
        .AddNullableBool("unreadable", unreadable);
    return object;
}

// How many files from `i` on share the category of file i (and with `sameType` its type too);
// the list knows them without reading a record.
size_t RunLength(const workflow::FoundFileList& files, size_t i, bool sameType) {
    size_t end = i + 1;
    while (end < files.size() && files.Category(end) == files.Category(i) &&
           (!sameType || files.Type(end) == files.Type(i)))
        ++end;
    return end - i;
}

// Whether the listed times are UTC: NTFS keeps them so, FAT in the local time of the computer
// that wrote them. The first records that carry a time tell it for the listing.
bool TimesInUtc(const workflow::FoundFileList& files) {
    std::vector<FoundFile> first;
    (void)files.Read(0, 64, &first);
    for (const FoundFile& record : first) {
        if (record.engineKind == engine_kind::kSignature ||
            (record.writeTime == 0 && record.creationTime == 0))
            continue;
        return record.engineKind != engine_kind::kFastFat &&
               record.engineKind != engine_kind::kProfessionalFat;
    }
    return true;
}

// The SECTORS column of a file.
const char* SectorsText(std::optional<bool> unreadable) {
    return !unreadable ? "\tunknown" : *unreadable ? "\tunreadable" : "\treadable";
}

// `deep` adds a column "deleted" or "live": only a deep scan finds live files. With a rescued
// image's map a last column tells whether the file's data lies in unreadable sectors. The records
// come from the scan logs a piece at a time, already in the order to show.
Outcome PrintGrouped(IFileRecoveryParse& engine, workflow::FoundFileList& files,
                     const CommandLine& line, const workflow::ImageMap& map) {
    const bool json = line.json;
    const bool deep = line.deep;
    const bool mapped = map.areas != nullptr;
    if (!json && !files.empty()) {
        const char* zone = TimesInUtc(files) ? "UTC" : "local time";
        std::printf("    NAME\tSIZE\tMODIFIED (%s)\tCREATED (%s)\tFOLDER\tCONTENT%s%s\n", zone,
                    zone, deep ? "\tSTATE" : "", mapped ? "\tSECTORS" : "");
    }
    Outcome outcome = Outcome::kDone;
    const ErrorCode read = files.ForEach([&](size_t i, const FoundFile& record) {
        if (Interrupted()) {
            outcome = Outcome::kInterrupted;
            return false;
        }
        const std::string_view category = files.Category(i);
        const std::string& type = files.Type(i);
        const std::string path = workflow::ListedFolderPath(engine, record);
        const std::optional<bool> unreadable = workflow::FileTouchesUnreadable(engine, map, record);
        if (json) {
            JsonObject object = FileJson(record, path, unreadable);
            object.Add("category", category).Add("type", type);
            PrintLine(object.Text());
            return true;
        }
        const bool newCategory = i == 0 || files.Category(i - 1) != category;
        if (newCategory) {
            std::printf("%.*s (%zu)\n", static_cast<int>(category.size()), category.data(),
                        RunLength(files, i, false));
        }
        if (newCategory || files.Type(i - 1) != type)
            std::printf("  %s (%zu)\n", PrintableText(type).c_str(), RunLength(files, i, true));
        const std::string size = line.bytes ? std::to_string(record.size) : SizeText(record.size);
        std::printf("    %s\t%s\t%s\t%s\t%s\t%s%s%s\n", PrintableText(record.Name()).c_str(),
                    size.c_str(), ListFileTime(record.writeTime).c_str(),
                    ListFileTime(record.creationTime).c_str(), PrintableText(path).c_str(),
                    record.contentOk != 0 ? "content ok" : "content mismatch",
                    !deep                               ? ""
                    : workflow::ListedAsDeleted(record) ? "\tdeleted"
                                                        : "\tlive",
                    mapped ? SectorsText(unreadable) : "");
        return true;
    });
    if (read != err::kSuccess) {
        PrintError("cannot read the found files from the scan log: " + ErrorText(read));
        return Outcome::kFailed;
    }
    if (!json && !files.empty() && outcome == Outcome::kDone) {
        std::printf(
            "%zu files. Content ok: the file's first bytes are those of its type; content\n"
            "mismatch: they are not, so it was probably overwritten (or is of another type).\n",
            files.size());
        if (mapped) {
            std::printf(
                "Sectors unreadable: part of the file's data lies where the image's map records\n"
                "sectors that could not be read (zeros in the image); unknown: this scan cannot\n"
                "tell where its data lies.\n");
        }
    }
    return outcome;
}

// Depth first, so that every folder is followed by its children, one step further in. `deep`
// marks deleted files too, as only a deep scan lists live ones beside them.
Outcome PrintTree(IFileRecoveryParse& engine, bool json, bool deep, const workflow::ImageMap& map) {
    struct Pending {
        FoundFile item;
        std::string parentPath;  // "/" for the root's children, else "/a/b/"
        int depth;
    };
    std::vector<Pending> stack;
    // A folder is opened once, even when a damaged relation lists it below itself. Record
    // numbers count per engine, and a deep scan lists the folders of several.
    std::unordered_set<uint64_t> descended;
    const auto push = [&](std::vector<FoundFile>& children, const std::string& parentPath,
                          int depth) {
        for (auto it = children.rbegin(); it != children.rend(); ++it)
            stack.push_back({*it, parentPath, depth});
    };
    std::vector<FoundFile> children;
    if (const ErrorCode code = engine.ListChildren(nullptr, 0, &children)) {
        PrintError("cannot list the root folder: " + ErrorText(code));
        return Outcome::kFailed;
    }
    push(children, "/", 0);
    while (!stack.empty()) {
        if (Interrupted())
            return Outcome::kInterrupted;
        const Pending current = std::move(stack.back());
        stack.pop_back();
        const FoundFile& item = current.item;
        if (json) {
            JsonObject object = FileJson(item, current.parentPath,
                                         workflow::FileTouchesUnreadable(engine, map, item));
            object.Add("depth", static_cast<uint64_t>(current.depth));
            PrintLine(object.Text());
        } else {
            std::string line(static_cast<size_t>(current.depth) * 2, ' ');
            line += PrintableText(item.Name());
            if (item.isFolder != 0)
                line += "/";
            else
                line += "  " + std::to_string(item.size);
            if ((item.isFolder != 0 || deep) && workflow::ListedAsDeleted(item))
                line += "  [deleted]";
            PrintLine(line);
        }
        if (item.isFolder == 0 || current.depth + 1 >= kMaxTreeDepth ||
            !descended.insert(uint64_t{item.engineKind} << 32 | item.recordNumber).second)
            continue;
        children.clear();
        if (engine.ListChildren(&item, current.depth + 1, &children) != err::kSuccess)
            continue;
        push(children, current.parentPath + std::string(item.Name()) + "/", current.depth + 1);
    }
    return Outcome::kDone;
}

}  // namespace

int RunList(const CommandLine& line) {
    CommandSession session;
    Outcome outcome = session.Open(line);
    if (outcome == Outcome::kDone)
        outcome = session.Scan();
    if (outcome == Outcome::kDone && line.tree) {
        outcome = PrintTree(session.engine(), line.json, line.deep, session.imageMap());
    } else if (outcome == Outcome::kDone) {
        workflow::FoundFileList results;
        outcome = session.SearchAndSelect(line.filter, line.selection, &results);
        if (outcome == Outcome::kDone)
            outcome = PrintGrouped(session.engine(), results, line, session.imageMap());
        if (outcome == Outcome::kDone && results.empty()) {
            if (!line.json)
                std::printf("No files found.\n");
            session.HintWhenNothingFound(line.filter);
        }
    }
    std::fflush(stdout);
    return ExitStatusOf(outcome);
}

}  // namespace torvane::cli
