// The document views on the committed samples, and on a zip bomb: the time of one conversion
// (the preview waits for it; target: well under the 6.1 s limit, under 300 ms for the samples)
// and the process's peak resident memory after it (target: a bomb costs no more than its caps,
// some 40 MB).
//
//   build/bench/torvane_document_views_bench [--benchmark_filter=...]
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <archive.h>
#include <archive_entry.h>

#include <QString>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "preview/document_view.h"

namespace {

using namespace torvane;

std::filesystem::path Sample(const char* name) {
    return std::filesystem::path(TORVANE_COMMITTED_SAMPLES) / name;
}

double PeakResidentMiB() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) / 1024.0;
}

void Convert(benchmark::State& state, const std::string& extension,
             const std::filesystem::path& file) {
    const std::filesystem::path dataFolder = std::filesystem::temp_directory_path();
    for (auto _ : state) {
        auto view = preview::CreateDocumentView(extension, {dataFolder});
        QString text;
        if (view->Convert(file, &text) != err::kSuccess) {
            state.SkipWithError("conversion failed");
            return;
        }
        benchmark::DoNotOptimize(text);
    }
    state.counters["peak_MiB"] = PeakResidentMiB();
}

// A docx whose body inflates to 1 GiB of paragraphs.
std::filesystem::path MakeBomb() {
    const auto path = std::filesystem::temp_directory_path() / "torvane-bench-bomb.docx";
    archive* zip = archive_write_new();
    archive_write_set_format_zip(zip);
    archive_write_open_filename(zip, path.c_str());
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, "word/document.xml");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_write_header(zip, entry);
    const std::string head =
        "<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\">"
        "<w:body>";
    archive_write_data(zip, head.data(), head.size());
    std::string block;
    while (block.size() < (1u << 20))
        block += "<w:p><w:r><w:t>deleted, not gone</w:t></w:r></w:p>";
    for (int i = 0; i < 1024; ++i)
        archive_write_data(zip, block.data(), block.size());
    archive_entry_free(entry);
    archive_write_close(zip);
    archive_write_free(zip);
    return path;
}

}  // namespace

int main(int argc, char** argv) {
    const struct {
        const char* file;
        const char* extension;
    } samples[] = {{"writer.docx", "docx"},  {"writer.odt", "odt"},  {"writer.rtf", "rtf"},
                   {"document.doc", "doc"},  {"calc.xlsx", "xlsx"},  {"workbook.xls", "xls"},
                   {"impress.pptx", "pptx"}, {"impress.odp", "odp"}, {"impress.ppt", "ppt"},
                   {"document.pdf", "pdf"}};
    for (const auto& sample : samples) {
        benchmark::RegisterBenchmark(sample.file, Convert, sample.extension, Sample(sample.file))
            ->Unit(benchmark::kMillisecond);
    }
    const auto bomb = MakeBomb();
    benchmark::RegisterBenchmark("bomb.docx (1 GiB inflated)", Convert, "docx", bomb)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::filesystem::remove(bomb);
    return 0;
}
