#include "ui/results/node_rows.h"

#include "ui/results/file_row_text.h"

#include <algorithm>
#include <numeric>

namespace torvane::ui {

void NodeRows::Show(const workflow::FoundFileList* results, IFileRecoveryParse* engine,
                    const std::vector<uint32_t>* files) {
    RecordReader read;
    if (results != nullptr)
        read = [results](std::span<const uint32_t> indices, std::vector<FoundFile>* out) {
            return results->ReadAt(indices, out);
        };
    Show(std::move(read), engine, files);
}

void NodeRows::Show(RecordReader read, IFileRecoveryParse* engine,
                    const std::vector<uint32_t>* files) {
    Clear();
    read_ = std::move(read);
    engine_ = engine;
    files_ = files;
    order_.resize(files_ != nullptr ? files_->size() : 0);
    std::iota(order_.begin(), order_.end(), 0u);
    shown_ = order_;
}

void NodeRows::Clear() {
    read_ = nullptr;
    engine_ = nullptr;
    files_ = nullptr;
    order_.clear();
    shown_.clear();
    filter_ = RowFilter();
    keys_ = FileSortKeys();
    keysLoaded_ = false;
    pathsLoaded_ = false;
}

ErrorCode NodeRows::Sort(FileColumn column, bool ascending) {
    if (const ErrorCode code = LoadKeys(column == FileColumn::kPath))
        return code;
    SortRows(order_, column, ascending, keys_);
    return Filter(filter_);
}

ErrorCode NodeRows::Filter(const RowFilter& filter) {
    filter_ = filter;
    shown_.clear();
    if (!filter_.Active()) {
        shown_ = order_;
        return err::kSuccess;
    }
    if (const ErrorCode code = LoadKeys(false)) {
        shown_ = order_;
        return code;
    }
    for (const uint32_t position : order_) {
        if (filter_.sizes.Takes(keys_.sizes[position]) &&
            keys_.foldedNames[position].find(filter_.foldedName) != std::string_view::npos)
            shown_.push_back(position);
    }
    return err::kSuccess;
}

std::vector<uint32_t> NodeRows::PageFiles(size_t page, size_t pageSize) const {
    std::vector<uint32_t> files;
    if (page < 1)
        return files;
    const size_t first = (page - 1) * pageSize;
    for (size_t k = first; k < shown_.size() && k < first + pageSize; ++k)
        files.push_back((*files_)[shown_[k]]);
    return files;
}

std::vector<uint32_t> NodeRows::ShownFiles() const {
    std::vector<uint32_t> files;
    files.reserve(shown_.size());
    for (const uint32_t position : shown_)
        files.push_back((*files_)[position]);
    return files;
}

ErrorCode NodeRows::LoadKeys(bool withPaths) {
    if (!read_ || files_ == nullptr)
        return err::kInvalidParameter;
    const bool names = !keysLoaded_;
    const bool paths = withPaths && !pathsLoaded_;
    if (!names && !paths)
        return err::kSuccess;
    const size_t count = files_->size();
    if (names) {
        keys_ = FileSortKeys();
        keys_.foldedNames.Reserve(count, count * 16);
        keys_.foldedTypes.Reserve(count, count * 4);
        keys_.sizes.reserve(count);
        keys_.writeTimes.reserve(count);
        keys_.creationTimes.reserve(count);
        keys_.folders.reserve(count);
    }
    if (paths)
        keys_.foldedPaths.Reserve(count, count * 16);
    std::vector<FoundFile> piece;
    std::string folded;
    for (size_t first = 0; first < count; first += workflow::kFoundFilePiece) {
        const size_t n = std::min(workflow::kFoundFilePiece, count - first);
        const ErrorCode code = read_(std::span(*files_).subspan(first, n), &piece);
        if (code != err::kSuccess || piece.size() != n) {
            // Keys of only some files would sort the rest by nothing.
            keys_ = FileSortKeys();
            keysLoaded_ = false;
            pathsLoaded_ = false;
            return code != err::kSuccess ? code : err::kReadFault;
        }
        for (const FoundFile& file : piece) {
            if (names) {
                FoldText(file.Name(), &folded);
                keys_.foldedNames.Add(folded);
                FoldText(TypeColumnText(file), &folded);
                keys_.foldedTypes.Add(folded);
                keys_.sizes.push_back(file.size);
                keys_.writeTimes.push_back(file.writeTime);
                keys_.creationTimes.push_back(file.creationTime);
                keys_.folders.push_back(file.isFolder != 0 ? 1 : 0);
            }
            if (paths) {
                FoldText(FolderPathText(engine_, file), &folded);
                keys_.foldedPaths.Add(folded);
            }
        }
    }
    keysLoaded_ = true;
    pathsLoaded_ = pathsLoaded_ || paths;
    return err::kSuccess;
}

}  // namespace torvane::ui
