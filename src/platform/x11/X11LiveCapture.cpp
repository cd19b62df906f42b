#include "platform/x11/X11LiveCapture.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>
#include <xcb/damage.h>
#include <xcb/xfixes.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "core/PixelStoragePool.h"
#include "platform/FrameDeliveryGate.h"
#include "platform/LiveFramePacing.h"
#include "platform/x11/X11CompositeCanvas.h"
#include "platform/x11/X11ScreenReader.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

namespace {

// A frame that fails this many times in a row ends the stream: once may be a window that went away
// in the middle of the read, a run of them is a screen we cannot read.
constexpr int failuresInARow = 3;
// How long a new stream leaves the processor and the X server to the pass's first paint before it opens.
constexpr std::chrono::nanoseconds firstReadDelay = std::chrono::milliseconds(150);

}  // namespace

// What the main thread holds: the callbacks of the current start and its generation. Frames and
// failures posted by a thread carry the generation they were made for.
struct X11LiveCapture::Callbacks {
    std::int64_t generation = 0;
    std::function<void(CapturedDisplay)> onFrame;
    std::function<void(Failure)> onFailure;
};

// Shared by the main thread and one stream's thread: whether it is to stop, the gates of its
// displays and the descriptor that wakes it.
struct X11LiveCapture::Stream {
    explicit Stream(std::size_t displays) : gates(displays) {}
    ~Stream() {
        if (wake >= 0) {
            close(wake);
        }
    }
    Stream(const Stream&) = delete;
    Stream& operator=(const Stream&) = delete;

    void notify() const {
        const std::uint64_t one = 1;
        [[maybe_unused]] ssize_t written = write(wake, &one, sizeof one);
    }

    std::atomic<bool> stopping{false};
    int wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    std::deque<FrameDeliveryGate> gates;
};

// The thread's side of a stream: its connection, the windows it follows and the pacing of frames.
class X11LiveCapture::Follower {
  public:
    Follower(MainQueue& mainQueue, std::shared_ptr<X11OwnWindows> ownWindows, std::shared_ptr<Stream> stream,
             std::weak_ptr<Callbacks> callbacks, std::int64_t generation,
             std::vector<DisplayGeometry> displays, std::vector<CapturedDisplay> stillImages,
             std::function<void(std::optional<Failure>)> completion)
        : mainQueue_(mainQueue),
          ownWindows_(std::move(ownWindows)),
          stream_(std::move(stream)),
          callbacks_(std::move(callbacks)),
          generation_(generation),
          displays_(std::move(displays)),
          stillImages_(std::move(stillImages)),
          completion_(std::move(completion)) {}

