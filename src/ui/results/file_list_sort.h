// The columns of the file list, the direction a header click gives each, and the order of rows.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace torvane::ui {

enum class FileColumn : int {
    kCheck = 0,
    kName = 1,
    kSize = 2,
    kModified = 3,
    kCreated = 4,
    kPath = 5,
    kType = 6,
};
inline constexpr int kFileColumnCount = 7;

// Header item names of the columns, which are also their text keys.
const char* FileColumnKey(FileColumn column);

// The direction a header click gives: names and types go ascending first, sizes and times
// descending first (the largest and newest on top), and each later click turns it round. The
// path column sorts descending and keeps no direction of its own. 1 ascending, -1 descending,
// 0 not sorted yet.
int NextSortDirection(FileColumn column, int previous);

// Texts of many rows in one buffer, so that a node of a million files keeps no million strings.
class TextColumn {
  public:
    void Clear();
    void Reserve(size_t rows, size_t bytes);
    void Add(std::string_view text);
    size_t size() const { return ends_.size(); }
    bool empty() const { return ends_.empty(); }
    std::string_view operator[](size_t row) const;

  private:
    std::string bytes_;
    std::vector<uint32_t> ends_;
};

// The case-folded form of a UTF-8 text, in which the sorts and the name filter compare.
void FoldText(std::string_view text, std::string* out);

// What the rows are sorted by, one entry per row of the node. Texts are case-folded already.
struct FileSortKeys {
    TextColumn foldedNames;               // kName
    TextColumn foldedTypes;               // kType: "jpg", "file", "folder"
    TextColumn foldedPaths;               // kPath, filled only when that column is sorted
    std::vector<uint64_t> sizes;          // kSize
    std::vector<uint64_t> writeTimes;     // kModified
    std::vector<uint64_t> creationTimes;  // kCreated
    std::vector<uint8_t> folders;         // 1 for a folder
};

// Sorts `rows` (positions into the keys) by the column; equal rows keep their order. Texts
// compare by their folded bytes, an empty text first; sizes put folders before files and then
// go by number; times go by their value, so that a file without one comes first. Descending
// reverses the whole order.
void SortRows(std::vector<uint32_t>& rows, FileColumn column, bool ascending,
              const FileSortKeys& keys);

}  // namespace torvane::ui
