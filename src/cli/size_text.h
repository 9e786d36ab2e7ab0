// Byte counts as people read them: "1023 Bytes", "1.50 KiB", "3.00 GiB".
#pragma once

#include <cstdint>
#include <string>

namespace torvane::cli {

// Binary units with two decimals from 1024 bytes up (KiB, MiB, GiB, TiB), whole bytes below.
std::string SizeText(uint64_t bytes);

}  // namespace torvane::cli
