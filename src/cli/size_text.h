// Byte counts as people read them: "1023 Bytes", "1.50 KiB", "3.00 GiB".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace torvane::cli {

// Binary units with two decimals from 1024 bytes up (KiB, MiB, GiB, TiB), whole bytes below.
std::string SizeText(uint64_t bytes);

// A size as a person types it: a whole number of bytes, or with one of the binary suffixes k, M,
// G, T (either case, "B" or "iB" may follow: "64k", "1.5M", "2GiB"). False for anything else or
// for more than 2^64 - 1 bytes.
bool ParseSizeText(std::string_view text, uint64_t* bytes);

}  // namespace torvane::cli
