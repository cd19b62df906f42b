#pragma once

#include <QPointF>
#include <QRect>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/wayland/WaylandConnection.h"

struct wl_display;
struct wl_proxy;
struct wl_registry;
struct wl_seat;
struct xkb_context;
struct xkb_keymap;
struct xkb_state;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

namespace kalbex::test {

// A pointer and a keyboard of the test's own on the compositor's first seat, through a connection of
// their own (the wlroots virtual pointer and the virtual keyboard): the code under test gets their
// input as a real device's, through the seat. The test desktop's seat has no devices until one of
// these exists, so moving the compositor's cursor by IPC reaches no client.
//
// The keyboard carries the default xkb keymap (a US layout) and reports its modifiers as a real
// keyboard's driver would. Nothing is dispatched on the test's side: after sync(), what the
// compositor sent for the input so far is on its way, and a roundtrip on the receiving connection
// delivers it.
class VirtualSeat {
  public:
    // `layout` is the union of the outputs in the compositor's layout (logical points, y down), onto
    // which absolute positions map.
    explicit VirtualSeat(QRect layout);
    ~VirtualSeat();
    VirtualSeat(const VirtualSeat&) = delete;
    VirtualSeat& operator=(const VirtualSeat&) = delete;

    bool ready() const { return error_.empty(); }
    const std::string& error() const { return error_; }

    // Puts the pointer at `at`, layout coordinates, with fractions down to 1/120 point (half points
    // land exactly on a 2x output's pixels).
    void moveTo(QPointF at);
    // BTN_LEFT, BTN_RIGHT, ... (linux/input-event-codes.h).
    void button(std::uint32_t evdevButton, bool pressed);
    // KEY_A, KEY_LEFTSHIFT, ... (linux/input-event-codes.h).
    void key(std::uint32_t evdevKey, bool pressed);
    void tap(std::uint32_t evdevKey) {
        key(evdevKey, true);
        key(evdevKey, false);
    }
    // Returns once the compositor has handled every request sent so far.
    bool sync();

  private:
    static void global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    std::uint32_t now() const;

    QRect layout_;
    std::string error_;
    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointerManager_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;
    wl_proxy* keyboardManager_ = nullptr;
    wl_proxy* keyboard_ = nullptr;
    xkb_context* xkbContext_ = nullptr;
    xkb_keymap* keymap_ = nullptr;
    xkb_state* state_ = nullptr;
};

// The union of the outputs in the compositor's layout.
QRect outputLayout(const std::vector<WaylandOutputInfo>& outputs);

}  // namespace kalbex::test
