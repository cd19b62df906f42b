#include "platform/wayland/WaylandCapture.h"

#include <poll.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "platform/wayland/WaylandShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace kalbex {

namespace {

// One output's frame, from the request to its pixels.
struct Shot {
    DisplayGeometry geometry;
    std::string name;
    wl_shm* shm = nullptr;  // the capture's wrapper, on its queue
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::unique_ptr<WaylandShmBuffer> buffer;
    bool yInvert = false;
    bool finished = false;
    std::string failure;  // empty when it succeeded

    void fail(std::string why) {
        failure = std::move(why);
        finished = true;
    }
};

// Everything a capture owns on the connection: its queue, the wrappers that put new objects on it
// and the frames. Torn down on the worker once the frames are done or abandoned.
struct Session {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    wl_shm* shm = nullptr;
    std::vector<std::unique_ptr<Shot>> shots;

    ~Session() {
        for (auto& shot : shots) {
            if (shot->frame) {
                zwlr_screencopy_frame_v1_destroy(shot->frame);
            }
            shot->buffer.reset();
        }
        if (manager) {
            wl_proxy_wrapper_destroy(manager);
        }
        if (shm) {
            wl_proxy_wrapper_destroy(shm);
        }
        if (display) {
            wl_display_flush(display);
        }
        if (queue) {
            wl_event_queue_destroy(queue);
        }
    }

    bool finished() const {
        for (const auto& shot : shots) {
            if (!shot->finished) {
                return false;
            }
        }
        return true;
    }
};

bool supportedFormat(std::uint32_t format) {
    return format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888 ||
           format == WL_SHM_FORMAT_ABGR8888 || format == WL_SHM_FORMAT_XBGR8888;
}

void onBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
    Shot& shot = *static_cast<Shot*>(data);
    if (shot.buffer || shot.finished) {
        return;
    }
    if (!supportedFormat(format)) {
        char code[16];
        std::snprintf(code, sizeof code, "0x%08x", format);
        shot.fail("the compositor offers output " + shot.name + " only in an unsupported pixel format (" +
                  code + ")");
        return;
    }
    shot.buffer = WaylandShmBuffer::create(shot.shm, static_cast<int>(width), static_cast<int>(height),
                                           static_cast<int>(stride), format);
    if (!shot.buffer) {
        shot.fail("no shared memory for a capture of output " + shot.name);
        return;
    }
    zwlr_screencopy_frame_v1_copy(frame, shot.buffer->buffer());
}

void onFlags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
    static_cast<Shot*>(data)->yInvert = flags & ZWLR_SCREENCOPY_FRAME_V1_FLAGS_Y_INVERT;
}

void onReady(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t, std::uint32_t) {
    static_cast<Shot*>(data)->finished = true;
}

void onFailed(void* data, zwlr_screencopy_frame_v1*) {
    Shot& shot = *static_cast<Shot*>(data);
    shot.fail("the compositor could not copy output " + shot.name);
}

const zwlr_screencopy_frame_v1_listener frameListener = {
    .buffer = onBuffer,
    .flags = onFlags,
    .ready = onReady,
    .failed = onFailed,
};

// Reads and dispatches the capture's queue until every frame is done, the time is up, the token
// stops or the connection breaks; an empty answer when the frames are all done.
std::string runQueue(Session& session, WaylandConnection& connection, std::chrono::milliseconds timeout,
                     std::stop_token stop) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    const int fd = wl_display_get_fd(session.display);
    while (true) {
        while (wl_display_prepare_read_queue(session.display, session.queue) != 0) {
            if (wl_display_dispatch_queue_pending(session.display, session.queue) < 0) {
                return "the Wayland connection broke during a capture";
            }
        }
        if (session.finished() || stop.stop_requested()) {
            wl_display_cancel_read(session.display);
            return stop.stop_requested() ? "the capture was stopped" : "";
        }
        wl_display_flush(session.display);
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            wl_display_cancel_read(session.display);
            for (const auto& shot : session.shots) {
                if (!shot->finished) {
                    return "the compositor sent no image of output " + shot->name + " in " +
                           std::to_string(timeout.count()) + " ms";
                }
            }
            return "the compositor sent no image in time";
        }
        // Short naps, so that a stop is seen soon.
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) > 0) {
            if (wl_display_read_events(session.display) < 0) {
                return "the Wayland connection broke during a capture";
            }
            // The read may have taken events of the main loop's queue off the socket.
            connection.scheduleDispatch();
        } else {
            wl_display_cancel_read(session.display);
        }
        if (wl_display_dispatch_queue_pending(session.display, session.queue) < 0) {
            return "the Wayland connection broke during a capture";
        }
    }
}

