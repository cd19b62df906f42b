/*
 * Connects to the Wayland compositor, binds the globals it recognises and runs the default event
 * queue from the Qt main loop. connectTo() makes two round trips: global() binds what the registry
 * lists, then the listeners fill in the seat's capabilities and each output's details. Output
 * events collect in a working copy, which outputDone() turns into the announced copy that
 * outputs() returns. After that the socket notifiers and the aboutToBlock hook drive
 * dispatchNow(), dispatchPending() and flush(). A failed call on the display ends in lose(), after
 * which connected() is false and these methods return early.
 */
#include "platform/wayland/WaylandConnection.h"

#include <poll.h>
#include <wayland-client.h>

#include <QAbstractEventDispatcher>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace kalbex {

// State of one wl_output, also used as the data pointer of both its listeners, so its address must
// not change while the proxies live. Members are destroyed in reverse order, so xdgOutput goes
// before the wl_output it was made from.
struct WaylandConnection::Output {
    WaylandConnection* connection = nullptr;
    wayland::Owned<wl_output> output;
    wayland::Owned<zxdg_output_v1> xdgOutput;
    WaylandOutputInfo info;       // as the events left it
    WaylandOutputInfo announced;  // as outputsChanged last told
    bool done = false;            // the compositor finished describing it once
    bool logical = false;         // xdg-output gave its logical place
};

namespace {

// What the program cannot work without, and how the message names it.
struct Requirement {
    const char* interface;
    const char* what;
};
// missingInterfaces() pairs these entries by index with its own array of bound proxies, so an
// entry added, removed or moved here needs the same change there.
constexpr Requirement requirements[] = {
    {"wl_compositor", "surfaces"},
    {"wl_shm", "shared-memory buffers"},
    {"zxdg_output_manager_v1", "output layout"},
    {"zwlr_layer_shell_v1", "overlay layer"},
    {"zwlr_screencopy_manager_v1", "screen capture"},
};

// Binding above the offered version is a protocol error, and binding above our own limit could
// bring events the listeners have no handler for. For example, a seat offered at 9 with our limit
// 5 and a library interface at version 8 is bound at 5.
std::uint32_t capped(std::uint32_t offered, std::uint32_t ours, const wl_interface& interface) {
    return std::min({offered, ours, static_cast<std::uint32_t>(interface.version)});
}

// T has to be the proxy type that belongs to the interface, since the cast from void* checks
// nothing. The caller owns the new proxy.
template <typename T>
T* bind(wl_registry* registry, std::uint32_t name, const wl_interface& interface, std::uint32_t version) {
    return static_cast<T*>(wl_registry_bind(registry, name, &interface, version));
}

}  // namespace

// The outputs' listeners, a friend of the connection.
struct WaylandOutputListeners {
    // The data pointer is the Output that addOutput() and describeLogically() registered with the
    // listeners.
    static WaylandConnection::Output& outputOf(void* data) {
        return *static_cast<WaylandConnection::Output*>(data);
    }
    static void geometry(void* data, wl_output*, std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                         std::int32_t, const char*, const char*, std::int32_t transform) {
        outputOf(data).info.transform = transform;
    }
    static void mode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                     std::int32_t) {
        // A compositor may list modes that are not in use; only the current one gives the output's
        // pixel size.
        if (flags & WL_OUTPUT_MODE_CURRENT) {
            outputOf(data).info.modeWidth = width;
            outputOf(data).info.modeHeight = height;
        }
    }
    static void done(void* data, wl_output*);
    static void scale(void* data, wl_output*, std::int32_t factor) { outputOf(data).info.scale = factor; }
    static void name(void* data, wl_output*, const char* name) {
        // The two names can arrive in either order. One already set by xdg-output is kept here,
        // and xdgName() overwrites one that came from here first.
        if (outputOf(data).info.name.empty()) {
            outputOf(data).info.name = name;
        }
    }
    static void description(void* data, wl_output*, const char* description) {
        outputOf(data).info.description = description;
    }
    static void logicalPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y) {
        outputOf(data).info.x = x;
        outputOf(data).info.y = y;
        // outputDone() holds the output back until this is set, so an output is not announced at
        // 0,0 just because its position has not arrived yet.
        outputOf(data).logical = true;
    }
    static void logicalSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height) {
        // A width or height of zero or less is replaced in outputDone() by one worked out from the
        // mode and scale.
        outputOf(data).info.logicalWidth = width;
        outputOf(data).info.logicalHeight = height;
    }
    // Since xdg-output 3 the wl_output's done ends a change; before, this one does.
    static void xdgDone(void* data, zxdg_output_v1*) { done(data, nullptr); }
    // xdg-output's name ("DP-1") wins over wl_output's, which older compositors lack.
    static void xdgName(void* data, zxdg_output_v1*, const char* name) { outputOf(data).info.name = name; }
    // The description is taken from wl_output alone, but the listener still needs a handler for
    // this event.
    static void xdgDescription(void*, zxdg_output_v1*, const char*) {}
};

