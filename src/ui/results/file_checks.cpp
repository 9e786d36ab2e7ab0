#include "ui/results/file_checks.h"

#include <algorithm>

namespace torvane::ui {

void FileChecks::Reset(size_t files, size_t nodes) {
    flags_.assign(files, 0);
    flags_.shrink_to_fit();
    perNode_.assign(nodes, 0);
    count_ = 0;
    bytes_ = 0;
}

std::vector<uint32_t> FileChecks::CheckedIndices() const {
    std::vector<uint32_t> indices;
    indices.reserve(count_);
    for (size_t i = 0; i < flags_.size(); ++i) {
        if (flags_[i] != 0)
            indices.push_back(static_cast<uint32_t>(i));
    }
    return indices;
}

ErrorCode FileChecks::Set(const workflow::FoundFileList& results, size_t node,
                          std::span<const uint32_t> files, bool checked) {
    std::vector<uint32_t> changing;
    for (const uint32_t index : files) {
        if (IsChecked(index) != checked)
            changing.push_back(index);
    }
    ErrorCode result = err::kSuccess;
    std::vector<FoundFile> piece;
    for (size_t first = 0; first < changing.size(); first += workflow::kFoundFilePiece) {
        const std::span<const uint32_t> part = std::span(changing).subspan(
            first, std::min(workflow::kFoundFilePiece, changing.size() - first));
        if (const ErrorCode code = results.ReadAt(part, &piece))
            result = code;
        for (size_t k = 0; k < piece.size(); ++k) {
            flags_[part[k]] = checked ? 1 : 0;
            if (checked) {
                ++count_;
                ++perNode_[node];
                bytes_ += piece[k].size;
            } else {
                --count_;
                --perNode_[node];
                bytes_ -= piece[k].size;
            }
        }
    }
    return result;
}

}  // namespace torvane::ui
