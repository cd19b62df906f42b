// kalbex-measure on a 5120 × 2880 PNG screenshot: decoding alone, and the whole program over a
// points file of 1 and of 10,000 points, with the share of its time that decoding takes.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <QImage>
#include <ctime>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "UiImage.h"
#include "measure/Arguments.h"
#include "measure/Program.h"
#include "measure/qt/ImageDecoding.h"

namespace kalbex::bench {

namespace {

constexpr int width = 5120;
constexpr int height = 2880;

// The UI scene as an opaque PNG, like a screenshot, removed when the program ends.
struct ScreenshotFile {
    std::string path;
    ScreenshotFile() {
        path = (std::filesystem::temp_directory_path() /
                ("kalbex-measure-bench-" + std::to_string(::getpid()) + ".png"))
                   .string();
        Image img = makeUiImage(width, height);
        QImage(img.bytes.data(), img.width, img.height, img.width * 4, QImage::Format_RGBA8888)
            .convertToFormat(QImage::Format_RGB32)
            .save(QString::fromStdString(path), "png");
    }
    ~ScreenshotFile() { std::filesystem::remove(path); }
};

const std::string& screenshot() {
    static const ScreenshotFile file;
    return file.path;
}

std::string pointsFile(int count) {
    std::mt19937 rng(5120);
    std::string text;
    for (int n = 0; n < count; ++n) {
        text += measure::numberText(std::uniform_int_distribution<int>(0, width * 10 - 1)(rng) / 10.0) + " " +
                measure::numberText(std::uniform_int_distribution<int>(0, height * 10 - 1)(rng) / 10.0) +
                "\n";
    }
    return text;
}

// Processor time, so that other programs on a shared machine change neither side of the share.
double processorSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

void BM_DecodePng(benchmark::State& state) {
    const std::string& path = screenshot();
    for (auto _ : state) {
        auto decoded = measure::decodeImageFile(path);
        if (!std::holds_alternative<PixelBuffer>(decoded)) {
            state.SkipWithError(std::get<std::string>(decoded).c_str());
            return;
        }
        benchmark::DoNotOptimize(decoded);
    }
}

// The program as main runs it, points on standard input. In processor time: decode_share is the
// part spent in the decoder, points_per_second counts the points over the whole run.
void BM_EdgesCommand(benchmark::State& state) {
    const int count = static_cast<int>(state.range(0));
    const std::string& path = screenshot();
    const std::string points = pointsFile(count);
    const std::string scale = std::to_string(state.range(1));
    const std::vector<std::string_view> args = {"edges", path, "--points", "-", "--scale", scale};
    double decodeSeconds = 0;
    double totalSeconds = 0;
    measure::DecodeImage timedDecode = [&](const std::string& p) {
        double start = processorSeconds();
        auto decoded = measure::decodeImageFile(p);
        decodeSeconds += processorSeconds() - start;
        return decoded;
    };
    for (auto _ : state) {
        std::istringstream in(points);
        std::ostringstream out;
        std::ostringstream err;
        double start = processorSeconds();
        int status = measure::runMeasure(args, "bench", timedDecode, in, out, err);
        totalSeconds += processorSeconds() - start;
        if (status != 0) {
            state.SkipWithError(err.str().c_str());
            return;
        }
        benchmark::DoNotOptimize(out.str().data());
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["points_per_second"] = runs * count / totalSeconds;
    state.counters["decode_share"] = decodeSeconds / totalSeconds;
    state.counters["decode_ms"] = decodeSeconds / runs * 1e3;
    state.counters["measure_ms"] = (totalSeconds - decodeSeconds) / runs * 1e3;
}

}  // namespace

BENCHMARK(BM_DecodePng)->Name("BM_DecodePng/5120x2880")->Unit(benchmark::kMillisecond);
// Arguments: points, display scale.
BENCHMARK(BM_EdgesCommand)
    ->Name("BM_EdgesCommand/5120x2880")
    ->Args({1, 2})
    ->Args({10000, 2})
    ->Args({10000, 1})
    ->Unit(benchmark::kMillisecond);

}  // namespace kalbex::bench