namespace {

// libwayland keeps the pointer to a listener table rather than a copy, so the tables have static
// lifetime. Name and description exist from wl_output version 4, the highest that addOutput()
// binds.
const wl_output_listener outputListener = {
    .geometry = WaylandOutputListeners::geometry,
    .mode = WaylandOutputListeners::mode,
    .done = WaylandOutputListeners::done,
    .scale = WaylandOutputListeners::scale,
    .name = WaylandOutputListeners::name,
    .description = WaylandOutputListeners::description,
};

const zxdg_output_v1_listener xdgOutputListener = {
    .logical_position = WaylandOutputListeners::logicalPosition,
    .logical_size = WaylandOutputListeners::logicalSize,
    .done = WaylandOutputListeners::xdgDone,
    .name = WaylandOutputListeners::xdgName,
    .description = WaylandOutputListeners::xdgDescription,
};

}  // namespace

// The proxy argument goes unused, which is why xdgDone() can pass null for it.
void WaylandOutputListeners::done(void* data, wl_output*) {
    WaylandConnection::Output& output = outputOf(data);
    output.connection->outputDone(output);
}

WaylandConnection::WaylandConnection() {
    connectTo(nullptr);
}

WaylandConnection::WaylandConnection(const std::string& displayName) {
    connectTo(displayName.c_str());
}

// The notifiers go first, so that none still watches the socket when wl_display_disconnect()
// closes it. Proxies that others made on this display, such as a foreign-toplevel manager, must be
// destroyed before this runs.
WaylandConnection::~WaylandConnection() {
    readable_.reset();
    writable_.reset();
    if (!display_) {
        return;
    }
    // Every proxy before the display they live on.
    outputs_.clear();
    compositor_.reset();
    subcompositor_.reset();
    shm_.reset();
    seat_.reset();
    dataDeviceManager_.reset();
    xdgOutputManager_.reset();
    layerShell_.reset();
    screencopyManager_.reset();
    virtualPointerManager_.reset();
    dataControlManager_.reset();
    fractionalScaleManager_.reset();
    viewporter_.reset();
    registry_.reset();
    // Destroying proxies only queues requests; this sends them while the socket is still open.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

void WaylandConnection::connectTo(const char* name) {
    display_ = wl_display_connect(name);
    // display_ stays null on this path, so connected() is false and the destructor has no proxies
    // or display to release.
    if (!display_) {
        const char* shown = name ? name : std::getenv("WAYLAND_DISPLAY");
        error_ = std::string("Kalbex cannot connect to the Wayland compositor (") +
                 (shown ? shown : "WAYLAND_DISPLAY is not set") + ")";
        return;
    }
    static const wl_registry_listener registryListener = {
        .global = &WaylandConnection::global,
        .global_remove = &WaylandConnection::globalRemove,
    };
    registry_.reset(wl_display_get_registry(display_));
    wl_registry_add_listener(registry_.get(), &registryListener, this);
    // The first round brings the globals, the second what the outputs and the seat say about
    // themselves.
    if (!roundtrip() || !roundtrip()) {
        // roundtrip() has already gone through lose(), so error_ is set. display_ stays non-null,
        // and the destructor still releases the proxies and disconnects.
        return;
    }

    readable_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Read);
    // With context_ as the receiver the handler runs on that object's thread, and the connection
    // ends when context_ is destroyed.
    QObject::connect(readable_.get(), &QSocketNotifier::activated, &context_, [this] { dispatchNow(); });
    writable_ = std::make_unique<QSocketNotifier>(wl_display_get_fd(display_), QSocketNotifier::Write);
    // A socket is writable nearly all the time, so an enabled notifier would keep waking the loop.
    // flush() turns it on only while output is held back.
    writable_->setEnabled(false);
    QObject::connect(writable_.get(), &QSocketNotifier::activated, &context_, [this] { flush(); });
    // Requests made during a turn of the loop go out before it sleeps, and events another thread read
    // into the default queue get handled.
    if (auto* dispatcher = QAbstractEventDispatcher::instance()) {
        // Dispatching comes before flushing so that requests made by the event handlers also go
        // out before the loop sleeps.
        QObject::connect(dispatcher, &QAbstractEventDispatcher::aboutToBlock, &context_, [this] {
            dispatchPending();
            flush();
        });
    }
}

