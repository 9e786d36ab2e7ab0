#include "ui/results/file_list_sort.h"

#include <QString>

#include <algorithm>
#include <array>

namespace torvane::ui {

const char* FileColumnKey(FileColumn column) {
    static constexpr std::array<const char*, kFileColumnCount> kKeys = {
        "ChkAllListSel", "FileName", "Size", "ModifiedTime", "CreatedTime", "Path", "Type"};
    return kKeys[static_cast<size_t>(column)];
}

int NextSortDirection(FileColumn column, int previous) {
    switch (column) {
        case FileColumn::kName:
        case FileColumn::kType: return previous != 1 ? 1 : -1;
        case FileColumn::kSize:
        case FileColumn::kModified:
        case FileColumn::kCreated: return previous != -1 ? -1 : 1;
        case FileColumn::kPath:
        case FileColumn::kCheck: break;
    }
    return previous;
}

void FoldText(std::string_view text, std::string* out) {
    out->assign(text);
    // Plain ASCII, the common case, is folded without a detour through QString.
    for (char& c : *out) {
        if (static_cast<unsigned char>(c) >= 0x80) {
            *out = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()))
                       .toCaseFolded()
                       .toStdString();
            return;
        }
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

void TextColumn::Clear() {
    bytes_.clear();
    bytes_.shrink_to_fit();
    ends_.clear();
    ends_.shrink_to_fit();
}

void TextColumn::Reserve(size_t rows, size_t bytes) {
    ends_.reserve(rows);
    bytes_.reserve(bytes);
}

void TextColumn::Add(std::string_view text) {
    bytes_.append(text);
    ends_.push_back(static_cast<uint32_t>(bytes_.size()));
}

std::string_view TextColumn::operator[](size_t row) const {
    const uint32_t begin = row == 0 ? 0 : ends_[row - 1];
    return std::string_view(bytes_).substr(begin, ends_[row] - begin);
}

namespace {

template <class Less>
void StableSort(std::vector<uint32_t>& rows, bool ascending, Less less) {
    if (ascending) {
        std::stable_sort(rows.begin(), rows.end(), less);
    } else {
        // Descending keeps equal rows in their order too.
        std::stable_sort(rows.begin(), rows.end(),
                         [&less](uint32_t a, uint32_t b) { return less(b, a); });
    }
}

const TextColumn* TextsOf(FileColumn column, const FileSortKeys& keys) {
    switch (column) {
        case FileColumn::kName: return &keys.foldedNames;
        case FileColumn::kType: return &keys.foldedTypes;
        case FileColumn::kPath: return &keys.foldedPaths;
        default: return nullptr;
    }
}

}  // namespace

void SortRows(std::vector<uint32_t>& rows, FileColumn column, bool ascending,
              const FileSortKeys& keys) {
    if (column == FileColumn::kSize) {
        StableSort(rows, ascending, [&keys](uint32_t a, uint32_t b) {
            if (keys.folders[a] != keys.folders[b])
                return keys.folders[a] > keys.folders[b];
            return static_cast<int64_t>(keys.sizes[a]) < static_cast<int64_t>(keys.sizes[b]);
        });
        return;
    }
    if (column == FileColumn::kModified || column == FileColumn::kCreated) {
        const std::vector<uint64_t>& times =
            column == FileColumn::kModified ? keys.writeTimes : keys.creationTimes;
        StableSort(rows, ascending,
                   [&times](uint32_t a, uint32_t b) { return times[a] < times[b]; });
        return;
    }
    if (const TextColumn* texts = TextsOf(column, keys)) {
        // An empty text is less than any other, so it comes first by itself.
        StableSort(rows, ascending,
                   [texts](uint32_t a, uint32_t b) { return (*texts)[a] < (*texts)[b]; });
    }
}

}  // namespace torvane::ui
