// Carved files that only repeat a file the file-system engines list, left out of the root
// listing as the type search leaves them out of its results.
#include <algorithm>
#include <set>
#include <string>

#include "deep/merged_results.h"
#include "deep/professional_recovery.h"
#include "engine/file_types.h"
#include "results/scan_log_engine.h"
#include "results/type_selection.h"
#include "signature/text_run.h"

namespace torvane {

namespace {

// The type filter that takes the file-system files a carved file of these extensions could
// repeat: the same extensions (a "thm" thumbnail for a "jpg"), or every file for carved text,
// which any file may hold.
std::string CoveringFilter(const std::vector<FoundFile>& carved) {
    std::set<std::string> extensions;
    for (const FoundFile& file : carved) {
        const std::string_view extension = NameExtension(file.Name());
        if (IsTextExtension(extension))
            return std::string(AllCategoriesFilter()) + "|*." + std::string(kOtherTypesKey);
        std::string folded(extension);
        std::transform(folded.begin(), folded.end(), folded.begin(),
                       [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        extensions.insert(folded);
        if (folded == "jpg")
            extensions.insert("thm");
    }
    std::string filter;
    for (const std::string& extension : extensions)
        filter += (filter.empty() ? "*." : "|*.") + extension;
    return filter;
}

}  // namespace

ErrorCode CProfessionalRecovery::DropCarvedCopies(std::vector<FoundFile>* carved) {
    if (carved->empty())
        return err::kSuccess;
    const std::string filter = CoveringFilter(*carved);
    FileStartIndex starts;
    ErrorCode result = err::kSuccess;
    for (const uint8_t part : {kFastPart, kFatPart, kNtfsPart}) {
        ScanLogEngine* engine = LogPart(part);
        if (engine == nullptr)
            continue;
        // A listing is no search: the search's progress callback is not told of this walk.
        static_cast<void>(engine->SetFindCallback(nullptr, nullptr));
        const ErrorCode code = engine->VisitByType(filter, [&](uint32_t, const FoundFile& record) {
            uint64_t sector = 0;
            if (FirstDataSector(record, &sector))
                starts.Add(sector, NameExtension(record.Name()));
        });
        static_cast<void>(engine->SetFindCallback(callbacks_.percent, callbacks_.percentUser));
        if (result == err::kSuccess)
            result = code;
    }
    std::erase_if(*carved, [&](const FoundFile& file) {
        return starts.Covers(file.entrySector, NameExtension(file.Name()));
    });
    return result;
}

}  // namespace torvane
