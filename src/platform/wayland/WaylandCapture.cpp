/*
 * Captures a still image of each known output in three stages. capture() sends the copy requests
 * from the main thread, with the frames on an event queue made for that one capture. The reader
 * worker dispatches this queue, so the frame callbacks run there and fill in one Shot per output.
 * Each Shot then goes to the conversion worker, and the last conversion to finish returns the
 * function that answers the caller. A Session shared by these tasks keeps the frames and buffers
 * until the last of them is done.
 */
#include "platform/wayland/WaylandCapture.h"

#include <poll.h>
#include <wayland-client.h>

#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <utility>

#include "platform/wayland/WaylandShmBuffer.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"

namespace kalbex {

namespace {}  // namespace

// Shared memory kept from one capture to the next: memory the compositor writes into for the first
// time costs it a page fault a page (tens of milliseconds for a 4K output). A buffer belongs to one
// capture at a time, from take() until the last copy of what take() answered goes, on any thread.
class WaylandCapture::ShmCache : public std::enable_shared_from_this<ShmCache> {
  public:
    explicit ShmCache(wl_shm* shm) : shm_(shm) {}

    // Reuses a free buffer only when size, stride and format all match, since the compositor
    // dictates the exact layout it will write. Returns null, with nothing marked as taken, when
    // new shared memory cannot be created.
    std::shared_ptr<WaylandShmBuffer> take(int width, int height, int stride, std::uint32_t format) {
        std::lock_guard lock(mutex_);
        auto fits = [&](const Entry& e) {
            return e.buffer->width() == width && e.buffer->height() == height &&
                   e.buffer->stride() == stride && e.buffer->format() == format;
        };
        Entry* entry = nullptr;
        for (auto& e : entries_) {
            if (!e->taken && fits(*e)) {
                entry = e.get();
                break;
            }
        }
        if (!entry) {
            // At four entries or more the free ones are cleared out, while taken ones stay because
            // a capture still uses them. With four kept and one taken, three go and the new buffer
            // makes two; with all four taken, the list grows to five.
            if (entries_.size() >= kept) {
                std::erase_if(entries_, [](const auto& e) { return !e->taken; });
            }
            auto buffer = WaylandShmBuffer::create(shm_, width, height, stride, format);
            if (!buffer) {
                return nullptr;
            }
            // Entries sit behind unique_ptr so that their addresses hold when the vector grows; a
            // lease keeps the bare pointer.
            entries_.push_back(std::make_unique<Entry>(Entry{std::move(buffer), false}));
            entry = entries_.back().get();
        }
        entry->taken = true;
        // The lease owns no memory: its deleter only marks the entry free again. Holding the cache
        // by shared_ptr keeps the entry and the mutex alive even if the last lease ends after the
        // WaylandCapture has let go of the cache.
        auto lease = std::shared_ptr<Entry>(entry, [cache = shared_from_this()](Entry* e) {
            std::lock_guard lock(cache->mutex_);
            e->taken = false;
        });
        // Points at the buffer but shares the lease's count, so the last copy to go runs the
        // deleter above.
        return std::shared_ptr<WaylandShmBuffer>(lease, entry->buffer.get());
    }

  private:
    static constexpr std::size_t kept = 4;
    struct Entry {
        std::unique_ptr<WaylandShmBuffer> buffer;
        bool taken = false;
    };
    wl_shm* shm_;
    std::mutex mutex_;
    std::vector<std::unique_ptr<Entry>> entries_;  // guarded by mutex_
};

namespace {

// One output's frame, from the request to its pixels.
struct Shot {
    DisplayGeometry geometry;
    std::string name;
    std::shared_ptr<WaylandCapture::ShmCache> cache;
    zwlr_screencopy_frame_v1* frame = nullptr;
    std::shared_ptr<WaylandShmBuffer> buffer;
    bool yInvert = false;
    int transform = 0;  // the output's wl_output_transform
    bool finished = false;
    std::string failure;  // empty when it succeeded

    void fail(std::string why) {
        failure = std::move(why);
        finished = true;
    }
};

// Everything a capture owns on the connection: its queue, the wrapper that puts the frames on it and
// the frames. Torn down on a worker once the frames are converted or abandoned.
struct Session {
    wl_display* display = nullptr;
    wl_event_queue* queue = nullptr;
    zwlr_screencopy_manager_v1* manager = nullptr;
    std::vector<std::unique_ptr<Shot>> shots;

