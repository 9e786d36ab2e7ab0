// What the preview pane costs the window's thread, offscreen: a buffer's bytes shown as text
// (the first 8 KiB of a file, 1 MiB, and the whole 20 MiB buffer) and a camera-sized picture
// decoded and scaled into the pane.
//
//   QT_QPA_PLATFORM=offscreen build/bench/torvane_preview_pane_bench
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTextEdit>

#include <cstdint>
#include <vector>

#include "preview/preview_text.h"
#include "ui/preview/preview_pane.h"

namespace {

void BM_BytesShownAsText(benchmark::State& state) {
    std::vector<uint8_t> bytes(static_cast<size_t>(state.range(0)));
    for (size_t i = 0; i < bytes.size(); ++i) {
        bytes[i] = static_cast<uint8_t>(' ' + i % 90);
    }
    QTextEdit pane;
    pane.resize(230, 400);
    for (auto _ : state) {
        pane.clear();
        torvane::ui::ShowTextInPane(&pane, 0, torvane::preview::BytesToPreviewText(bytes),
                                    Qt::AlignLeft);
        QApplication::processEvents();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * state.range(0));
}
BENCHMARK(BM_BytesShownAsText)
    ->Arg(8 << 10)
    ->Arg(1 << 20)
    ->Arg(20 << 20)
    ->Unit(benchmark::kMillisecond);

void BM_PictureShownScaled(benchmark::State& state) {
    QTemporaryDir folder;
    const QString path = folder.filePath(".tmp.jpg");
    QImage image(4000, 3000, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgb(x % 256, y % 256, (x ^ y) % 256));
        }
    }
    image.save(path, "jpeg", 90);
    QTextEdit pane;
    pane.resize(230, 400);
    for (auto _ : state) {
        pane.clear();
        torvane::ui::ShowPictureInPane(path, &pane, QStringLiteral("not shown"));
        QApplication::processEvents();
    }
}
BENCHMARK(BM_PictureShownScaled)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
