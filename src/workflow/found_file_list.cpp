#include "workflow/found_file_list.h"

#include <new>
#include <utility>

namespace torvane::workflow {

FoundFileList::FoundFileList(IFoundRefSearch& search, FoundRefs refs)
    : search_(&search), refs_(std::move(refs)) {}

std::string_view FoundFileList::Category(size_t index) const {
    return kCategoryOrder[refs_.GroupOf(refs_[index]).category];
}

const std::string& FoundFileList::Type(size_t index) const {
    return refs_.GroupOf(refs_[index]).type;
}

FoundFileList FoundFileList::Subset(std::span<const size_t> indices) const {
    std::vector<FoundRef> picked;
    picked.reserve(indices.size());
    for (const size_t index : indices)
        picked.push_back(refs_[index]);
    const std::span<const FoundTypeGroup> groups = refs_.Groups();
    FoundFileList subset;
    subset.search_ = search_;
    subset.refs_.Assign(std::move(picked),
                        std::vector<FoundTypeGroup>(groups.begin(), groups.end()));
    return subset;
}

ErrorCode FoundFileList::Read(size_t first, size_t count, std::vector<FoundFile>* out) const {
    out->clear();
    if (search_ == nullptr)
        return first == 0 ? err::kSuccess : err::kInvalidParameter;
    return ReadFoundPiece(*search_, refs_, first, count, out);
}

ErrorCode FoundFileList::ReadAt(std::span<const uint32_t> indices,
                                std::vector<FoundFile>* out) const {
    out->clear();
    if (indices.empty())
        return err::kSuccess;
    if (search_ == nullptr)
        return err::kInvalidParameter;
    try {
        std::vector<FoundRef> refs;
        refs.reserve(indices.size());
        for (const uint32_t index : indices) {
            if (index >= refs_.size())
                return err::kInvalidParameter;
            refs.push_back(refs_[index]);
        }
        return search_->ReadFound(refs, out);
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
}

FoundFileList FoundFileList::Subset(std::span<const uint32_t> indices) const {
    std::vector<FoundRef> refs;
    refs.reserve(indices.size());
    for (const uint32_t index : indices) {
        if (index < refs_.size())
            refs.push_back(refs_[index]);
    }
    std::vector<FoundTypeGroup> groups(refs_.Groups().begin(), refs_.Groups().end());
    FoundFileList list;
    list.search_ = search_;
    list.refs_.Assign(std::move(refs), std::move(groups));
    return list;
}

ErrorCode FoundFileList::ReadAll(std::vector<FoundFile>* out) const {
    out->clear();
    try {
        out->reserve(size());
        return ForEach([out](size_t, const FoundFile& record) {
            out->push_back(record);
            return true;
        });
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
}

ErrorCode FoundFileList::ForEach(
    const std::function<bool(size_t index, const FoundFile& record)>& visit) const {
    std::vector<FoundFile> piece;
    for (size_t first = 0; first < size(); first += kFoundFilePiece) {
        // The records before a failed one are still visited.
        const ErrorCode code = Read(first, kFoundFilePiece, &piece);
        for (size_t k = 0; k < piece.size(); ++k) {
            if (!visit(first + k, piece[k]))
                return err::kSuccess;
        }
        if (code != err::kSuccess)
            return code;
    }
    return err::kSuccess;
}

}  // namespace torvane::workflow
