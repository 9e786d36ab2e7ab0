// Byte counts as people read them: "1023 Bytes", "1.50 KB", "3.00 GB".
#pragma once

#include <cstdint>
#include <string>

namespace torvane::cli {

// Binary units with two decimals from 1024 bytes up (KB, MB, GB, TB), whole bytes below.
std::string SizeText(uint64_t bytes);

}  // namespace torvane::cli
