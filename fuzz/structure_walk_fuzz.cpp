// Arbitrary bytes as a carved file: every structure walk and the text-run measure, with 512- and
// 4096-byte sectors, on a source that holds just the input. A walk's end must lie within the
// bytes it may read.
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <vector>

#include "disk/sector_source.h"
#include "signature/carve_context.h"
#include "signature/file_window.h"
#include "signature/signature.h"
#include "signature/text_run.h"
#include "signature/walked_formats.h"
#include "signature/walks/walks.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    std::vector<uint8_t> bytes(data, data + size);
    bytes.resize((size + 4095) / 4096 * 4096, 0);  // whole sectors of either size
    torvane::SectorSource source;
    torvane::OpenMemorySource(std::make_unique<torvane::MemorySectorDevice>(bytes), bytes.size(),
                              &source);
    for (const int sectorSize : {512, 4096}) {
        torvane::CarveContext context;
        context.sectorSize = sectorSize;
        context.source = &source;
        // The table's types, then those carved by their walk alone (text has none).
        for (int code = 0; code <= torvane::kWebpType; ++code) {
            const torvane::StructureWalk* walk = torvane::StructureWalkFor(code);
            if (walk == nullptr)
                continue;
            context.startLba = context.currentLba = 0;
            torvane::FileWindow file(context, walk->cap);
            const torvane::WalkResult end = walk->walk(file);
            if (end && *end > file.Limit())
                std::abort();
        }
        const auto first = std::span<const uint8_t>(bytes).first(static_cast<size_t>(sectorSize));
        const auto run = torvane::MeasureTextRun(context, first);
        if (run && (run->length == 0 || run->length > bytes.size()))
            std::abort();
    }
    return 0;
}
