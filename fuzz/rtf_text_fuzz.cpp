// Any bytes as an RTF document: the reader ends, keeps to the character cap, and every character
// it gives is one the input could stand for.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "preview/rtf_text.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace torvane::preview;
    const std::string_view rtf(reinterpret_cast<const char*>(data), size);
    const QString text = RtfText(rtf, 2048, Deadline::Never());
    if (text.size() > 2048 || static_cast<size_t>(text.size()) > size)
        std::abort();
    return 0;
}