    // The order matters: a buffer returns to the cache only after its frame is gone, and the queue
    // goes last because the frames are attached to it. The flush sends the destroy requests, which
    // would otherwise wait in the client's output buffer.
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

// Two outputs convert side by side; more share the threads.
constexpr std::size_t conversionThreads = 2;

bool supportedFormat(std::uint32_t format) {
    return format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888 ||
           format == WL_SHM_FORMAT_ABGR8888 || format == WL_SHM_FORMAT_XBGR8888;
}

void onBuffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format, std::uint32_t width,
              std::uint32_t height, std::uint32_t stride) {
    Shot& shot = *static_cast<Shot*>(data);
    // Only the first buffer event counts. A second copy request on the same frame is a protocol
    // error, and a shot that has already failed must not take a buffer.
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
    shot.buffer =
        shot.cache->take(static_cast<int>(width), static_cast<int>(height), static_cast<int>(stride), format);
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
        // prepare_read refuses while the queue still holds events, so these are dispatched first.
        // Once it succeeds, this thread is announced as a reader, and each path below must either
        // read or cancel, or other threads reading the connection would be left waiting for it.
        while (wl_display_prepare_read_queue(session.display, session.queue) != 0) {
            if (wl_display_dispatch_queue_pending(session.display, session.queue) < 0) {
                return "the Wayland connection broke during a capture";
            }
        }
        if (session.finished() || stop.stop_requested()) {
            wl_display_cancel_read(session.display);
            return stop.stop_requested() ? "the capture was stopped" : "";
        }
        // Callbacks run by the dispatch may have issued copy requests, which must reach the
        // compositor before this thread sleeps.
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
        // With 5000 ms left the poll sleeps for up to 50, with 20 left for up to 20. A timeout or
        // an interrupted poll gives up the announced read, and the loop looks at the stop token
        // and the deadline again.
        if (::poll(&p, 1, static_cast<int>(std::min<long>(left.count(), 50))) > 0) {
            if (wl_display_read_events(session.display) < 0) {
                return "the Wayland connection broke during a capture";
            }
            // The read may have taken events of the main loop's queue off the socket.
            connection.scheduleDispatch();
        } else {
            wl_display_cancel_read(session.display);
        }
        // Runs even without a read here, as another thread reading the socket can have put events
        // on this queue.
        if (wl_display_dispatch_queue_pending(session.display, session.queue) < 0) {
            return "the Wayland connection broke during a capture";
        }
    }
}

}  // namespace

WaylandCapture::WaylandCapture(WaylandConnection& connection, const WaylandDisplays& displays,
                               MainQueue& mainQueue)
    : connection_(connection),
      displays_(displays),
      pool_(std::make_shared<PixelStoragePool>(4)),
      conversion_(mainQueue, conversionThreads),
      reader_(mainQueue) {}

WaylandCapture::~WaylandCapture() = default;

namespace {

// Little-endian words: 0xAARRGGBB (B, G, R in memory) or 0xAABBGGRR (R, G, B); out R, G, B, 255.
inline void convertPixel(const std::uint8_t* in, std::uint8_t* out, bool blueFirst) {
    std::uint32_t p;
    std::memcpy(&p, in, 4);
    // Swaps the lowest byte with the third when blue comes first: 0x11223344 becomes 0x443322,
    // then 0xFF443322 with the alpha set, which lies in memory as 22 33 44 FF. The source's own
    // top byte is dropped either way.
    std::uint32_t q =
        blueFirst ? (((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16)) : (p & 0xFFFFFFu);
    q |= 0xFF000000u;
    std::memcpy(out, &q, 4);
}

}  // namespace

PixelBuffer WaylandCapture::convertFrame(const std::uint8_t* data, int width, int height, int stride,
                                         std::uint32_t format, bool yInverted, int transform,
                                         PixelStoragePool& pool) {
    const bool blueFirst = format == WL_SHM_FORMAT_ARGB8888 || format == WL_SHM_FORMAT_XRGB8888;
    // The odd transforms, 1, 3, 5 and 7, contain a quarter turn, which swaps the sides: a
    // 1920x1080 frame becomes 1080x1920.
    const bool turned = transform % 2 == 1;
    const int outWidth = turned ? height : width;
    const int outHeight = turned ? width : height;
    std::vector<std::uint8_t> out = pool.take(static_cast<std::size_t>(width) * height * 4);
    // Steps by stride, since rows may carry padding after the pixels. With yInverted and a height
    // of 1080, row 0 is read from row 1079, so the code below can treat both kinds of frame alike.
    auto rowOf = [&](int y) {
        return data + static_cast<std::size_t>(yInverted ? height - 1 - y : y) * stride;
    };
    if (transform == WL_OUTPUT_TRANSFORM_NORMAL) {
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* in = rowOf(y);
            std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * width * 4;
            for (int x = 0; x < width; ++x) {
                convertPixel(in + x * 4, row + x * 4, blueFirst);
            }
        }
        return PixelBuffer(width, height, pool.share(std::move(out)));
    }
    // The frame is the output's buffer as scanned out: turn it back to what the output shows.
    for (int y = 0; y < outHeight; ++y) {
        std::uint8_t* row = out.data() + static_cast<std::size_t>(y) * outWidth * 4;
        for (int x = 0; x < outWidth; ++x) {
            // Mirrored outputs: the mirror comes first, then the turn.
            const int mx = transform & 4 ? outWidth - 1 - x : x;
            int sx = mx;
            int sy = y;
            // The low two bits count the quarter turns, and the bit of value 4 marks a mirror. For
            // transform 1 a 4x2 frame gives a 2x4 image: its pixel (0,0) comes from frame (0,1)
            // and its pixel (1,3) from frame (3,0). Transform 5 mirrors x first, so (0,0) comes
            // from frame (0,0).
            switch (transform & 3) {
                case 1:
                    sx = y;
                    sy = outWidth - 1 - mx;
                    break;
                case 2:
                    sx = outWidth - 1 - mx;
                    sy = outHeight - 1 - y;
                    break;
                case 3:
                    sx = outHeight - 1 - y;
                    sy = mx;
                    break;
                default:
                    break;
            }
            convertPixel(rowOf(sy) + sx * 4, row + x * 4, blueFirst);
        }
    }
    return PixelBuffer(outWidth, outHeight, pool.share(std::move(out)));
}

