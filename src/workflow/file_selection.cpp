#include "workflow/file_selection.h"

#include <algorithm>
#include <new>
#include <unordered_set>
#include <utility>

#include "platform/text.h"

namespace torvane::workflow {
namespace {

char Lower(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A pattern that names a folder takes what lies below it too; one without a leading "/" (or
// "**") is read from the root, as listings show every path.
std::vector<std::string> PathPatternsOf(std::string_view pattern) {
    std::string base(pattern);
    if (!base.starts_with('/') && !base.starts_with("**"))
        base.insert(base.begin(), '/');
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    return {base, base == "/" ? "/**" : base + "/**"};
}

// The key of a listed file, for a hash lookup.
std::string ListedKey(std::string_view name, std::string_view path, uint64_t size,
                      uint64_t entrySector) {
    std::string key;
    key.reserve(name.size() + path.size() + 44);
    key.append(name).append(1, '\0').append(path).append(1, '\0');
    key.append(std::to_string(size)).append(1, '\0').append(std::to_string(entrySector));
    return key;
}

}  // namespace

bool ListedAsDeleted(const FoundFile& record) {
    // Carved files come from free space; logs saved before carving marked them so carry 0.
    const bool alwaysDeleted = record.engineKind == engine_kind::kFastNtfs ||
                               record.engineKind == engine_kind::kFastFat ||
                               record.engineKind == engine_kind::kProfessionalNtfs ||
                               record.engineKind == engine_kind::kSignature;
    return (record.isFolder == 0 && alwaysDeleted) || record.isDeleted != 0;
}

std::string ListedFolderPath(IFileRecoveryParse& engine, const FoundFile& record) {
    std::string path;
    if (engine.GetFolderPath(&record, &path) != err::kSuccess)
        path.clear();
    return "/" + path;
}

bool GlobMatches(std::string_view pattern, std::string_view text) {
    // matched[j]: the pattern read so far matches text[0, j). One row per pattern piece keeps
    // the cost at pattern length times text length, whatever stars a pattern holds.
    std::vector<char> matched(text.size() + 1, 0);
    std::vector<char> next(text.size() + 1, 0);
    matched[0] = 1;
    for (size_t p = 0; p < pattern.size(); ++p) {
        const bool star = pattern[p] == '*';
        const bool anyDepth = star && p + 1 < pattern.size() && pattern[p + 1] == '*';
        std::fill(next.begin(), next.end(), 0);
        if (star) {
            // A star extends a match over any characters it may stand for.
            for (size_t j = 0; j <= text.size(); ++j) {
                if (matched[j])
                    next[j] = 1;
                else if (j > 0 && next[j - 1] && (anyDepth || text[j - 1] != '/'))
                    next[j] = 1;
            }
            if (anyDepth)
                ++p;
        } else {
            for (size_t j = 1; j <= text.size(); ++j) {
                const char c = text[j - 1];
                const bool one = pattern[p] == '?' ? c != '/' : Lower(pattern[p]) == Lower(c);
                next[j] = matched[j - 1] && one;
            }
        }
        matched.swap(next);
    }
    return matched[text.size()] != 0;
}

bool NaturalLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (IsDigit(a[i]) && IsDigit(b[j])) {
            // Compare the runs by value: leading zeros aside, the longer run is the larger.
            size_t aStart = i;
            size_t bStart = j;
            while (aStart < a.size() && a[aStart] == '0')
                ++aStart;
            while (bStart < b.size() && b[bStart] == '0')
                ++bStart;
            size_t aEnd = aStart;
            size_t bEnd = bStart;
            while (aEnd < a.size() && IsDigit(a[aEnd]))
                ++aEnd;
            while (bEnd < b.size() && IsDigit(b[bEnd]))
                ++bEnd;
            if (aEnd - aStart != bEnd - bStart)
                return aEnd - aStart < bEnd - bStart;
            const int order =
                a.substr(aStart, aEnd - aStart).compare(b.substr(bStart, bEnd - bStart));
            if (order != 0)
                return order < 0;
            i = aEnd;
            j = bEnd;
            continue;
        }
        const char x = Lower(a[i]);
        const char y = Lower(b[j]);
        if (x != y)
            return x < y;
        ++i;
        ++j;
    }
    if (a.size() - i != b.size() - j)
        return a.size() - i < b.size() - j;
    // Names equal but for case or leading zeros keep a fixed order.
    return a < b;
}

bool FileSelection::Takes(const FoundFile& record, std::string_view folderPath) const {
    if (minSize && record.size < *minSize)
        return false;
    if (maxSize && record.size > *maxSize)
        return false;
    if (deletedOnly && !ListedAsDeleted(record))
        return false;
    const std::string_view name = record.Name();
    if (!names.empty() && std::none_of(names.begin(), names.end(), [&](const std::string& glob) {
            return GlobMatches(glob, name);
        }))
        return false;
    if (!paths.empty()) {
        const std::string full = std::string(folderPath) + std::string(name);
        const bool any = std::any_of(paths.begin(), paths.end(), [&](const std::string& glob) {
            for (const std::string& each : PathPatternsOf(glob)) {
                if (GlobMatches(each, full))
                    return true;
            }
            return false;
        });
        if (!any)
            return false;
    }
    return true;
}

ErrorCode SelectAndOrder(IFileRecoveryParse& engine, const FileSelection& selection,
                         FoundFileList* files) {
    struct Taken {
        size_t index;
        std::string name;
    };
    try {
        files->OrderByType();
        std::unordered_set<std::string> listed;
        for (const ListedFile& each : selection.listed)
            listed.insert(ListedKey(each.name, each.path, each.size, each.entrySector));
        // The folder path costs a walk up the found folders: asked only when it decides.
        const bool byFolder = !selection.paths.empty() || selection.fromList;
        std::vector<Taken> taken;
        const ErrorCode code = files->ForEach([&](size_t index, const FoundFile& record) {
            const std::string folder = byFolder ? ListedFolderPath(engine, record) : "/";
            if (!selection.Takes(record, folder))
                return true;
            if (selection.fromList &&
                !listed.contains(ListedKey(record.Name(), folder, record.size, record.entrySector)))
                return true;
            taken.push_back({index, std::string(record.Name())});
            return true;
        });
        if (code != err::kSuccess)
            return code;
        // Within one category and type, by name; the list is already grouped by both.
        std::stable_sort(taken.begin(), taken.end(), [files](const Taken& a, const Taken& b) {
            if (files->Category(a.index) != files->Category(b.index) ||
                files->Type(a.index) != files->Type(b.index))
                return a.index < b.index;
            return NaturalLess(a.name, b.name);
        });
        std::vector<size_t> indices;
        indices.reserve(taken.size());
        for (const Taken& each : taken)
            indices.push_back(each.index);
        *files = files->Subset(indices);
        return err::kSuccess;
    } catch (const std::bad_alloc&) {
        return err::kNotEnoughMemory;
    }
}

}  // namespace torvane::workflow