    void run() {
        // Opening the stream (a screen-sized pixmap and shared memory on the server) and its first
        // reading of every display are its heaviest work: they wait until the pass's overlays have
        // had the processor and the X server to show themselves. Changes meanwhile are not lost: the
        // first reading is compared with the still capture.
        pollfd wake{stream_->wake, POLLIN, 0};
        const timespec settle{0, firstReadDelay.count()};
        if (ppoll(&wake, 1, &settle, nullptr) > 0) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t got = read(stream_->wake, &count, sizeof count);
        }
        if (stopping()) {
            started(std::nullopt);
            return;
        }
        if (std::optional<Failure> failure = open()) {
            started(std::move(failure));
            return;
        }
        // What the displays show now, to tell real changes from damage that changed nothing: the
        // images the pass began with, read again now that every change reports, and handed on
        // where they changed meanwhile.
        last_.resize(areas_.size());
        for (std::size_t i = 0; i < areas_.size(); ++i) {
            for (const CapturedDisplay& still : stillImages_) {
                if (still.geometry.id == areas_[i].geometry.id) {
                    last_[i] = still.image;
                }
            }
        }
        stillImages_.clear();
        std::vector<std::size_t> all(areas_.size());
        for (std::size_t i = 0; i < all.size(); ++i) {
            all[i] = i;
        }
        capture(all, {}, true);
        started(std::nullopt);
        follow();
    }

  private:
    struct Window {
        bool followed = false;  // not ours: its content and place count
        xcb_damage_damage_t damage = XCB_NONE;
        LiveFramePacing::Area outer;  // on the root, border included
        int border = 0;
    };

    std::optional<Failure> open();
    void follow();
    void handle(const xcb_generic_event_t& event);
    void mapped(xcb_window_t window);
    void forget(xcb_window_t window);
    void damaged(const xcb_damage_notify_event_t& event);
    // Reads the changed parts of the displays (all of them without `changes`) into copies of their
    // last images, and hands on each image that differs from the last one. The first reading of a
    // stream hands on only where there was a last image (the still capture of the pass).
    void capture(const std::vector<std::size_t>& due, const std::vector<LiveFramePacing::Area>& changes,
                 bool first = false);
    bool stopping() const { return stream_->stopping.load(); }

    void started(std::optional<Failure> failure);
    void deliver(std::size_t display, CapturedDisplay frame);
    void fail(std::string reason);

    MainQueue& mainQueue_;
    std::shared_ptr<X11OwnWindows> ownWindows_;
    std::shared_ptr<Stream> stream_;
    std::weak_ptr<Callbacks> callbacks_;
    std::int64_t generation_;
    std::vector<DisplayGeometry> displays_;
    std::vector<CapturedDisplay> stillImages_;
    std::function<void(std::optional<Failure>)> completion_;

    xcb::SharedConnection connection_;
    xcb_connection_t* c_ = nullptr;
    xcb_window_t root_ = XCB_NONE;
    std::uint8_t damageEvent_ = 0;
    xcb_xfixes_region_t region_ = XCB_NONE;
    std::unique_ptr<X11CompositeCanvas> canvas_;
    std::unique_ptr<X11ScreenReader> reader_;
    std::vector<X11ScreenReader::Area> areas_;
    std::vector<std::size_t> gateOf_;  // the display (and gate) of each area
    std::optional<LiveFramePacing> pacing_;
    std::unordered_map<xcb_window_t, Window> windows_;
    std::vector<PixelBuffer> last_;  // of each area
    // Storage of whole images, which live on in the controller until the next frame replaces them.
    std::shared_ptr<PixelStoragePool> pool_ = std::make_shared<PixelStoragePool>(4);
    int failures_ = 0;
};

