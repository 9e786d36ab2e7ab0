#include "results/found_ref_builder.h"

#include <algorithm>
#include <exception>

#include "engine/file_types.h"
#include "engine/target_path.h"
#include "results/listing_order.h"
#include "results/type_selection.h"

namespace torvane {

namespace {

// References whose records are read back at a time while settling names.
constexpr size_t kNamesPerRead = 4096;

}  // namespace

bool FoundRefBuilder::Before(const Entry& a, const Entry& b) {
    if (a.head != b.head)
        return a.head < b.head;
    if (a.next != b.next)
        return a.next < b.next;
    // Equal packed bytes: a name that ends here is the other's beginning.
    if (a.longer != b.longer)
        return !a.longer;
    if (a.part != b.part)
        return a.part < b.part;
    return a.recordNumber < b.recordNumber;
}

uint32_t FoundRefBuilder::GroupOf(std::string_view name) {
    // Category and type key both follow from the extension; results of one type tend to come
    // in runs, so the last one is tried first.
    const std::string_view extension = ExtensionAfterLastDot(name);
    if (!groups_.empty() && extension == lastExtension_)
        return lastGroup_;
    FoundTypeGroup group;
    group.category = static_cast<uint8_t>(CategoryIndex(CategoryFolder(name)));
    group.type = TypeMapKey(name);
    auto [found, added] =
        groupIds_.try_emplace({group.category, group.type}, static_cast<uint32_t>(groups_.size()));
    if (added)
        groups_.push_back(std::move(group));
    lastExtension_.assign(extension);
    lastGroup_ = found->second;
    return lastGroup_;
}

void FoundRefBuilder::Add(uint8_t part, uint32_t recordNumber, const FoundFile& record) {
    const std::string_view name = record.Name();
    const ListingKey key = MakeListingKey(name, 0);
    Entry entry;
    entry.head = key.head;
    entry.next = key.next;
    entry.recordNumber = recordNumber;
    entry.typeGroup = GroupOf(name);
    entry.part = part;
    entry.longer = name.size() > kListingKeyBytes;
    entries_.push_back(entry);
}

void FoundRefBuilder::Reserve(uint64_t count) {
    try {
        entries_.reserve(static_cast<size_t>(std::min<uint64_t>(count, entries_.max_size())));
    } catch (const std::exception&) {
    }
}

FoundRef FoundRefBuilder::RefAt(size_t i) const {
    const Entry& entry = entries_[i];
    return {entry.recordNumber, entry.typeGroup, entry.part};
}

void FoundRefBuilder::Drop(const std::vector<bool>& drop) {
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
        if (i < drop.size() && drop[i])
            continue;
        entries_[kept++] = entries_[i];
    }
    entries_.resize(kept);
}

ErrorCode FoundRefBuilder::Refine(std::span<Entry> run, size_t depth,
                                  const FoundRecordReader& read) {
    std::vector<FoundRef> refs;
    std::vector<FoundFile> records;
    for (size_t first = 0; first < run.size(); first += kNamesPerRead) {
        const std::span<Entry> piece =
            run.subspan(first, std::min(kNamesPerRead, run.size() - first));
        refs.clear();
        for (const Entry& entry : piece)
            refs.push_back({entry.recordNumber, entry.typeGroup, entry.part});
        if (const ErrorCode code = read(refs, &records))
            return code;
        if (records.size() != piece.size())
            return err::kReadFault;
        for (size_t i = 0; i < piece.size(); ++i) {
            const std::string_view name = records[i].Name();
            const size_t from = std::min(name.size(), depth * kListingKeyBytes);
            const ListingKey key = MakeListingKey(name.substr(from), 0);
            piece[i].head = key.head;
            piece[i].next = key.next;
            piece[i].longer = name.size() > (depth + 1) * kListingKeyBytes;
        }
    }
    std::sort(run.begin(), run.end(), Before);
    return RefineRuns(run, depth + 1, read);
}

ErrorCode FoundRefBuilder::RefineRuns(std::span<Entry> entries, size_t depth,
                                      const FoundRecordReader& read) {
    // Names hold at most 259 bytes: past them every name has ended, so the depth is bounded.
    if (depth * kListingKeyBytes >= kFoundFileNameSize)
        return err::kSuccess;
    for (size_t start = 0; start < entries.size();) {
        size_t end = start + 1;
        const Entry& first = entries[start];
        while (end < entries.size() && entries[end].head == first.head &&
               entries[end].next == first.next && entries[end].longer == first.longer)
            ++end;
        if (first.longer && end - start > 1) {
            if (const ErrorCode code = Refine(entries.subspan(start, end - start), depth, read))
                return code;
        }
        start = end;
    }
    return err::kSuccess;
}

ErrorCode FoundRefBuilder::Finish(const FoundRecordReader& read, FoundRefs* out) {
    std::sort(entries_.begin(), entries_.end(), Before);
    const ErrorCode code = RefineRuns(entries_, 1, read);
    std::vector<FoundRef> refs;
    refs.reserve(entries_.size());
    for (size_t i = 0; i < entries_.size(); ++i)
        refs.push_back(RefAt(i));
    entries_ = {};
    out->Assign(std::move(refs), std::move(groups_));
    groups_ = {};
    groupIds_.clear();
    lastExtension_.clear();
    return code;
}

}  // namespace torvane
