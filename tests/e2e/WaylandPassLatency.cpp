// kalbex-wayland-pass-latency OUTPUT X Y LATER PROGRAM: how long `PROGRAM --activate` takes to give
// an interactive overlay on a wlroots desktop, measured from outside: the first pass on its own, then
// LATER passes back to back. The pointer must already be at (X, Y) of OUTPUT (output-local logical
// coordinates). Each pass starts `PROGRAM --activate` and reads the pixel (X+5, Y) through
// wlr-screencopy until the overlay's cursor cross shows there (it is painted only once the pass has
// the keyboard), then ends the pass with another `PROGRAM --activate`. A screen read completes at the
// compositor's next frame, so the figures are read to within one refresh.

#include <fcntl.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "LatencyFigures.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

// Times passes by watching one pixel change colour. main binds the shared memory, screen copy and
// output globals, picks the output by name and gives it to a PixelReader, whose reads are the only
// sign of a pass the program uses. Each round waits for the mark to be absent, starts the command,
// polls until the mark is present while collecting the child's exit, and runs the command again to
// end the pass. Wayland events arrive only while main or the reader dispatches the display, so the
// callbacks just fill plain structs that the waiting loops test. Everything runs on one thread.
extern char** environ;

namespace {

using kalbex::latency::Clock;
using kalbex::latency::median;
using kalbex::latency::ms;

// Filled by onGlobal during the first roundtrip. The string beside each output stays empty until
// that output's name event arrives in the second.
struct Globals {
    wl_shm* shm = nullptr;
    zwlr_screencopy_manager_v1* screencopy = nullptr;
    std::vector<std::pair<wl_output*, std::string>> outputs;
};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface, std::uint32_t) {
    auto* g = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_shm_interface.name) == 0) {
        g->shm = static_cast<wl_shm*>(wl_registry_bind(registry, name, &wl_shm_interface, 1));
    } else if (std::strcmp(interface, zwlr_screencopy_manager_v1_interface.name) == 0) {
        g->screencopy = static_cast<zwlr_screencopy_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_screencopy_manager_v1_interface, 1));
    } else if (std::strcmp(interface, wl_output_interface.name) == 0) {
        // Version 4 is the first in which wl_output sends its name, which main needs to find the
        // requested output.
        g->outputs.emplace_back(
            static_cast<wl_output*>(wl_registry_bind(registry, name, &wl_output_interface, 4)),
            std::string());
    }
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

// Entries are matched to events by position. libwayland aborts on an event whose entry is null, so
// even ignored events get an empty function.
const wl_registry_listener registryListener = {onGlobal, onGlobalRemove};

void onGeometry(void*, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                const char*, const char*, std::int32_t) {}
void onMode(void*, wl_output*, std::uint32_t, std::int32_t, std::int32_t, std::int32_t) {}
void onDone(void*, wl_output*) {}
void onScale(void*, wl_output*, std::int32_t) {}
// The data pointer is the string stored beside this output in Globals::outputs, so no lookup is
// needed.
void onName(void* data, wl_output*, const char* name) {
    *static_cast<std::string*>(data) = name;
}
void onDescription(void*, wl_output*, const char*) {}

// The order is the protocol's: geometry, mode, done, scale, name, description.
const wl_output_listener outputListener = {onGeometry, onMode, onDone, onScale, onName, onDescription};

// One read of a small region of an output into shared memory.
struct Read {
    // The buffer layout as the compositor announces it, valid once bufferKnown is set.
    std::uint32_t format = 0, width = 0, height = 0, stride = 0;
    // A read has two stages: bufferKnown ends the first, done the second, and failed can end
    // either.
    bool bufferKnown = false, done = false, failed = false;
};

void onBuffer(void* data, zwlr_screencopy_frame_v1*, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
    auto* r = static_cast<Read*>(data);
    r->format = format;
    r->width = width;
    r->height = height;
    r->stride = stride;
    r->bufferKnown = true;
}
void onFlags(void*, zwlr_screencopy_frame_v1*, std::uint32_t) {}
void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<Read*>(data)->done = true;
}
void onFailed(void* data, zwlr_screencopy_frame_v1*) {
    static_cast<Read*>(data)->failed = true;
}

// These four events are all that version 1 of the protocol has, and the manager is bound at
// version 1, so events added later do not arrive.
const zwlr_screencopy_frame_v1_listener frameListener = {onBuffer, onFlags, onReady, onFailed};