std::optional<Failure> X11LiveCapture::Follower::open() {
    int screenNumber = 0;
    connection_ = xcb::connect(&screenNumber);
    if (!connection_) {
        return Failure{"Kalbex cannot connect to the X server"};
    }
    c_ = connection_.get();
    xcb_screen_t* screen = xcb::screenOf(c_, screenNumber);
    if (!screen || !X11ScreenReader::supports(c_, *screen)) {
        return Failure{"the screen's pixel format is not supported"};
    }
    root_ = screen->root;
    const xcb_query_extension_reply_t* damage = xcb_get_extension_data(c_, &xcb_damage_id);
    auto damageVersion =
        xcb::own(xcb_damage_query_version_reply(c_, xcb_damage_query_version(c_, 1, 1), nullptr));
    auto fixesVersion =
        xcb::own(xcb_xfixes_query_version_reply(c_, xcb_xfixes_query_version(c_, 2, 0), nullptr));
    if (!damage || !damage->present || !damageVersion || !fixesVersion) {
        return Failure{"the X server does not report changes on the screen (DAMAGE and XFIXES)"};
    }
    damageEvent_ = damage->first_event + XCB_DAMAGE_NOTIFY;
    canvas_ = std::make_unique<X11CompositeCanvas>(connection_, *screen);
    if (!canvas_->available()) {
        return Failure{"the X server cannot rebuild the screen without our windows (Composite and Render)"};
    }
    reader_ = std::make_unique<X11ScreenReader>(connection_);
    auto areas = X11ScreenReader::monitorAreas(c_, root_, displays_);
    if (!areas || areas->empty()) {
        return Failure{"the X server lists no monitor"};
    }
    areas_ = std::move(*areas);
    std::vector<LiveFramePacing::Area> rectangles;
    for (const X11ScreenReader::Area& a : areas_) {
        for (std::size_t i = 0; i < displays_.size(); ++i) {
            if (displays_[i].id == a.geometry.id) {
                gateOf_.push_back(i);
                break;
            }
        }
        rectangles.push_back({a.rectangle.x, a.rectangle.y, a.rectangle.width, a.rectangle.height});
    }
    pacing_.emplace(std::move(rectangles));
    reader_->fit(areas_);
    region_ = xcb_generate_id(c_);
    xcb_xfixes_create_region(c_, region_, 0, nullptr);

    // Without a compositor the windows get contents of their own now, not at the first frame: had
    // they none, our overlays moving over them would make them repaint, as if they had changed.
    if (!canvas_->rebuild({})) {
        return Failure{"the screen could not be rebuilt without our own windows"};
    }

    // Events first, then the windows as they are: a window mapped in between is seen twice, which
    // is harmless, rather than not at all.
    const std::uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    if (!xcb::succeeded(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask))) {
        return Failure{"the windows on the screen cannot be followed"};
    }
    auto tree = xcb::own(xcb_query_tree_reply(c_, xcb_query_tree(c_, root_), nullptr));
    if (!tree) {
        return Failure{"the windows on the screen could not be listed"};
    }
    xcb_window_t* children = xcb_query_tree_children(tree.get());
    const std::vector<xcb_window_t> tops(children, children + xcb_query_tree_children_length(tree.get()));
    for (xcb_window_t window : tops) {
        mapped(window);
    }
    // Changes before the damage objects existed were in the still capture or come as events.
    pacing_->take(LiveFramePacing::Clock::now(), [](std::size_t) { return false; });
    return std::nullopt;
}

// A top-level window that is (or may be) shown: followed unless it is ours or cannot be seen.
void X11LiveCapture::Follower::mapped(xcb_window_t window) {
    if (windows_.count(window)) {
        return;
    }
    auto attributes =
        xcb::own(xcb_get_window_attributes_reply(c_, xcb_get_window_attributes(c_, window), nullptr));
    auto geometry = xcb::own(xcb_get_geometry_reply(c_, xcb_get_geometry(c_, window), nullptr));
    if (!attributes || !geometry || attributes->map_state != XCB_MAP_STATE_VIEWABLE) {
        return;  // gone already, or not shown after all
    }
    Window w;
    w.border = geometry->border_width;
    w.outer = {geometry->x, geometry->y, geometry->width + 2 * w.border, geometry->height + 2 * w.border};
    w.followed = attributes->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT && !ownWindows_->owned(c_, {window})[0];
    if (w.followed) {
        w.damage = xcb_generate_id(c_);
        // A new damage object holds the whole window. Not emptied here: a change coming in between
        // would be lost with it. The frame it asks for is compared with the last image and, where
        // nothing changed, goes no further.
        xcb_damage_create(c_, w.damage, window, XCB_DAMAGE_REPORT_LEVEL_NON_EMPTY);
        pacing_->changed(w.outer);
    }
    windows_[window] = w;
}

void X11LiveCapture::Follower::forget(xcb_window_t window) {
    auto it = windows_.find(window);
    if (it == windows_.end()) {
        return;
    }
    if (it->second.followed) {
        pacing_->changed(it->second.outer);
        xcb_damage_destroy(c_, it->second.damage);  // an error when the window is gone, dropped
    }
    windows_.erase(it);
}

