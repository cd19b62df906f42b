#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_compositor;
struct wl_data_device_manager;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_subcompositor;
struct zwlr_data_control_manager_v1;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_layer_shell_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zxdg_output_manager_v1;
struct wp_fractional_scale_manager_v1;
struct wp_viewporter;

namespace kalbex {

// One output as the compositor describes it: its place and size in the compositor's logical layout
// (xdg-output, y down), its current mode in physical pixels and its whole-number scale.
struct WaylandOutputInfo {
    std::uint32_t globalName = 0;  // the registry's name for it: the same while the output exists
    std::string name;              // "HEADLESS-1", "DP-2"
    std::string description;
    int x = 0;
    int y = 0;
    int logicalWidth = 0;
    int logicalHeight = 0;
    int modeWidth = 0;
    int modeHeight = 0;
    int scale = 1;
    int transform = 0;  // wl_output_transform

    // The size of the output's image in physical pixels: the mode, turned by the transform.
    int pixelWidth() const { return transform % 2 == 1 ? modeHeight : modeWidth; }
    int pixelHeight() const { return transform % 2 == 1 ? modeWidth : modeHeight; }

    friend bool operator==(const WaylandOutputInfo&, const WaylandOutputInfo&) = default;
};

// This program's own connection to the Wayland compositor (Qt keeps another one for its windows).
// It binds the globals the platform uses, keeps every output up to date and dispatches the default
// event queue on the Qt main loop: a socket notifier reads, and before the loop sleeps the requests
// made meanwhile are flushed. Everything but scheduleDispatch() is for the main thread.
//
// Bound versions: wl_compositor up to 4, wl_subcompositor 1, wl_shm 1, wl_seat (the first one) up to 5,
// wl_data_device_manager up to 3, wl_output up to 4, zxdg_output_manager_v1 up to 3,
// zwlr_layer_shell_v1 up to 2, zwlr_screencopy_manager_v1, zwlr_virtual_pointer_manager_v1 and
// zwlr_data_control_manager_v1 1, wp_fractional_scale_manager_v1 and wp_viewporter 1. A global the compositor
// lacks stays null. This is the program's one registry and its one seat: everything else takes its globals
// from here.
class WaylandConnection {
  public:
    // Connects to WAYLAND_DISPLAY (a socket name in XDG_RUNTIME_DIR or an absolute path); the
    // globals are bound and the outputs described when the constructor returns.
    WaylandConnection();
    // Connects to the named display instead.
    explicit WaylandConnection(const std::string& displayName);
    ~WaylandConnection();

    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    // False when there is no connection, or it broke; error() says why.
    bool connected() const;
    const std::string& error() const { return error_; }

    // One line for a compositor that lacks what the program needs (screen capture, layer-shell
    // overlays, ...), naming exactly what is missing; empty when nothing is, and without a
    // connection (error() tells then).
    std::string missingProtocols() const;
    // The same line for the given absent interfaces; empty for none.
    static std::string describeMissing(const std::vector<std::string>& interfaces);
    // The interfaces the program needs and the compositor does not offer.
    std::vector<std::string> missingInterfaces() const;

    wl_display* display() const { return display_; }
    wl_compositor* compositor() const { return compositor_.get(); }
    wl_shm* shm() const { return shm_.get(); }
    wl_subcompositor* subcompositor() const { return subcompositor_.get(); }
    wl_seat* seat() const { return seat_.get(); }
    // The seat's capabilities (WL_SEAT_CAPABILITY_*), as the compositor last told them.
    std::uint32_t seatCapabilities() const { return seatCapabilities_; }
    // Emitted on the main thread when the seat's capabilities change.
    Signal<>& seatChanged() { return seatChanged_; }
    wl_data_device_manager* dataDeviceManager() const { return dataDeviceManager_.get(); }
    zxdg_output_manager_v1* xdgOutputManager() const { return xdgOutputManager_.get(); }
    zwlr_layer_shell_v1* layerShell() const { return layerShell_.get(); }
    zwlr_screencopy_manager_v1* screencopyManager() const { return screencopyManager_.get(); }
    zwlr_virtual_pointer_manager_v1* virtualPointerManager() const { return virtualPointerManager_.get(); }
    zwlr_data_control_manager_v1* dataControlManager() const { return dataControlManager_.get(); }
    // A binding of its own of wlr foreign-toplevel management (up to version 3) for the caller, who
    // destroys it; null where the compositor offers none. The compositor lists every window on it
    // right away, so the caller sets its listener before the events are next dispatched.
    zwlr_foreign_toplevel_manager_v1* bindForeignToplevelManager();
    // Both or neither serve a surface drawn at an output's exact fractional scale.
    wp_fractional_scale_manager_v1* fractionalScaleManager() const { return fractionalScaleManager_.get(); }
    wp_viewporter* viewporter() const { return viewporter_.get(); }

    // The outputs the compositor has fully described, in the order it announced them.
    std::vector<WaylandOutputInfo> outputs() const;
    // The wl_output of an output in outputs(), null when it is gone.
    wl_output* output(std::uint32_t globalName) const;

    // Emitted on the main thread after an output came, went or changed (once per change).
    Signal<>& outputsChanged() { return outputsChanged_; }
    // Emitted once when the connection breaks.
    Signal<>& connectionLost() { return connectionLost_; }

    // Sends the requests made so far and waits until the compositor has handled them, dispatching
    // the default queue meanwhile. False when the connection broke.
    bool roundtrip();
    // Sends the requests made so far (what the socket does not take now goes when it is writable).
    void flush();
    // From any thread: dispatches on the main thread what is waiting in the default queue. A thread
    // that reads events on a queue of its own calls it, since its reads can take the main loop's
    // events off the socket without the socket notifier seeing them.
    void scheduleDispatch();

  private:
    friend struct WaylandOutputListeners;
    struct Output;

    void connectTo(const char* name);
    void dispatchNow();
    void dispatchPending();
    void lose();
    void outputDone(Output& output);

    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void globalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void addOutput(std::uint32_t name, std::uint32_t version);
    void describeLogically(Output& output);

    ThreadAffinity affinity_;
    QObject context_;
    wl_display* display_ = nullptr;
    wayland::Owned<wl_registry> registry_;
    wayland::Owned<wl_compositor> compositor_;
    wayland::Owned<wl_subcompositor> subcompositor_;
    wayland::Owned<wl_shm> shm_;
    wayland::Owned<wl_seat> seat_;
    std::uint32_t seatCapabilities_ = 0;
    wayland::Owned<wl_data_device_manager> dataDeviceManager_;
    wayland::Owned<zxdg_output_manager_v1> xdgOutputManager_;
    wayland::Owned<zwlr_layer_shell_v1> layerShell_;
    wayland::Owned<zwlr_screencopy_manager_v1> screencopyManager_;
    wayland::Owned<zwlr_virtual_pointer_manager_v1> virtualPointerManager_;
    wayland::Owned<zwlr_data_control_manager_v1> dataControlManager_;
    std::uint32_t foreignToplevelName_ = 0;
    std::uint32_t foreignToplevelVersion_ = 0;
    wayland::Owned<wp_fractional_scale_manager_v1> fractionalScaleManager_;
    wayland::Owned<wp_viewporter> viewporter_;
    std::vector<std::unique_ptr<Output>> outputs_;
    std::unique_ptr<QSocketNotifier> readable_;
    std::unique_ptr<QSocketNotifier> writable_;
    std::string error_;
    bool lost_ = false;
    Signal<> outputsChanged_;
    Signal<> seatChanged_;
    Signal<> connectionLost_;
};

}  // namespace kalbex