// Reads single pixels through screencopy and keeps one shared memory buffer between reads, so
// polling does not allocate each time.
class PixelReader {
  public:
    PixelReader(wl_display* display, const Globals& globals, wl_output* output)
        : display_(display), globals_(globals), output_(output) {}

    ~PixelReader() {
        if (buffer_) {
            wl_buffer_destroy(buffer_);
        }
        if (memory_) {
            munmap(memory_, size_);
        }
    }

    // The top-left physical pixel of the output-local logical point (x, y) as 0xRRGGBB, or -1.
    long pixel(int x, int y) {
        Read read;
        // The 0 leaves the pointer image out of the capture, so only what is drawn beneath it is
        // read.
        zwlr_screencopy_frame_v1* frame =
            zwlr_screencopy_manager_v1_capture_output_region(globals_.screencopy, 0, output_, x, y, 1, 1);
        zwlr_screencopy_frame_v1_add_listener(frame, &frameListener, &read);
        // The buffer event must come first, because the copy needs a buffer of exactly the
        // announced layout. A negative dispatch result means the connection broke, which ends the
        // loop too.
        while (!read.bufferKnown && !read.failed && wl_display_dispatch(display_) >= 0) {
        }
        if (read.failed || !read.bufferKnown || !ensureBuffer(read)) {
            zwlr_screencopy_frame_v1_destroy(frame);
            return -1;
        }
        zwlr_screencopy_frame_v1_copy(frame, buffer_);
        while (!read.done && !read.failed && wl_display_dispatch(display_) >= 0) {
        }
        // The frame goes before `read` leaves scope, since its listener holds a pointer to that
        // local.
        zwlr_screencopy_frame_v1_destroy(frame);
        if (!read.done) {
            return -1;
        }
        std::uint32_t p;
        // Only the first word is looked at. On an output of scale 2 the region can come as 2 by 2
        // pixels, and this is the top-left one.
        std::memcpy(&p, memory_, 4);
        // ARGB8888 and XRGB8888, the formats wlroots offers for shared memory: 0xAARRGGBB in a word.
        return static_cast<long>(p & 0xFFFFFF);
    }

  private:
    bool ensureBuffer(const Read& r) {
        // The compositor rejects a copy into a buffer of another layout, so all four values must
        // match for the buffer to be reused.
        if (buffer_ && r.format == format_ && r.width == width_ && r.height == height_ &&
            r.stride == stride_) {
            return true;
        }
        if (buffer_) {
            wl_buffer_destroy(buffer_);
            munmap(memory_, size_);
            buffer_ = nullptr;
        }
        // For example, a stride of 8 bytes and a height of 2 give 16 bytes.
        size_ = static_cast<std::size_t>(r.stride) * r.height;
        const int fd = memfd_create("kalbex-latency", MFD_CLOEXEC);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size_)) != 0) {
            return false;
        }
        memory_ = mmap(nullptr, size_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
        wl_shm_pool* pool = wl_shm_create_pool(globals_.shm, fd, static_cast<std::int32_t>(size_));
        buffer_ = wl_shm_pool_create_buffer(pool, 0, static_cast<std::int32_t>(r.width),
                                            static_cast<std::int32_t>(r.height),
                                            static_cast<std::int32_t>(r.stride), r.format);
        // The buffer keeps the pool's memory alive on the compositor's side, and the mapping
        // outlives the descriptor, so neither is needed from here on.
        wl_shm_pool_destroy(pool);
        close(fd);
        format_ = r.format;
        width_ = r.width;
        height_ = r.height;
        stride_ = r.stride;
        return memory_ != MAP_FAILED;
    }

    wl_display* display_;
    // Held by reference, so the Globals must outlive the reader.
    const Globals& globals_;
    wl_output* output_;
    wl_buffer* buffer_ = nullptr;
    void* memory_ = nullptr;
    std::size_t size_ = 0;
    std::uint32_t format_ = 0, width_ = 0, height_ = 0, stride_ = 0;
};

bool isMeasurementColor(long p) {
    // Each channel may be off by 3: 0xFC454D splits into 252, 69 and 77 and matches, as does a red
    // of 249, while 248 does not. A failed read, -1, never matches.
    const int r = int(p >> 16 & 0xFF), g = int(p >> 8 & 0xFF), b = int(p & 0xFF);
    return p >= 0 && std::abs(r - 252) <= 3 && std::abs(g - 69) <= 3 && std::abs(b - 77) <= 3;
}