// The frame as R, G, B, 255 a pixel, rows top-down, no padding.
PixelBuffer convert(const WaylandShmBuffer& buffer, bool yInvert, PixelStoragePool& pool) {
    const int width = buffer.width();
    const int height = buffer.height();
    const bool blueFirst =
        buffer.format() == WL_SHM_FORMAT_ARGB8888 || buffer.format() == WL_SHM_FORMAT_XRGB8888;
    std::vector<std::uint8_t> out = pool.take(static_cast<std::size_t>(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        const std::uint8_t* in =
            buffer.data() + static_cast<std::size_t>(yInvert ? height - 1 - y : y) * buffer.stride();
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * width * 4;
        for (int x = 0; x < width; ++x) {
            std::uint32_t p;
            std::memcpy(&p, in + x * 4, 4);
            // Little-endian words: 0xAARRGGBB (B, G, R in memory) or 0xAABBGGRR (R, G, B).
            std::uint32_t q =
                blueFirst ? (((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16)) : (p & 0xFFFFFFu);
            q |= 0xFF000000u;
            std::memcpy(row + x * 4, &q, 4);
        }
    }
    return PixelBuffer(width, height, pool.share(std::move(out)));
}

}  // namespace

WaylandCapture::WaylandCapture(WaylandConnection& connection, const WaylandDisplays& displays,
                               MainQueue& mainQueue)
    : connection_(connection),
      displays_(displays),
      pool_(std::make_shared<PixelStoragePool>(4)),
      worker_(mainQueue) {}

WaylandCapture::~WaylandCapture() = default;

void WaylandCapture::onCaptured(std::function<void(const std::vector<CapturedDisplay>&)> observer) {
    captured_ = std::move(observer);
}

void WaylandCapture::capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) {
    using CaptureResult = Result<std::vector<CapturedDisplay>>;
    auto failNow = [&](std::string reason) {
        // Answered on a later turn, like every completion; the worker posts it.
        worker_.run([completion = std::move(completion),
                     reason = std::move(reason)](std::stop_token) -> std::function<void()> {
            return [completion, reason] { completion(CaptureResult::failed(reason)); };
        });
    };
    if (!connection_.connected()) {
        failNow(connection_.error());
        return;
    }
    if (!connection_.screencopyManager() || !connection_.shm()) {
        failNow(connection_.missingProtocols());
        return;
    }

    // The requests name the outputs, which live on the main thread: they go out here, on the
    // capture's own queue.
    auto session = std::make_shared<Session>();
    session->display = connection_.display();
    session->queue = wl_display_create_queue(session->display);
    session->manager =
        static_cast<zwlr_screencopy_manager_v1*>(wl_proxy_create_wrapper(connection_.screencopyManager()));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(session->manager), session->queue);
    session->shm = static_cast<wl_shm*>(wl_proxy_create_wrapper(connection_.shm()));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(session->shm), session->queue);
    for (const DisplayGeometry& display : displays_.displays()) {
        wl_output* output = connection_.output(display.id);
        auto info = displays_.output(display.id);
        if (!output || !info) {
            continue;
        }
        auto shot = std::make_unique<Shot>();
        shot->geometry = display;
        shot->name = info->name;
        shot->shm = session->shm;
        shot->frame = zwlr_screencopy_manager_v1_capture_output(session->manager, 0, output);
        zwlr_screencopy_frame_v1_add_listener(shot->frame, &frameListener, shot.get());
        session->shots.push_back(std::move(shot));
    }
    if (session->shots.empty()) {
        failNow("the compositor lists no output");
        return;
    }
    connection_.flush();

    worker_.run([session, completion = std::move(completion), observer = captured_, pool = pool_,
                 &connection = connection_,
                 timeout = timeout_](std::stop_token stop) -> std::function<void()> {
        std::string failure = runQueue(*session, connection, timeout, stop);
        for (const auto& shot : session->shots) {
            if (failure.empty() && !shot->failure.empty()) {
                failure = shot->failure;
            }
        }
        if (stop.stop_requested()) {
            return {};
        }
        if (!failure.empty()) {
            return [completion, failure] { completion(CaptureResult::failed(failure)); };
        }
        std::vector<CapturedDisplay> captures;
        for (const auto& shot : session->shots) {
            CapturedDisplay c{shot->geometry, convert(*shot->buffer, shot->yInvert, *pool)};
            c.geometry.pixelWidth = c.image.width();
            c.geometry.pixelHeight = c.image.height();
            captures.push_back(std::move(c));
        }
        return [completion, observer, captures = std::move(captures)]() mutable {
            if (observer) {
                observer(captures);
            }
            completion(CaptureResult::success(std::move(captures)));
        };
    });
}

void WaylandLiveCapture::start(std::vector<DisplayGeometry>, std::function<void(CapturedDisplay)>,
                               std::function<void(Failure)>,
                               std::function<void(std::optional<Failure>)> completion) {
    completion(std::nullopt);
}

}  // namespace kalbex
