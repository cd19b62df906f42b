/*
 * Feeds pointer and keyboard input into the compositor over a connection of its own, so that the
 * code under test receives it through the seat. The constructor binds the managers, creates both
 * devices and uploads a keymap; a failed step sets error_ and leaves the later members null. Input
 * methods send their requests and flush without waiting, and sync() is the call that waits for the
 * compositor. The xkb state mirrors the keys sent, as the source of the modifiers to report.
 */
#include "platform/wayland/support/VirtualSeat.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <xkbcommon/xkbcommon.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

namespace kalbex::test {

namespace {

// As the program's own pointer warp: whole units of the extent, fine enough for half points.
constexpr int unitsPerPoint = 120;

// The virtual keyboard protocol (zwp_virtual_keyboard_unstable_v1), which no package here ships as
// XML: its two interfaces as wayland-scanner would describe them. Requests only, version 1.
extern const wl_interface virtualKeyboardInterface;

// libwayland wants one entry per argument, null where the argument is no typed object. Four are
// enough for the longest signature, "uuuu".
const wl_interface* noTypes[] = {nullptr, nullptr, nullptr, nullptr};
// The entries follow the signature "on": the seat as an object, then the interface of the new
// keyboard.
const wl_interface* createTypes[] = {&wl_seat_interface, &virtualKeyboardInterface};

const wl_message managerRequests[] = {
    {"create_virtual_keyboard", "on", createTypes},
};
// In the signatures u is an unsigned integer and h a file descriptor. A request's place in this
// table is its opcode, so the order has to agree with KeyboardRequest.
const wl_message keyboardRequests[] = {
    {"keymap", "uhu", noTypes},
    {"key", "uuu", noTypes},
    {"modifiers", "uuuu", noTypes},
    {"destroy", "", noTypes},
};

// The fields are name, version, request count, requests, event count and events. global() compares
// the name with the announced one, so it has to be the protocol's exact spelling.
const wl_interface virtualKeyboardManagerInterface = {
    "zwp_virtual_keyboard_manager_v1", 1, 1, managerRequests, 0, nullptr,
};
const wl_interface virtualKeyboardInterface = {
    "zwp_virtual_keyboard_v1", 1, 4, keyboardRequests, 0, nullptr,
};

enum KeyboardRequest : std::uint32_t {
    keymapRequest = 0,
    keyRequest = 1,
    modifiersRequest = 2,
    destroyRequest = 3
};

}  // namespace

VirtualSeat::VirtualSeat(QRect layout) : layout_(layout) {
    // A null name makes libwayland take the display from the environment.
    display_ = wl_display_connect(nullptr);
    if (!display_) {
        error_ = "cannot connect to the compositor";
        return;
    }
    static const wl_registry_listener listener = {
        .global = &VirtualSeat::global,
        .global_remove = [](void*, wl_registry*, std::uint32_t) {},
    };
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // The globals are announced in answer to get_registry, so after this roundtrip the three
    // members are set or were not offered.
    if (wl_display_roundtrip(display_) < 0) {
        error_ = "the compositor closed the connection";
        return;
    }
    if (!seat_ || !pointerManager_ || !keyboardManager_) {
        error_ = "the compositor offers no seat, virtual pointer or virtual keyboard";
        return;
    }
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointerManager_, seat_);
    // Opcode 0 is create_virtual_keyboard. The trailing null holds the place of the new object's
    // id, which libwayland fills in; the returned proxy is the keyboard.
    keyboard_ = wl_proxy_marshal_flags(keyboardManager_, 0, &virtualKeyboardInterface, 1, 0, seat_, nullptr);

    // A keyboard without a keymap may send no key.
    xkbContext_ = xkb_context_new(XKB_CONTEXT_NO_FLAGS);
    keymap_ =
        xkbContext_ ? xkb_keymap_new_from_names(xkbContext_, nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS) : nullptr;
    state_ = keymap_ ? xkb_state_new(keymap_) : nullptr;
    char* text = keymap_ ? xkb_keymap_get_as_string(keymap_, XKB_KEYMAP_FORMAT_TEXT_V1) : nullptr;
    // Null also when the context or the keymap failed, since each step above passes a null on.
    if (!text) {
        error_ = "cannot compile the default xkb keymap";
        return;
    }
    const std::size_t size = std::strlen(text) + 1;  // the compositor reads a NUL-terminated text
    const int fd = memfd_create("kalbex-test-keymap", MFD_CLOEXEC);
    // A short write counts as a failure too: the compositor would otherwise get a truncated
    // keymap.
    const bool written = fd >= 0 && write(fd, text, size) == ssize_t(size);
    std::free(text);
    if (!written) {
        error_ = "cannot write the keymap to shared memory";
        if (fd >= 0) {
            close(fd);
        }
        return;
    }
    wl_proxy_marshal_flags(keyboard_, keymapRequest, nullptr, 1, 0, WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1, fd,
                           std::uint32_t(size));
    close(fd);  // the request carries a duplicate
    // A protocol error is reported asynchronously and ends the connection, so a refusal first
    // shows here as a failed roundtrip.
    if (!sync()) {
        error_ = "the compositor refused the virtual devices";
    }
}