// Starts `program --activate`; the caller reaps it.
pid_t activate(const std::string& program) {
    std::string flag = "--activate";
    char* argv[] = {const_cast<char*>(program.c_str()), flag.data(), nullptr};
    pid_t pid = -1;
    // posix_spawn does not search PATH, so the program must be given as a path. The child inherits
    // this environment and with it the same display.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, environ) != 0) {
        return -1;
    }
    return pid;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) {
        std::fprintf(stderr, "usage: kalbex-wayland-pass-latency OUTPUT X Y LATER PROGRAM\n");
        return 2;
    }
    const std::string outputName = argv[1];
    const int x = std::atoi(argv[2]), y = std::atoi(argv[3]), later = std::atoi(argv[4]);
    const std::string program = argv[5];

    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &registryListener, &globals);
    // The roundtrip returns once the compositor has announced its present globals, so the outputs
    // are collected before the loop below.
    wl_display_roundtrip(display);
    for (auto& [output, name] : globals.outputs) {
        // The listener keeps the address of a string inside the vector, so it is added after the
        // list has been filled: growing the vector would move the strings.
        wl_output_add_listener(output, &outputListener, &name);
    }
    wl_display_roundtrip(display);
    if (!globals.shm || !globals.screencopy) {
        std::fprintf(stderr, "the compositor offers no wl_shm or no zwlr_screencopy_manager_v1\n");
        return 1;
    }
    auto named = std::find_if(globals.outputs.begin(), globals.outputs.end(),
                              [&](const auto& o) { return o.second == outputName; });
    if (named == globals.outputs.end()) {
        std::fprintf(stderr, "no output named %s\n", outputName.c_str());
        return 1;
    }
    // Gone before the display is disconnected: its buffer is a proxy of that connection.
    auto reader = std::make_unique<PixelReader>(display, globals, named->first);

    // `each` runs between reads.
    auto waitFor = [&](bool present, auto each) {
        // The limit is checked between reads, and a condition that already holds at the first read
        // returns without calling `each`.
        const auto deadline = Clock::now() + std::chrono::seconds(20);
        while (Clock::now() < deadline) {
            if (isMeasurementColor(reader->pixel(x + 5, y)) == present) {
                return true;
            }
            each();
        }
        return false;
    };
    auto nothing = [] {};

    std::vector<double> passes;
    std::vector<double> commands;
    // Runs LATER + 1 times: with LATER at 10 there are 11 passes, the one at index 0 being the
    // first.
    for (int i = 0; i <= later; ++i) {
        // A mark left from the previous pass would be taken for the new one and give a figure near
        // zero.
        if (!waitFor(false, nothing)) {
            std::fprintf(stderr, "a pass is still on screen\n");
            return 1;
        }
        const auto start = Clock::now();
        const pid_t pid = activate(program);
        if (pid < 0) {
            std::fprintf(stderr, "cannot start %s\n", program.c_str());
            return 1;
        }
        int status = 0;
        bool reaped = false;
        auto reap = [&] {
            // WNOHANG returns 0 while the command still runs, so polling the screen is not held
            // up. Once it is reaped the pid is no longer ours to wait for, hence the flag.
            if (!reaped && waitpid(pid, &status, WNOHANG) == pid) {
                reaped = true;
                // The command's own run (start-up and hand-over), a part of the figure.
                commands.push_back(ms(Clock::now() - start));
            }
        };
        if (!waitFor(true, reap)) {
            std::fprintf(stderr, "no pass after %s --activate\n", program.c_str());
            return 1;
        }
        // Taken before the blocking wait below, so a command that outlives the appearance of the
        // overlay does not lengthen the pass figure.
        passes.push_back(ms(Clock::now() - start));
        if (!reaped) {
            waitpid(pid, &status, 0);
            commands.push_back(ms(Clock::now() - start));
        }
        // Either way of reaping has filled `status` by now.
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            std::fprintf(stderr, "%s --activate failed\n", program.c_str());
            return 1;
        }
        // The same command ends a running pass. Its exit is awaited so that it does not overlap
        // the next start, and its time is in neither list.
        const pid_t end = activate(program);
        waitpid(end, &status, 0);
    }
    if (!waitFor(false, nothing)) {
        std::fprintf(stderr, "the last pass stayed on screen\n");
        return 1;
    }
    kalbex::latency::printPasses(passes);
    reader.reset();
    std::printf("kalbex --activate itself, median (read to within one screen read): %.1f ms\n",
                median(commands));
    wl_display_disconnect(display);
    return 0;
}