// Where the window changed, from the damage it gathered since the last look; the damage is emptied
// so that the next change reports again.
void X11LiveCapture::Follower::damaged(const xcb_damage_notify_event_t& event) {
    auto it = windows_.find(event.drawable);
    if (it == windows_.end() || !it->second.followed || it->second.damage != event.damage) {
        return;
    }
    const Window& w = it->second;

    xcb_damage_subtract(c_, w.damage, XCB_NONE, region_);
    auto reply = xcb::own(xcb_xfixes_fetch_region_reply(c_, xcb_xfixes_fetch_region(c_, region_), nullptr));
    if (!reply) {
        pacing_->changed(w.outer);
        return;
    }
    const int x = w.outer.x + w.border;
    const int y = w.outer.y + w.border;
    xcb_rectangle_t* r = xcb_xfixes_fetch_region_rectangles(reply.get());
    for (int i = 0, n = xcb_xfixes_fetch_region_rectangles_length(reply.get()); i < n; ++i) {
        pacing_->changed({x + r[i].x, y + r[i].y, r[i].width, r[i].height});
    }
}

void X11LiveCapture::Follower::handle(const xcb_generic_event_t& event) {
    const std::uint8_t type = event.response_type & 0x7F;
    if (type == 0) {
        return;  // an error about a window that went away meanwhile
    }
    if (type == damageEvent_) {
        damaged(reinterpret_cast<const xcb_damage_notify_event_t&>(event));
        return;
    }
    switch (type) {
        case XCB_MAP_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_map_notify_event_t&>(event);
            forget(e.window);
            mapped(e.window);
            break;
        }
        case XCB_UNMAP_NOTIFY:
            forget(reinterpret_cast<const xcb_unmap_notify_event_t&>(event).window);
            break;
        case XCB_DESTROY_NOTIFY:
            forget(reinterpret_cast<const xcb_destroy_notify_event_t&>(event).window);
            break;
        case XCB_REPARENT_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_reparent_notify_event_t&>(event);
            forget(e.window);  // into a frame: the frame is followed instead
            if (e.parent == root_) {
                mapped(e.window);
            }
            break;
        }
        case XCB_CONFIGURE_NOTIFY: {
            const auto& e = reinterpret_cast<const xcb_configure_notify_event_t&>(event);
            auto it = windows_.find(e.window);
            if (it == windows_.end() || !it->second.followed) {
                break;
            }
            // Where it was and where it is: moved, resized or restacked.
            Window& w = it->second;
            pacing_->changed(w.outer);
            w.border = e.border_width;
            w.outer = {e.x, e.y, e.width + 2 * w.border, e.height + 2 * w.border};
            pacing_->changed(w.outer);
            break;
        }
        case XCB_GRAVITY_NOTIFY:
        case XCB_CIRCULATE_NOTIFY: {
            const xcb_window_t window =
                type == XCB_GRAVITY_NOTIFY
                    ? reinterpret_cast<const xcb_gravity_notify_event_t&>(event).window
                    : reinterpret_cast<const xcb_circulate_notify_event_t&>(event).window;
            auto it = windows_.find(window);
            if (it != windows_.end() && it->second.followed) {
                pacing_->changed(it->second.outer);
                forget(window);
                mapped(window);
            }
            break;
        }
        default:
            break;
    }
}

