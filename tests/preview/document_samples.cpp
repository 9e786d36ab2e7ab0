#include "document_samples.h"

#include <archive.h>
#include <archive_entry.h>

#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>

namespace torvane::preview::testing {

std::filesystem::path CommittedSample(std::string_view name) {
    return std::filesystem::path(TORVANE_COMMITTED_SAMPLES) / name;
}

ZipMember TextMember(std::string name, std::string text) {
    return {std::move(name), [text = std::move(text)](const auto& sink) {
                sink(text);
                return false;
            }};
}

void WriteZip(const std::filesystem::path& path, const std::vector<ZipMember>& members) {
    std::unique_ptr<archive, decltype(&archive_write_free)> zip(archive_write_new(),
                                                                &archive_write_free);
    archive_write_set_format_zip(zip.get());
    if (archive_write_open_filename(zip.get(), path.c_str()) != ARCHIVE_OK)
        throw std::runtime_error("cannot write " + path.string());
    for (const ZipMember& member : members) {
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(),
                                                                            &archive_entry_free);
        archive_entry_set_pathname(entry.get(), member.name.c_str());
        archive_entry_set_filetype(entry.get(), AE_IFREG);
        archive_entry_set_perm(entry.get(), 0644);
        archive_write_header(zip.get(), entry.get());
        const auto sink = [&](std::string_view bytes) {
            archive_write_data(zip.get(), bytes.data(), bytes.size());
        };
        while (member.write(sink)) {
        }
    }
    archive_write_close(zip.get());
}

std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteAll(const std::filesystem::path& path, std::string_view bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace torvane::preview::testing
