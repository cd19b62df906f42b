/*
 * Takes still images of the displays in two stages: the X requests run on the calling thread, and
 * the pixel conversion is handed to the worker. A capture connects if needed, looks up the monitor
 * areas, asks which of our windows show, picks the root or the rebuilt canvas as its source, reads
 * it and queues one conversion per area. The canvas and the reader share one connection, so the
 * painting requests reach the server before the read that depends on them. Both entry points call
 * connect() first, because everything after it uses connected_ unchecked.
 */
#include "platform/x11/X11Capture.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <utility>

namespace kalbex {

namespace {

// Two displays convert side by side; more share the threads.
constexpr std::size_t conversionThreads = 2;

}  // namespace

X11Capture::X11Capture(const DisplayDiscovering& displays, MainQueue& mainQueue)
    : displays_(displays), mainQueue_(mainQueue), conversion_(mainQueue, conversionThreads) {}

X11Capture::~X11Capture() = default;

void X11Capture::onCaptured(std::function<void(const std::vector<CapturedDisplay>&)> observer) {
    captured_ = std::move(observer);
}

void X11Capture::addOwnWindow(std::uint32_t window) {
    ownWindows_.add(window);
}

void X11Capture::removeOwnWindow(std::uint32_t window) {
    ownWindows_.remove(window);
}

void X11Capture::setBlankOwnWindow(std::uint32_t window, bool blank) {
    ownWindows_.setBlank(window, blank);
}

// Tries once and remembers the outcome: after a failure each later call answers false at once, and
// connectFailure_ still holds the reason for capture() to report.
bool X11Capture::connect() {
    if (triedToConnect_) {
        return connected_ != nullptr;
    }
    triedToConnect_ = true;
    int screenNumber = 0;
    auto parts = std::make_unique<Connected>();
    parts->connection = xcb::connect(&screenNumber);
    if (!parts->connection) {
        connectFailure_ = "Kalbex cannot connect to the X server";
        return false;
    }
    parts->screen = xcb::screenOf(parts->connection.get(), screenNumber);
    if (!parts->screen || !X11ScreenReader::supports(parts->connection.get(), *parts->screen)) {
        connectFailure_ = "the screen's pixel format is not supported";
        return false;
    }
    parts->canvas = std::make_unique<X11CompositeCanvas>(parts->connection, *parts->screen);
    parts->reader = std::make_unique<X11ScreenReader>(parts->connection);
    // Stored only when complete, so a non-null connected_ means that the screen, canvas and reader
    // are all there.
    connected_ = std::move(parts);
    return true;
}

// Needs a successful connect() before it.
std::optional<std::vector<X11ScreenReader::Area>> X11Capture::areas() {
    return X11ScreenReader::monitorAreas(connected_->connection.get(), connected_->screen->root,
                                         displays_.displays());
}

void X11Capture::prepare() {
    if (!connect()) {
        return;
    }
    auto wanted = areas();
    if (!wanted || wanted->empty()) {
        return;
    }
    connected_->canvas->prepare();
    connected_->reader->fit(*wanted);
    auto pending = connected_->reader->request(connected_->screen->root, *wanted);
    // The wait for the server's answer happens on the worker, so preparing does not hold up the
    // caller for the pixels.
    conversion_.run([pending = std::move(pending)](std::stop_token stop) -> std::function<void()> {
        auto frame = pending->wait();
        if (frame && !stop.stop_requested()) {
            frame->convert();  // dropped at once: its storage goes back to the pool
        }
        return {};
    });
}

void X11Capture::capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) {
    using CaptureResult = Result<std::vector<CapturedDisplay>>;
    // Moves the completion out of the caller's scope, so it may be used once and must be followed
    // by a return. Posting it means that a failure, too, is answered after capture() has returned.
    auto fail = [&](std::string reason) {
        mainQueue_.post([completion = std::move(completion), reason = std::move(reason)] {
            completion(CaptureResult::failed(reason));
        });
    };
    if (!connect()) {
        fail(connectFailure_);
        return;
    }
    xcb_connection_t* c = connected_->connection.get();
    auto wanted = areas();
    if (!wanted) {
        fail("the X server lists no monitor");
        return;
    }
    auto stack = ownWindows_.stack(c, connected_->screen->root);
    if (!stack) {
        fail("the windows on the screen could not be listed");
        return;
    }
    xcb_drawable_t source = connected_->screen->root;
    if (stack->oursShown) {
        auto canvas = connected_->canvas->rebuild(stack->others);
        if (!canvas) {
            // Requests about windows that vanished leave errors queued on the connection; they are
            // dropped on this path as well as after a read.
            xcb::discardEvents(c);
            fail("the screen could not be rebuilt without our own windows");
            return;
        }
        source = *canvas;
    }
    std::shared_ptr<const X11ScreenReader::Frame> frame = connected_->reader->read(source, *wanted);
    // Comes after the read because its round trip has brought in the errors of the rebuild.
    xcb::discardEvents(c);
    if (!frame) {
        fail("the screen could not be read");
        return;
    }
    // One job per display, side by side on the worker's threads; the last one to finish answers.
    struct Conversion {
        std::mutex mutex;
        std::vector<CapturedDisplay> captures;
        std::size_t left = 0;
        std::function<void(CaptureResult)> completion;
        std::function<void(const std::vector<CapturedDisplay>&)> observer;
    };
    // At least one job even for a frame without areas: that job converts nothing, brings the count
    // from 1 to 0 and so still delivers the completion, with an empty list.
    const std::size_t jobs = std::max<std::size_t>(frame->areas(), 1);
    auto conversion = std::make_shared<Conversion>();
    conversion->captures.resize(frame->areas());
    conversion->left = jobs;
    conversion->completion = std::move(completion);
    // A copy, so an observer set later takes effect from the next capture on.
    conversion->observer = captured_;
    for (std::size_t i = 0; i < jobs; ++i) {
        conversion_.run([frame, conversion, i](std::stop_token) -> std::function<void()> {
            CapturedDisplay captured = i < frame->areas() ? frame->convert(i) : CapturedDisplay{};
            // The conversion above runs outside the lock, which keeps the displays parallel; the
            // lock covers just the shared list and the count.
            std::lock_guard lock(conversion->mutex);
            if (i < frame->areas()) {
                conversion->captures[i] = std::move(captured);
            }
            // With two displays the count starts at 2: the first job to finish leaves 1 and
            // returns nothing to run, the second leaves 0 and returns the answer. Each job stores
            // its image before counting down, so the list is full by then.
            if (--conversion->left > 0) {
                return {};
            }
            return [conversion] {
                // The observer must come first: the completion takes the images by move.
                if (conversion->observer) {
                    conversion->observer(conversion->captures);
                }
                conversion->completion(CaptureResult::success(std::move(conversion->captures)));
            };
        });
    }
}

}  // namespace kalbex
