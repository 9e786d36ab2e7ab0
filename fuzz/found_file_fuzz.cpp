// Any 346 bytes decode to a record whose name is terminated, and that record survives an
// encode/decode round trip unchanged.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/found_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < torvane::kFoundFileSize) {
        return 0;
    }
    const torvane::FoundFile first = torvane::DecodeFoundFile(
        std::span<const uint8_t, torvane::kFoundFileSize>(data, torvane::kFoundFileSize));
    if (first.name.back() != '\0') {
        std::abort();
    }
    const torvane::FoundFileBytes bytes = torvane::EncodeFoundFile(first);
    const torvane::FoundFile second = torvane::DecodeFoundFile(bytes);
    if (std::memcmp(torvane::EncodeFoundFile(second).data(), bytes.data(), bytes.size()) != 0) {
        std::abort();
    }
    return 0;
}
