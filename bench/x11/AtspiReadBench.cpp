// One snapshot read of the design-tool fixture's accessibility tree over AT-SPI: the menu scan, the
// walk of its window and the stability checks, as a pass does it. Run it on a virtual desktop with
// an accessibility bus:
//   export KALBEX_WAIT_SELECTION=<build>/tests/platform/kalbex-wait-selection
//   tests/desktop-session --accessibility <build>/bench/x11/kalbex-atspi-bench
// The read must stay far inside its 0.25 s deadline; the bench counts the reads that came back
// without the canvas (the deadline or a timeout cut them short) and fails when they are many.

#include <benchmark/benchmark.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "designtool/FigmaAccessibilitySnapshot.h"
#include "designtool/atspi/AtspiAccessibility.h"

extern char** environ;

namespace kalbex {
namespace {

pid_t fixture = 0;

void BM_SnapshotReadOfTheFixture(benchmark::State& state) {
    AtspiAccessibility accessibility;
    accessibility.setScreens({ScreenPlacement{QRect(0, 0, 1920, 1080), 1}});
    SteadyClock clock;
    // Until the fixture's tree is on the bus.
    for (int attempt = 0; attempt < 200; ++attempt) {
        if (FigmaAccessibilitySnapshot::read(accessibility, clock, fixture).canvasBounds) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    int incomplete = 0;
    for (auto _ : state) {
        auto snapshot = FigmaAccessibilitySnapshot::read(accessibility, clock, fixture);
        if (!snapshot.canvasBounds || !snapshot.selectedSize) {
            ++incomplete;
        }
        benchmark::DoNotOptimize(snapshot);
    }
    // Reads cut short by the deadline or by a request that timed out: each one a pass in screen units.
    state.counters["incomplete"] = incomplete;
    if (incomplete * 10 > state.iterations()) {
        state.SkipWithError("more than one read in ten came back without the canvas or the selected layer");
    }
}
BENCHMARK(BM_SnapshotReadOfTheFixture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
}  // namespace kalbex

int main(int argc, char** argv) {
    if (std::system("gdbus call --session --dest org.a11y.Bus --object-path /org/a11y/bus --method "
                    "org.freedesktop.DBus.Properties.Set org.a11y.Status IsEnabled '<true>' >/dev/null") !=
        0) {
        std::fprintf(
            stderr,
            "kalbex-atspi-bench: no accessibility bus (run it with desktop-session --accessibility)\n");
        return 1;
    }
    char program[] = KALBEX_DESIGN_TOOL_FIXTURE;
    char* arguments[] = {program, nullptr};
    if (posix_spawn(&kalbex::fixture, program, nullptr, nullptr, arguments, environ) != 0) {
        std::fprintf(stderr, "kalbex-atspi-bench: cannot start %s\n", program);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    kill(kalbex::fixture, SIGTERM);
    waitpid(kalbex::fixture, nullptr, 0);
    return 0;
}
