#include "results/scan_log_engine.h"

#include <algorithm>
#include <climits>
#include <new>

#include "results/found_ref_builder.h"
#include "results/relation.h"

namespace torvane {
namespace {

bool ValidFolderArguments(const FoundFile* folder, int depth) {
    return depth >= 0 && (folder != nullptr || depth == 0);
}

}  // namespace

ScanLogEngine::~ScanLogEngine() {
    if (store_)
        store_->CloseStore();
}

ErrorCode ScanLogEngine::SetCallbacks(ProgressCallback progress, RecoverCallback recover,
                                      void* user, int scale) {
    callbacks_.Set(progress, recover, user, scale);
    return err::kSuccess;
}

ErrorCode ScanLogEngine::OpenNewStore(std::string_view logName) {
    if (store_)
        store_->CloseStore();
    store_ = std::make_unique<ResultStore>(registry_);
    store_->SetFindCallback(callbacks_.percent, callbacks_.percentUser);
    return store_->OpenStore(logName);
}

std::string ScanLogEngine::LogName() const {
    return store_ && store_->IsOpen() ? store_->MainPath().filename().string() : std::string();
}

ErrorCode ScanLogEngine::FlushLog() {
    return store_ ? store_->FlushStore() : err::kSuccess;
}

ErrorCode ScanLogEngine::SyncLog() {
    return store_ ? store_->SyncStore() : err::kSuccess;
}

ErrorCode ScanLogEngine::ListChildren(const FoundFile* folder, int depth,
                                      std::vector<FoundFile>* out) {
    if (out == nullptr || !ValidFolderArguments(folder, depth))
        return err::kInvalidParameter;
    out->clear();
    if (!store_)
        return err::kSuccess;
    return store_->ListFolder(MakeRelationKey(FolderKey(folder), static_cast<uint32_t>(depth)),
                              out);
}

ErrorCode ScanLogEngine::CountFiles(const FoundFile* folder, int depth, int* count) {
    if (count == nullptr || !ValidFolderArguments(folder, depth))
        return err::kInvalidParameter;
    *count = 0;
    if (!store_)
        return err::kSuccess;
    uint64_t files = 0;
    const ErrorCode code = store_->CountFolderFiles(
        MakeRelationKey(FolderKey(folder), static_cast<uint32_t>(depth)), &files);
    *count = static_cast<int>(std::min<uint64_t>(files, INT_MAX));
    return code;
}

uint64_t ScanLogEngine::GetItemCount() {
    return store_ ? store_->StoredCount() : 0;
}

ErrorCode ScanLogEngine::GetFolderPath(const FoundFile* item, std::string* path) {
    if (item == nullptr || path == nullptr)
        return err::kInvalidParameter;
    path->clear();
    if (!store_)
        return err::kSuccess;
    std::vector<FoundFile> chain;
    if (const ErrorCode code = store_->FolderChain(item, &chain))
        return code;
    *path = FolderPathFromChain(chain);
    return err::kSuccess;
}

ErrorCode ScanLogEngine::SetFindCallback(PercentCallback callback, void* user) {
    callbacks_.SetFind(callback, user);
    if (store_)
        store_->SetFindCallback(callback, user);
    return err::kSuccess;
}

ErrorCode ScanLogEngine::FindByType(std::string_view typeFilter, std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    if (!store_)
        return err::kSuccess;
    return store_->SelectByType(typeFilter, out);
}

ErrorCode ScanLogEngine::VisitByType(std::string_view typeFilter, const TypeSearchVisitor& visit) {
    if (!store_)
        return err::kSuccess;
    return store_->VisitByType(typeFilter, visit);
}

ErrorCode ScanLogEngine::ReadLogRecords(std::span<const uint32_t> numbers,
                                        std::vector<FoundFile>* out) {
    out->clear();
    if (!store_)
        return numbers.empty() ? err::kSuccess : err::kReadFault;
    return store_->ReadRecords(numbers, out);
}

ErrorCode ScanLogEngine::FindRefsByType(std::string_view typeFilter, FoundRefs* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->Clear();
    try {
        FoundRefBuilder builder;
        builder.Reserve(GetItemCount());
        const ErrorCode result =
            VisitByType(typeFilter, [&builder](uint32_t number, const FoundFile& record) {
                builder.Add(0, number, record);
            });
        if (result == err::kNotEnoughMemory)
            return result;
        const ErrorCode sorted = builder.Finish(
            [this](std::span<const FoundRef> refs, std::vector<FoundFile>* records) {
                return ReadFound(refs, records);
            },
            out);
        return result != err::kSuccess ? result : sorted;
    } catch (const std::bad_alloc&) {
        out->Clear();
        return err::kNotEnoughMemory;
    }
}

ErrorCode ScanLogEngine::ReadFound(std::span<const FoundRef> refs, std::vector<FoundFile>* out) {
    if (out == nullptr)
        return err::kInvalidParameter;
    out->clear();
    try {
        // Only part 0 exists: the read ends at the first reference to another.
        std::vector<uint32_t> numbers;
        numbers.reserve(refs.size());
        for (const FoundRef& ref : refs) {
            if (ref.part != 0)
                break;
            numbers.push_back(ref.recordNumber);
        }
        if (const ErrorCode code = ReadLogRecords(numbers, out))
            return code;
        return numbers.size() == refs.size() ? err::kSuccess : err::kInvalidParameter;
    } catch (const std::bad_alloc&) {
        out->clear();
        return err::kNotEnoughMemory;
    }
}

}  // namespace torvane