bool WaylandConnection::connected() const {
    // display_ is not cleared when the connection breaks, so lost_ has to be tested as well.
    return display_ && !lost_;
}

// Called once per global, at startup and whenever the compositor adds one later. The null checks
// keep the first global of each kind and pass over further ones, whereas each wl_output gets an
// entry of its own.
void WaylandConnection::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version) {
    auto* self = static_cast<WaylandConnection*>(data);
    std::string_view i(interface);
    if (i == wl_compositor_interface.name && !self->compositor_) {
        self->compositor_.reset(bind<wl_compositor>(registry, name, wl_compositor_interface,
                                                    capped(version, 4, wl_compositor_interface)));
    } else if (i == wl_shm_interface.name && !self->shm_) {
        self->shm_.reset(bind<wl_shm>(registry, name, wl_shm_interface, 1));
    } else if (i == wl_subcompositor_interface.name && !self->subcompositor_) {
        self->subcompositor_.reset(bind<wl_subcompositor>(registry, name, wl_subcompositor_interface, 1));
    } else if (i == wl_seat_interface.name && !self->seat_) {
        self->seat_.reset(
            bind<wl_seat>(registry, name, wl_seat_interface, capped(version, 5, wl_seat_interface)));
        static const wl_seat_listener seatListener = {
            .capabilities =
                [](void* data, wl_seat*, std::uint32_t capabilities) {
                    auto* connection = static_cast<WaylandConnection*>(data);
                    // Stored before the signal goes out, so that a handler asking
                    // seatCapabilities() gets the new value.
                    connection->seatCapabilities_ = capabilities;
                    connection->seatChanged_.emit();
                },
            .name = [](void*, wl_seat*, const char*) {},
        };
        wl_seat_add_listener(self->seat_.get(), &seatListener, self);
    } else if (i == wl_data_device_manager_interface.name && !self->dataDeviceManager_) {
        self->dataDeviceManager_.reset(
            bind<wl_data_device_manager>(registry, name, wl_data_device_manager_interface,
                                         capped(version, 3, wl_data_device_manager_interface)));
    } else if (i == zxdg_output_manager_v1_interface.name && !self->xdgOutputManager_) {
        self->xdgOutputManager_.reset(
            bind<zxdg_output_manager_v1>(registry, name, zxdg_output_manager_v1_interface,
                                         capped(version, 3, zxdg_output_manager_v1_interface)));
        // Outputs listed ahead of the xdg-output manager could not get their xdg_output in
        // addOutput(), so they get it now.
        for (auto& output : self->outputs_) {
            self->describeLogically(*output);
        }
    } else if (i == zwlr_layer_shell_v1_interface.name && !self->layerShell_) {
        self->layerShell_.reset(bind<zwlr_layer_shell_v1>(registry, name, zwlr_layer_shell_v1_interface,
                                                          capped(version, 2, zwlr_layer_shell_v1_interface)));
    } else if (i == zwlr_screencopy_manager_v1_interface.name && !self->screencopyManager_) {
        self->screencopyManager_.reset(
            bind<zwlr_screencopy_manager_v1>(registry, name, zwlr_screencopy_manager_v1_interface, 1));
    } else if (i == zwlr_virtual_pointer_manager_v1_interface.name && !self->virtualPointerManager_) {
        self->virtualPointerManager_.reset(bind<zwlr_virtual_pointer_manager_v1>(
            registry, name, zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (i == zwlr_data_control_manager_v1_interface.name && !self->dataControlManager_) {
        self->dataControlManager_.reset(
            bind<zwlr_data_control_manager_v1>(registry, name, zwlr_data_control_manager_v1_interface, 1));
    } else if (i == zwlr_foreign_toplevel_manager_v1_interface.name && !self->foreignToplevelName_) {
        // Bound by whoever asks: its events start at once.
        self->foreignToplevelName_ = name;
        // The capped version is kept with the name because the bind happens later, in
        // bindForeignToplevelManager(). A name of 0 there means that none was offered.
        self->foreignToplevelVersion_ = capped(version, 3, zwlr_foreign_toplevel_manager_v1_interface);
    } else if (i == wp_fractional_scale_manager_v1_interface.name && !self->fractionalScaleManager_) {
        self->fractionalScaleManager_.reset(bind<wp_fractional_scale_manager_v1>(
            registry, name, wp_fractional_scale_manager_v1_interface, 1));
    } else if (i == wp_viewporter_interface.name && !self->viewporter_) {
        self->viewporter_.reset(bind<wp_viewporter>(registry, name, wp_viewporter_interface, 1));
    } else if (i == wl_output_interface.name) {
        self->addOutput(name, version);
    }
}

// Each call makes a separate binding from the saved name and version, and no pointer to it is kept
// here.
zwlr_foreign_toplevel_manager_v1* WaylandConnection::bindForeignToplevelManager() {
    affinity_.check("WaylandConnection::bindForeignToplevelManager");
    if (!connected() || !foreignToplevelName_) {
        return nullptr;
    }
    return bind<zwlr_foreign_toplevel_manager_v1>(registry_.get(), foreignToplevelName_,
                                                  zwlr_foreign_toplevel_manager_v1_interface,
                                                  foreignToplevelVersion_);
}

// The Output lives on the heap, so its address given to the listeners stays valid when outputs_
// grows and moves its pointers. It is not visible through outputs() until outputDone() has
// accepted it.
void WaylandConnection::addOutput(std::uint32_t name, std::uint32_t version) {
    auto output = std::make_unique<Output>();
    output->connection = this;
    output->info.globalName = name;
    output->output.reset(
        bind<wl_output>(registry_.get(), name, wl_output_interface, capped(version, 4, wl_output_interface)));
    wl_output_add_listener(output->output.get(), &outputListener, output.get());
    describeLogically(*output);
    outputs_.push_back(std::move(output));
}

void WaylandConnection::describeLogically(Output& output) {
    // Both addOutput() and global() call this, whichever of output and manager came last. The
    // second test keeps it to one xdg_output per output.
    if (!xdgOutputManager_ || output.xdgOutput) {
        return;
    }
    output.xdgOutput.reset(
        zxdg_output_manager_v1_get_xdg_output(xdgOutputManager_.get(), output.output.get()));
    zxdg_output_v1_add_listener(output.xdgOutput.get(), &xdgOutputListener, &output);
}

void WaylandConnection::globalRemove(void* data, wl_registry*, std::uint32_t name) {
    auto* self = static_cast<WaylandConnection*>(data);
    auto it = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                           [name](const auto& o) { return o->info.globalName == name; });
    if (it == self->outputs_.end()) {
        return;
    }
    // Read before the entry is erased. An output that was never listed goes without a signal, and
    // for a listed one the signal follows the erase, so handlers no longer find it in outputs().
    bool wasListed = (*it)->done;
    self->outputs_.erase(it);
    if (wasListed) {
        self->outputsChanged_.emit();
    }
}

// Reached from wl_output's done and from xdg-output's, so it can run more than once for a single
// change; the comparison with the announced copy keeps that to one signal.
void WaylandConnection::outputDone(Output& output) {
    // Until xdg-output has spoken, the output's logical place is unknown.
    if (xdgOutputManager_ && !output.logical) {
        return;
    }
    // Without xdg-output the size is worked out again on each done, so it follows mode and scale
    // changes. A 3840x2160 mode with transform 1 and scale 2 has a 2160x3840 image and becomes
    // 1080x1920. The lower bound of 1 prevents a division by zero.
    if (!xdgOutputManager_ || output.info.logicalWidth <= 0 || output.info.logicalHeight <= 0) {
        int scale = std::max(output.info.scale, 1);
        output.info.logicalWidth = output.info.pixelWidth() / scale;
        output.info.logicalHeight = output.info.pixelHeight() / scale;
    }
    // The first completed description counts as a change whatever it holds, since the output was
    // not listed before.
    bool changed = !output.done || output.info != output.announced;
    output.done = true;
    // Updated before the signal, because handlers that call outputs() read this copy.
    output.announced = output.info;
    if (changed) {
        outputsChanged_.emit();
    }
}

std::vector<WaylandOutputInfo> WaylandConnection::outputs() const {
    std::vector<WaylandOutputInfo> result;
    for (const auto& output : outputs_) {
        if (output->done) {
            // The announced copy is returned rather than info, which may hold half of a change
            // whose done has not come yet.
            result.push_back(output->announced);
        }
    }
    return result;
}

// The pointer is borrowed: the proxy is destroyed once globalRemove() erases the output, so
// callers should look it up again by name after outputsChanged.
wl_output* WaylandConnection::output(std::uint32_t globalName) const {
    for (const auto& output : outputs_) {
        if (output->info.globalName == globalName && output->done) {
            return output->output.get();
        }
    }
    return nullptr;
}

std::vector<std::string> WaylandConnection::missingInterfaces() const {
    // Same order and same length as requirements: the loop runs over that table's size and would
    // read past this array if it were shorter.
    const void* bound[] = {compositor_.get(), shm_.get(), xdgOutputManager_.get(), layerShell_.get(),
                           screencopyManager_.get()};
    std::vector<std::string> missing;
    for (std::size_t i = 0; i < std::size(requirements); ++i) {
        if (!bound[i]) {
            missing.push_back(requirements[i].interface);
        }
    }
    return missing;
}

std::string WaylandConnection::missingProtocols() const {
    // Without a connection nothing is bound and all the requirements would be listed, so the
    // connection is tested first.
    return connected() ? describeMissing(missingInterfaces()) : std::string();
}

// For wl_shm and zwlr_layer_shell_v1 the middle of the line reads "no shared-memory buffers
// (wl_shm) and no overlay layer (zwlr_layer_shell_v1)". With three names a comma parts the first
// two and "and" precedes the last.
std::string WaylandConnection::describeMissing(const std::vector<std::string>& interfaces) {
    if (interfaces.empty()) {
        return {};
    }
    std::string line = "this Wayland compositor offers ";
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (i > 0) {
            line += i + 1 == interfaces.size() ? " and " : ", ";
        }
        const char* what = "the protocol";
        for (const Requirement& r : requirements) {
            if (interfaces[i] == r.interface) {
                what = r.what;
            }
        }
        line += std::string("no ") + what + " (" + interfaces[i] + ")";
    }
    return line + "; Kalbex needs a wlroots-based compositor such as sway, or an X11 session";
}

// Blocks until the compositor answers. Event handlers on the default queue run inside this call,
// so the caller's state may have changed when it returns.
bool WaylandConnection::roundtrip() {
    affinity_.check("WaylandConnection::roundtrip");
    if (!connected()) {
        return false;
    }
    if (wl_display_roundtrip(display_) < 0) {
        lose();
        return false;
    }
    return true;
}

void WaylandConnection::flush() {
    if (!connected()) {
        return;
    }
    if (wl_display_flush(display_) >= 0) {
        // The notifier does not exist yet while connectTo() makes its round trips.
        if (writable_) {
            writable_->setEnabled(false);
        }
    } else if (errno == EAGAIN) {
        // The socket's buffer is full and the rest stays queued in libwayland. The notifier calls
        // flush() again once there is room, and the success branch then turns it off.
        if (writable_) {
            writable_->setEnabled(true);
        }
    } else {
        lose();
    }
}

void WaylandConnection::scheduleDispatch() {
    // The queued call is posted to context_'s thread even when made from that thread, so it does
    // not run inside the caller. The connection must still exist when this is called.
    QMetaObject::invokeMethod(
        &context_, [this] { dispatchNow(); }, Qt::QueuedConnection);
}

void WaylandConnection::dispatchPending() {
    // Handles only events already in the queue and reads nothing from the socket.
    if (connected() && wl_display_dispatch_pending(display_) < 0) {
        lose();
    }
}

// The socket may be read by another thread too (a capture on its own queue): prepare, read only what
// is there now without blocking, and dispatch what any reader put into the default queue.
void WaylandConnection::dispatchNow() {
    if (!connected()) {
        return;
    }
    // wl_display_prepare_read() refuses while the default queue still holds events, so they are
    // dispatched until it is empty.
    while (wl_display_prepare_read(display_) != 0) {
        if (wl_display_dispatch_pending(display_) < 0) {
            lose();
            return;
        }
    }
    // Sends what the handlers just requested. Even if this loses the connection the code goes on
    // to the poll, because a successful prepare must be matched by a read or a cancel, or other
    // reading threads could wait forever.
    flush();
    pollfd fd{wl_display_get_fd(display_), POLLIN, 0};
    // The zero timeout makes this a mere look: another thread may already have taken the data that
    // woke the notifier.
    if (::poll(&fd, 1, 0) > 0) {
        if (wl_display_read_events(display_) < 0) {
            lose();
            return;
        }
    } else {
        wl_display_cancel_read(display_);
    }
    dispatchPending();
    flush();
}

void WaylandConnection::lose() {
    if (lost_) {
        return;
    }
    // Set before the signal, so that handlers see connected() as false and a nested failure does
    // not emit again.
    lost_ = true;
    int code = display_ ? wl_display_get_error(display_) : 0;
    // With no error recorded by libwayland the code is 0, which would read as success, so EPIPE
    // supplies the text.
    error_ = std::string("the Wayland connection broke: ") + std::strerror(code ? code : EPIPE);
    // A closed socket keeps reporting itself readable and would wake the loop without end. The
    // display itself stays open until the destructor, since the proxies still refer to it.
    if (readable_) {
        readable_->setEnabled(false);
    }
    if (writable_) {
        writable_->setEnabled(false);
    }
    connectionLost_.emit();
}

}  // namespace kalbex