void WaylandCapture::onCaptured(std::function<void(const std::vector<CapturedDisplay>&)> observer) {
    captured_ = std::move(observer);
}

void WaylandCapture::capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) {
    using CaptureResult = Result<std::vector<CapturedDisplay>>;
    // Moves completion away, so it may be called at most once and capture() must return right
    // after.
    auto failNow = [&](std::string reason) {
        // Answered on a later turn, like every completion; the worker posts it.
        reader_.run([completion = std::move(completion),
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
    // Objects made through a proxy inherit its queue. The wrapper takes the capture's queue
    // without moving the shared manager, and the frames are on that queue from birth, so the main
    // loop cannot dispatch one of their events first.
    session->manager =
        static_cast<zwlr_screencopy_manager_v1*>(wl_proxy_create_wrapper(connection_.screencopyManager()));
    wl_proxy_set_queue(reinterpret_cast<wl_proxy*>(session->manager), session->queue);
    if (!shm_) {
        shm_ = std::make_shared<ShmCache>(connection_.shm());
    }
    for (const DisplayGeometry& display : displays_.displays()) {
        wl_output* output = connection_.output(display.id);
        auto info = displays_.output(display.id);
        if (!output || !info) {
            continue;
        }
        auto shot = std::make_unique<Shot>();
        shot->geometry = display;
        shot->name = info->name;
        shot->cache = shm_;
        shot->transform = info->transform;
        shot->frame = zwlr_screencopy_manager_v1_capture_output(session->manager, 0, output);
        // The raw pointer stays valid when the unique_ptr moves into the list. No event is missed
        // either, as nothing dispatches this queue until the reader starts.
        zwlr_screencopy_frame_v1_add_listener(shot->frame, &frameListener, shot.get());
        session->shots.push_back(std::move(shot));
    }
    if (session->shots.empty()) {
        failNow("the compositor lists no output");
        return;
    }
    connection_.flush();

    // The observer and the timeout are copied, so changing them affects only later captures. The
    // connection and the conversion worker go in by reference and must therefore outlive this
    // task.
    reader_.run([session, completion = std::move(completion), observer = captured_, pool = pool_,
                 &connection = connection_, &conversion = conversion_,
                 timeout = timeout_](std::stop_token stop) -> std::function<void()> {
        std::string failure = runQueue(*session, connection, timeout, stop);
        // One failed output fails the whole capture, with the first failure in output order; a
        // failure of the queue itself takes precedence.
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
        // One conversion per output, side by side; the last one to finish answers.
        struct Converted {
            std::mutex mutex;
            std::vector<CapturedDisplay> captures;
            std::size_t left = 0;
        };
        auto converted = std::make_shared<Converted>();
        // Sized beforehand, so each conversion fills its own slot and the results keep the order
        // of the displays whichever finishes first.
        converted->captures.resize(session->shots.size());
        converted->left = session->shots.size();
        for (std::size_t i = 0; i < session->shots.size(); ++i) {
            conversion.run([session, converted, i, pool, completion,
                            observer](std::stop_token) -> std::function<void()> {
                const Shot& shot = *session->shots[i];
                const WaylandShmBuffer& b = *shot.buffer;
                CapturedDisplay c{shot.geometry,
                                  convertFrame(b.data(), b.width(), b.height(), b.stride(), b.format(),
                                               shot.yInvert, shot.transform, *pool)};
                c.geometry.pixelWidth = c.image.width();
                c.geometry.pixelHeight = c.image.height();
                std::lock_guard lock(converted->mutex);
                converted->captures[i] = std::move(c);
                // With two outputs, the first to finish takes left from 2 to 1 and returns no
                // function; the second reaches 0 and returns the one that answers.
                if (--converted->left > 0) {
                    return {};
                }
                return [converted, completion, observer] {
                    // The observer goes first, because the success below moves the images away.
                    if (observer) {
                        observer(converted->captures);
                    }
                    completion(CaptureResult::success(std::move(converted->captures)));
                };
            });
        }
        return {};
    });
}

}  // namespace kalbex
