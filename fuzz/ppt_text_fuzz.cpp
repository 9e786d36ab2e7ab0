// Any bytes as a compound file holding a PowerPoint stream, and as the stream's records
// themselves: every read stays inside the bytes given, and no more than 20 slides come out.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "preview/compound_file_reader.h"
#include "preview/ppt_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane::preview;
    const std::span<const uint8_t> bytes(data, size);
    if (PowerPointSlideFrames(bytes, 20, Deadline::Never()).size() > 20)
        std::abort();
    CompoundFileReader compound;
    if (compound.Open(bytes) != torvane::err::kSuccess)
        return 0;
    std::vector<uint8_t> stream;
    if (compound.ReadStream(u"PowerPoint Document", 1 << 24, &stream) == torvane::err::kSuccess) {
        if (stream.size() > (1u << 24))
            std::abort();
        PowerPointSlideFrames(stream, 20, Deadline::Never());
    }
    return 0;
}