void X11LiveCapture::Follower::follow() {
    using Clock = LiveFramePacing::Clock;
    const int fd = xcb_get_file_descriptor(c_);
    auto delivering = [this](std::size_t area) { return stream_->gates[gateOf_[area]].pending(); };
    while (!stopping()) {
        while (auto event = xcb::own(xcb_poll_for_event(c_))) {
            handle(*event);
            if (stopping()) {
                return;
            }
        }
        if (xcb_connection_has_error(c_)) {
            fail("the connection to the X server was lost");
            return;
        }
        LiveFramePacing::Due due = pacing_->take(Clock::now(), delivering);
        if (!due.displays.empty()) {
            capture(due.displays, due.changes);
            if (failures_ >= failuresInARow) {
                fail("the screen could not be read");
                return;
            }
            continue;
        }
        xcb_flush(c_);
        // To the nanosecond: a wake-up rounded up to the millisecond makes every frame late and
        // the rate fall short of thirty a second.
        timespec timeout{};
        timespec* wait = nullptr;
        if (due.next) {
            const auto left =
                std::max(std::chrono::duration_cast<std::chrono::nanoseconds>(*due.next - Clock::now()),
                         std::chrono::nanoseconds::zero());
            timeout.tv_sec = time_t(left.count() / 1'000'000'000);
            timeout.tv_nsec = long(left.count() % 1'000'000'000);
            wait = &timeout;
        }
        pollfd fds[2] = {{fd, POLLIN, 0}, {stream_->wake, POLLIN, 0}};
        if (ppoll(fds, 2, wait, nullptr) > 0 && (fds[1].revents & POLLIN)) {
            std::uint64_t count = 0;
            [[maybe_unused]] ssize_t got = read(stream_->wake, &count, sizeof count);
        }
    }
}

void X11LiveCapture::Follower::capture(const std::vector<std::size_t>& due,
                                       const std::vector<LiveFramePacing::Area>& changes, bool first) {
    last_.resize(areas_.size());
    auto again = [&] {
        ++failures_;
        for (std::size_t area : due) {
            pacing_->changedDisplay(area);
        }
    };
    // Each display's changed part, or all of it when there is no earlier image to complete.
    std::vector<X11ScreenReader::Area> wanted;
    std::vector<xcb_rectangle_t> parts;
    bool whole = false;
    for (std::size_t k = 0; k < due.size(); ++k) {
        X11ScreenReader::Area area = areas_[due[k]];
        if (k < changes.size() && last_[due[k]].isValid()) {
            const LiveFramePacing::Area& c = changes[k];
            area.rectangle = {std::int16_t(c.x), std::int16_t(c.y), std::uint16_t(c.width),
                              std::uint16_t(c.height)};
        } else {
            whole = true;
        }
        wanted.push_back(area);
        parts.push_back(area.rectangle);
    }
    auto stack = ownWindows_->stack(c_, root_);
    if (!stack) {
        again();
        return;
    }
    // Always rebuilt, never the root: a compositor paints the root a moment after the change that
    // woke us, the windows' own contents have it already.
    auto canvas = canvas_->rebuild(stack->others, whole ? std::vector<xcb_rectangle_t>{} : parts);
    if (!canvas) {
        again();
        return;
    }
    std::shared_ptr<const X11ScreenReader::Frame> frame = reader_->read(*canvas, wanted);
    if (!frame || frame->areas() != due.size()) {
        again();
        return;
    }
    failures_ = 0;
    for (std::size_t k = 0; k < due.size() && !stopping(); ++k) {
        const X11ScreenReader::Area& display = areas_[due[k]];
        CapturedDisplay part = frame->convert(k);
        CapturedDisplay captured{display.geometry, {}};
        captured.geometry.pixelWidth = display.rectangle.width;
        captured.geometry.pixelHeight = display.rectangle.height;
        const PixelBuffer& last = last_[due[k]];
        const bool deliver = !first || last.isValid();
        if (part.image.width() == display.rectangle.width &&
            part.image.height() == display.rectangle.height) {
            captured.image = part.image;
            // Damage is not always a change: without a compositor the server reports it on the
            // windows under ours each time it draws one of ours onto the screen.
            if (captured.image == last) {
                continue;
            }
        } else {
            // The last image with the changed part read anew.
            const int x0 = wanted[k].rectangle.x - display.rectangle.x;
            const int y0 = wanted[k].rectangle.y - display.rectangle.y;
            const std::size_t rowBytes = std::size_t(part.image.width()) * 4;
            bool same = true;
            for (int y = 0; y < part.image.height() && same; ++y) {
                same = std::memcmp(last.pixel(x0, y0 + y), part.image.pixel(0, y), rowBytes) == 0;
            }
            if (same) {
                continue;
            }
            std::vector<std::uint8_t> bytes = pool_->take(last.bytes().size());
            std::memcpy(bytes.data(), last.bytes().data(), bytes.size());
            for (int y = 0; y < part.image.height(); ++y) {
                std::memcpy(bytes.data() + (std::size_t(y0 + y) * last.width() + x0) * 4,
                            part.image.pixel(0, y), rowBytes);
            }
            captured.image =
                PixelBuffer(last.width(), last.height(), pool_->share(std::move(bytes)), last.blueFirst());
        }
        last_[due[k]] = captured.image;
        const std::size_t gate = gateOf_[due[k]];
        if (deliver && stream_->gates[gate].begin()) {
            this->deliver(gate, std::move(captured));
        }
    }
}

void X11LiveCapture::Follower::started(std::optional<Failure> failure) {
    mainQueue_.post([callbacks = callbacks_, g = generation_, completion = std::move(completion_),
                     failure = std::move(failure)] {
        auto state = callbacks.lock();
        if (!state) {
            return;
        }
        // A start that was stopped meanwhile ends without error.
        completion(state->generation == g ? failure : std::nullopt);
    });
}

void X11LiveCapture::Follower::deliver(std::size_t display, CapturedDisplay frame) {
    mainQueue_.post(
        [callbacks = callbacks_, g = generation_, stream = stream_, display, frame = std::move(frame)] {
            auto state = callbacks.lock();
            if (state && state->generation == g && state->onFrame) {
                // A copy: the handler may stop the capture, which drops the stored one.
                auto onFrame = state->onFrame;
                onFrame(frame);
            }
            stream->gates[display].end();
            stream->notify();
        });
}

void X11LiveCapture::Follower::fail(std::string reason) {
    mainQueue_.post([callbacks = callbacks_, g = generation_, reason = std::move(reason)] {
        auto state = callbacks.lock();
        if (!state || state->generation != g || !state->onFailure) {
            return;
        }
        // Once: the stream has ended.
        auto onFailure = std::exchange(state->onFailure, {});
        state->onFrame = {};
        onFailure(Failure{reason});
    });
}

X11LiveCapture::X11LiveCapture(MainQueue& mainQueue)
    : mainQueue_(mainQueue), callbacks_(std::make_shared<Callbacks>()) {}

X11LiveCapture::~X11LiveCapture() {
    stop();
    threads_.clear();  // joins
}

void X11LiveCapture::setStillImages(std::vector<CapturedDisplay> images) {
    stillImages_ = std::move(images);
}

void X11LiveCapture::addOwnWindow(std::uint32_t window) {
    ownWindows_->add(window);
}

void X11LiveCapture::removeOwnWindow(std::uint32_t window) {
    ownWindows_->remove(window);
}

void X11LiveCapture::start(std::vector<DisplayGeometry> displays,
                           std::function<void(CapturedDisplay)> onFrame,
                           std::function<void(Failure)> onFailure,
                           std::function<void(std::optional<Failure>)> completion) {
    stop();
    // The threads of earlier passes were told to stop; they end at their next look.
    threads_.clear();
    callbacks_->onFrame = std::move(onFrame);
    callbacks_->onFailure = std::move(onFailure);
    stream_ = std::make_shared<Stream>(displays.size());
    if (stream_->wake < 0) {
        stream_.reset();
        mainQueue_.post([completion = std::move(completion)] {
            completion(Failure{"no descriptor is left to wait for the screen's changes"});
        });
        return;
    }
    auto follower = std::make_shared<Follower>(mainQueue_, ownWindows_, stream_, callbacks_,
                                               callbacks_->generation, std::move(displays),
                                               std::exchange(stillImages_, {}), std::move(completion));
    threads_.emplace_back([follower] { follower->run(); });
}

void X11LiveCapture::stop() {
    ++callbacks_->generation;
    callbacks_->onFrame = {};
    callbacks_->onFailure = {};
    if (stream_) {
        stream_->stopping = true;
        stream_->notify();
        stream_.reset();
    }
}

}  // namespace kalbex