// Cleans up after a constructor that stopped halfway as well, hence the test before each release.
// Devices go before their managers, and the proxies before the connection.
VirtualSeat::~VirtualSeat() {
    if (keyboard_) {
        // The flag frees the proxy together with sending the request.
        wl_proxy_marshal_flags(keyboard_, destroyRequest, nullptr, 1, WL_MARSHAL_FLAG_DESTROY);
    }
    if (pointer_) {
        zwlr_virtual_pointer_v1_destroy(pointer_);
    }
    if (keyboardManager_) {
        // The manager's table has no destroy request, so just the client's side is freed.
        wl_proxy_destroy(keyboardManager_);
    }
    if (pointerManager_) {
        zwlr_virtual_pointer_manager_v1_destroy(pointerManager_);
    }
    if (seat_) {
        wl_seat_destroy(seat_);
    }
    if (registry_) {
        wl_registry_destroy(registry_);
    }
    if (display_) {
        wl_display_roundtrip(display_);  // the devices are gone before the next test starts
        wl_display_disconnect(display_);
    }
    if (state_) {
        xkb_state_unref(state_);
    }
    if (keymap_) {
        xkb_keymap_unref(keymap_);
    }
    if (xkbContext_) {
        xkb_context_unref(xkbContext_);
    }
}

void VirtualSeat::global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                         std::uint32_t) {
    auto* self = static_cast<VirtualSeat*>(data);
    // Keeps the first seat announced and ignores later ones.
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !self->seat_) {
        self->seat_ = static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    } else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0) {
        self->pointerManager_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
    } else if (std::strcmp(interface, virtualKeyboardManagerInterface.name) == 0) {
        self->keyboardManager_ =
            static_cast<wl_proxy*>(wl_registry_bind(registry, name, &virtualKeyboardManagerInterface, 1));
    }
}

// Milliseconds on a monotonic clock, as Wayland input timestamps are. Cut to 32 bits, the value
// wraps after about 49.7 days.
std::uint32_t VirtualSeat::now() const {
    return std::uint32_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now().time_since_epoch())
                             .count());
}

void VirtualSeat::moveTo(QPointF at) {
    if (!pointer_) {
        return;
    }
    // The layout need not start at (0, 0), while the protocol counts from the extent's top-left
    // corner.
    const QPointF offset = at - QPointF(layout_.topLeft());
    // The right and bottom edges are allowed. Refusing negative offsets also keeps the unsigned
    // casts below from wrapping.
    if (offset.x() < 0 || offset.y() < 0 || offset.x() > layout_.width() || offset.y() > layout_.height()) {
        ADD_FAILURE() << "the pointer cannot go to " << at.x() << ", " << at.y() << ": outside the outputs";
        return;
    }
    // Position and extent are scaled alike: in a layout 1000 points wide, 10.5 points from the
    // left is sent as 1260 of 120000.
    zwlr_virtual_pointer_v1_motion_absolute(
        pointer_, now(), std::uint32_t(std::lround(offset.x() * unitsPerPoint)),
        std::uint32_t(std::lround(offset.y() * unitsPerPoint)),
        std::uint32_t(layout_.width() * unitsPerPoint), std::uint32_t(layout_.height() * unitsPerPoint));
    // A frame closes the group of pointer events that belong together; button() ends its own the
    // same way.
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_flush(display_);
}

void VirtualSeat::button(std::uint32_t evdevButton, bool pressed) {
    if (!pointer_) {
        return;
    }
    zwlr_virtual_pointer_v1_button(
        pointer_, now(), evdevButton,
        pressed ? WL_POINTER_BUTTON_STATE_PRESSED : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    wl_display_flush(display_);
}

void VirtualSeat::key(std::uint32_t evdevKey, bool pressed) {
    if (!keyboard_ || !state_) {
        return;
    }
    wl_proxy_marshal_flags(keyboard_, keyRequest, nullptr, 1, 0, now(), evdevKey,
                           pressed ? WL_KEYBOARD_KEY_STATE_PRESSED : WL_KEYBOARD_KEY_STATE_RELEASED);
    // The compositor takes a virtual keyboard's modifiers as told, not from its keys.
    const auto changed = xkb_state_update_key(state_, evdevKey + 8, pressed ? XKB_KEY_DOWN : XKB_KEY_UP);
    // A plain letter changes none of these and sends just its key. Pressing Shift sends the key
    // and then the new modifiers, which hold for the keys that follow.
    if (changed & (XKB_STATE_MODS_DEPRESSED | XKB_STATE_MODS_LATCHED | XKB_STATE_MODS_LOCKED |
                   XKB_STATE_LAYOUT_EFFECTIVE)) {
        wl_proxy_marshal_flags(keyboard_, modifiersRequest, nullptr, 1, 0,
                               xkb_state_serialize_mods(state_, XKB_STATE_MODS_DEPRESSED),
                               xkb_state_serialize_mods(state_, XKB_STATE_MODS_LATCHED),
                               xkb_state_serialize_mods(state_, XKB_STATE_MODS_LOCKED),
                               xkb_state_serialize_layout(state_, XKB_STATE_LAYOUT_EFFECTIVE));
    }
    wl_display_flush(display_);
}

bool VirtualSeat::sync() {
    return display_ && wl_display_roundtrip(display_) >= 0;
}

// QRect::united() ignores a null rectangle, so the empty start adds no origin of its own. Outputs
// of 100 x 100 at (0, 0) and (100, 0) give 200 x 100; no outputs give a null rectangle.
QRect outputLayout(const std::vector<WaylandOutputInfo>& outputs) {
    QRect layout;
    for (const WaylandOutputInfo& o : outputs) {
        layout = layout.united(QRect(o.x, o.y, o.logicalWidth, o.logicalHeight));
    }
    return layout;
}

}  // namespace kalbex::test
