// The QR scanner's decode step on a 1280 × 720 camera frame (the link code
// slightly turned, with noise): scaled so that its longer side is 800 pixels
// and then decoded, as the scanner reads each frame, beside zxing on the
// unscaled frame. The target is under 10 ms for the scaled step, so that
// reading a frame would fit inside one 16 ms frame even on the UI thread (the
// scanner reads on a worker thread besides).

#include "platform/qr_code_painter.h"
#include "platform/qr_code_reader.h"
#include "support/camera_frame.h"

#include <QGuiApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

namespace {

const QString kLinkCode = QStringLiteral("qorv_sync:0f8fad5b-d9cb-469f-a165-70867728950e");

const QImage &frame()
{
    static const QImage image
        = syntheticCameraFrame({ { QrCodePainter::paint(kLinkCode, 300), QPointF(600, 380) } }, 4.0, 7);
    return image;
}

template <typename Read> void readFrames(benchmark::State &state, Read read)
{
    for (auto _ : state) {
        const QStringList codes = read(frame());
        if (codes != QStringList { kLinkCode }) {
            state.SkipWithError("the code was not found");
            return;
        }
    }
}

void BM_ScaledDecode(benchmark::State &state)
{
    readFrames(state, [](const QImage &image) { return QrCodeReader::decodeScaled(image); });
}

void BM_UnscaledDecode(benchmark::State &state)
{
    readFrames(state, [](const QImage &image) { return QrCodeReader::decode(image); });
}

BENCHMARK(BM_ScaledDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_UnscaledDecode)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Keeps each benchmark's time per frame for the lines printed at the end.
class TimeReporter : public benchmark::ConsoleReporter
{
public:
    void ReportRuns(const std::vector<Run> &reports) override
    {
        for (const Run &run : reports) {
            if (run.run_type == Run::RT_Iteration && !run.error_occurred && run.iterations > 0)
                milliseconds[run.run_name.function_name]
                    = run.real_accumulated_time * 1e3 / double(run.iterations);
        }
        ConsoleReporter::ReportRuns(reports);
    }

    std::map<std::string, double> milliseconds;
};

} // namespace

int main(int argc, char **argv)
{
    // Offscreen: QPainter needs a GUI application for its fonts, not a screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    TimeReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    const auto scaled = reporter.milliseconds.find("BM_ScaledDecode");
    const auto unscaled = reporter.milliseconds.find("BM_UnscaledDecode");
    if (scaled == reporter.milliseconds.end() || unscaled == reporter.milliseconds.end()) {
        std::printf("qr_decode_bench: a benchmark failed\n");
        return 1;
    }
    std::printf("\nscaled to 800 px: %.2f ms per frame (target under 10 ms: %s)\n", scaled->second,
        scaled->second < 10.0 ? "met" : "MISSED");
    std::printf("unscaled 1280 x 720: %.2f ms per frame; scaled / unscaled: %.2f\n", unscaled->second,
        scaled->second / unscaled->second);
    return 0;
}
