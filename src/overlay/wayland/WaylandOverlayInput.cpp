/*
 * Turns the seat's Wayland pointer and keyboard events into calls on the overlay or panel they
 * belong to. Pointer events go by the surface last entered, and keys go through the xkb keymap to
 * the overlay picked at the moment of sending. The surface last entered, the enter serial and the
 * position are shared by event delivery and by the cursor code, which hides the pointer or puts
 * the theme's arrow back. Two flags, one for the pass and one for the screen copy, decide whether
 * it is hidden, and either is enough. A surface has to be forgotten here when it goes away,
 * because only its pointer is kept.
 */
#include "overlay/wayland/WaylandOverlayInput.h"

#include <linux/input-event-codes.h>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>
#include <wayland-cursor.h>

#include <QTimer>
#include <cstdlib>

#include <cstring>
#include <string>

#include "overlay/qt/OffscreenOverlay.h"
#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

namespace {

// Maps evdev button codes. Others, such as side buttons, become NoButton, which the button handler
// drops before it touches any state.
Qt::MouseButton qtButton(std::uint32_t button) {
    switch (button) {
        case BTN_LEFT:
            return Qt::LeftButton;
        case BTN_RIGHT:
            return Qt::RightButton;
        case BTN_MIDDLE:
            return Qt::MiddleButton;
        default:
            return Qt::NoButton;
    }
}

}  // namespace

// Events are acted on as they arrive, without waiting for the closing frame event. An overlay is
// looked up first and a pointer-only panel second, so a surface known to both counts as an
// overlay.
const wl_pointer_listener WaylandOverlayInput::pointerListener = {
    .enter =
        [](void* data, wl_pointer*, std::uint32_t serial, wl_surface* surface, wl_fixed_t x, wl_fixed_t y) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            self->pointerSurface_ = surface;
            self->enterSerial_ = serial;
            self->position_ = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            // The hide request goes out before the callback below, so whoever waits for the
            // pointer to be hidden is told only once it has been asked for.
            self->applyCursor();
            if (self->captureHiding_ && self->entered_ && self->lookup_(surface)) {
                self->entered_(surface);
            }
            if (OffscreenOverlay* overlay = self->lookup_(surface)) {
                // An overlay has no separate enter call; arriving counts as a move to the entry
                // point.
                overlay->pointerMoved(self->position_, self->buttons_, self->xkb_.modifiers());
            } else if (PointerTarget* target = self->pointerTarget(surface)) {
                target->pointerEntered(self->position_);
            }
        },
    .leave =
        [](void* data, wl_pointer*, std::uint32_t, wl_surface* surface) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            if (PointerTarget* target = self->pointerTarget(surface)) {
                target->pointerLeft();
            }
            // Cleared only if it is still the current surface, so a late leave for another one
            // does not cut off input.
            if (self->pointerSurface_ == surface) {
                self->pointerSurface_ = nullptr;
            }
        },
    .motion =
        [](void* data, wl_pointer*, std::uint32_t, wl_fixed_t x, wl_fixed_t y) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            // Fractions kept: on a 2x output the steps are half points, each its own pixel.
            self->position_ = QPointF(wl_fixed_to_double(x), wl_fixed_to_double(y));
            if (OffscreenOverlay* overlay = self->lookup_(self->pointerSurface_)) {
                overlay->pointerMoved(self->position_, self->buttons_, self->xkb_.modifiers());
            } else if (PointerTarget* target = self->pointerTarget(self->pointerSurface_)) {
                target->pointerMoved(self->position_, self->buttons_);
            }
        },
    .button =
        [](void* data, wl_pointer*, std::uint32_t serial, std::uint32_t, std::uint32_t button,
           std::uint32_t state) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            const Qt::MouseButton qt = qtButton(button);
            if (qt == Qt::NoButton) {
                return;
            }
            const bool pressed = state == WL_POINTER_BUTTON_STATE_PRESSED;
            // Updated before the event is handed on, as Qt expects: the set contains the button
            // during its press and no longer during its release.
            self->buttons_.setFlag(qt, pressed);
            if (pressed) {
                self->lastSerial_ = serial;
            }
            if (OffscreenOverlay* overlay = self->lookup_(self->pointerSurface_)) {
                overlay->pointerButton(self->position_, qt, pressed, self->buttons_, self->xkb_.modifiers());
            } else if (PointerTarget* target = self->pointerTarget(self->pointerSurface_)) {
                target->pointerButton(self->position_, qt, pressed, self->buttons_);
            }
        },
    .axis =
        [](void* data, wl_pointer*, std::uint32_t, std::uint32_t axis, wl_fixed_t value) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            OffscreenOverlay* overlay = self->lookup_(self->pointerSurface_);
            if (!overlay) {
                return;
            }
            // About 10 units a notch, positive down or right; Qt's wheel is 120 a notch, positive up
            // or left.
            const int angle = int(-wl_fixed_to_double(value) * 12);
            const QPoint delta =
                axis == WL_POINTER_AXIS_VERTICAL_SCROLL ? QPoint(0, angle) : QPoint(angle, 0);
            overlay->scrolled(self->position_, delta, self->buttons_, self->xkb_.modifiers());
        },
    .frame = [](void*, wl_pointer*) {},
    .axis_source = [](void*, wl_pointer*, std::uint32_t) {},
    .axis_stop = [](void*, wl_pointer*, std::uint32_t, std::uint32_t) {},
    .axis_discrete = [](void*, wl_pointer*, std::uint32_t, std::int32_t) {},
    .axis_value120 = nullptr,
};

const wl_keyboard_listener WaylandOverlayInput::keyboardListener = {
    .keymap =
        [](void* data, wl_keyboard*, std::uint32_t format, std::int32_t fd, std::uint32_t size) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            if (format == WL_KEYBOARD_KEYMAP_FORMAT_XKB_V1 && size > 0) {
                // Mapped privately and read-only, and copied into a string before unmapping, so
                // nothing refers to the compositor's memory afterwards.
                void* map = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
                if (map != MAP_FAILED) {
                    // The text ends with a NUL within `size`.
                    self->xkb_.setKeymap(std::string(static_cast<const char*>(map),
                                                     strnlen(static_cast<const char*>(map), size)));
                    munmap(map, size);
                }
            }
            // The descriptor is ours once received, so it is closed on each path, also when the
            // format is unknown or the mapping failed.
            close(fd);
        },
    .enter =
        [](void* data, wl_keyboard*, std::uint32_t serial, wl_surface* surface, wl_array*) {
            // Keys already down (the compositor's binding that started the pass) were pressed for
            // another program: only later presses are ours.
            auto* self = static_cast<WaylandOverlayInput*>(data);
            self->keyboardSurface_ = surface;
            self->lastSerial_ = serial;
        },
    .leave =
        [](void* data, wl_keyboard*, std::uint32_t, wl_surface* surface) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            if (self->keyboardSurface_ == surface) {
                self->keyboardSurface_ = nullptr;
            }
            // Stopped whichever surface is named: the release of a held key goes elsewhere once
            // the focus is gone, and the key would repeat without end.
            self->repeat_.stop();
        },
    .key =
        [](void* data, wl_keyboard*, std::uint32_t serial, std::uint32_t, std::uint32_t key,
           std::uint32_t state) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            const bool pressed = state == WL_KEYBOARD_KEY_STATE_PRESSED;
            if (pressed) {
                self->lastSerial_ = serial;
            }
            // The real press goes out first, not marked as a repeat; the timer only adds what
            // follows the delay.
            self->sendKey(key, pressed, false);
            // A rate of 0 turns repeating off. A newly pressed repeating key takes over from the
            // one before, and releasing the older key then leaves the timer running. A key that
            // does not repeat, pressed meanwhile, does not disturb it.
            if (pressed && self->xkb_.repeats(key) && self->repeatRate_ > 0) {
                self->repeatKey_ = key;
                self->repeat_.start(self->repeatDelay_);
            } else if (!pressed && key == self->repeatKey_) {
                self->repeat_.stop();
            }
        },
    .modifiers =
        [](void* data, wl_keyboard*, std::uint32_t, std::uint32_t depressed, std::uint32_t latched,
           std::uint32_t locked, std::uint32_t group) {
            static_cast<WaylandOverlayInput*>(data)->xkb_.updateModifiers(depressed, latched, locked, group);
        },
    .repeat_info =
        [](void* data, wl_keyboard*, std::int32_t rate, std::int32_t delay) {
            auto* self = static_cast<WaylandOverlayInput*>(data);
            self->repeatRate_ = rate;
            self->repeatDelay_ = delay;
        },
};

// The given lookup is wrapped so that it never sees a null surface. The handlers can therefore
// pass the current surface without checking whether there is one.
WaylandOverlayInput::WaylandOverlayInput(WaylandConnection& connection, OverlayLookup lookup)
    : connection_(connection),
      lookup_([lookup = std::move(lookup)](wl_surface* surface) -> OffscreenOverlay* {
          return surface ? lookup(surface) : nullptr;
      }) {
    repeat_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&repeat_, &QTimer::timeout, [this] {
        // Held past the delay: repeats at the compositor's rate, as a press and release pair the
        // view takes for an auto-repeat.
        repeat_.setInterval(1000 / std::max(1, repeatRate_));
        sendKey(repeatKey_, false, true);
        sendKey(repeatKey_, true, true);
    });
    // Later changes arrive through this connection; the direct call after it covers devices the
    // seat has already announced.
    seatConnection_ = connection.seatChanged().connect([this] { capabilities(); });
    capabilities();
    connection.roundtrip();  // the keymap came
}

// The devices go first so that no more events arrive for this object. The cursor surface goes
// before the theme, which owns the buffer attached to it.
WaylandOverlayInput::~WaylandOverlayInput() {
    pointer_.reset();
    keyboard_.reset();
    connection_.seatChanged().disconnect(seatConnection_);
    cursorSurface_.reset();
    if (cursorTheme_) {
        wl_cursor_theme_destroy(cursorTheme_);
    }
    connection_.flush();
}

// Compares what the seat offers with what is held and acts only on differences, so it can run
// again after any seat change.
void WaylandOverlayInput::capabilities() {
    const std::uint32_t caps = connection_.seatCapabilities();
    wl_seat* seat = connection_.seat();
    const bool pointer = caps & WL_SEAT_CAPABILITY_POINTER;
    const bool keyboard = caps & WL_SEAT_CAPABILITY_KEYBOARD;
    if (pointer && !pointer_) {
        pointer_.reset(wl_seat_get_pointer(seat));
        wl_pointer_add_listener(pointer_.get(), &pointerListener, this);
    } else if (!pointer && pointer_) {
        pointer_.reset();
        pointerSurface_ = nullptr;
        // A pointer that is gone sends no releases, so buttons still held would otherwise stay
        // down for good.
        buttons_ = {};
    }
    if (keyboard && !keyboard_) {
        keyboard_.reset(wl_seat_get_keyboard(seat));
        wl_keyboard_add_listener(keyboard_.get(), &keyboardListener, this);
    } else if (!keyboard && keyboard_) {
        keyboard_.reset();
        keyboardSurface_ = nullptr;
        repeat_.stop();
    }
    connection_.flush();
}

// The arrow is set only on a change from hidden to shown outside a screen copy. During a copy the
// wish is just recorded, and the end of the copy acts on it.
void WaylandOverlayInput::setCursorHidden(bool hidden) {
    const bool shows = !hidden && cursorHidden_ && !captureHiding_;
    cursorHidden_ = hidden;
    if (shows) {
        showArrow();
    }
    applyCursor();
}

void WaylandOverlayInput::hideCursorForCapture(std::function<void(wl_surface*)> entered) {
    captureHiding_ = true;
    entered_ = std::move(entered);
    // Takes effect at once if the pointer is already over an overlay; the callback is not called
    // for that case, only for later entries.
    applyCursor();
}

void WaylandOverlayInput::endCaptureHiding() {
    if (!captureHiding_) {
        return;
    }
    captureHiding_ = false;
    entered_ = {};
    // Both flags are read again when this runs, since a new copy or a hiding pass may have begun
    // by then. Tying it to the context object drops the call if this object is destroyed first.
    QTimer::singleShot(0, &context_, [this] {
        if (captureHiding_ || cursorHidden_) {
            return;
        }
        showArrow();
    });
}

void WaylandOverlayInput::applyCursor() {
    // A null surface hides the pointer while it is over our surface; the compositor shows its own
    // again once it leaves.
    if (pointer_ && pointerSurface_ && (cursorHidden_ || captureHiding_) && lookup_(pointerSurface_)) {
        // The protocol wants the serial of the latest enter here, not that of a key or button
        // press; a request with another serial may be ignored.
        wl_pointer_set_cursor(pointer_.get(), enterSerial_, nullptr, 0, 0);
        connection_.flush();
    }
}

void WaylandOverlayInput::showArrow() {
    // Hidden for the copy over a surface of ours, the pointer stays hidden there until we name an
    // image: the theme's arrow, as the compositor shows over its own background.
    if (!pointer_ || !pointerSurface_ || !lookup_(pointerSurface_)) {
        return;
    }
    // Loaded on first need and kept until destruction. An XCURSOR_SIZE of 32 gives 32 pixels;
    // unset, zero, negative or not a number gives 24.
    if (!cursorTheme_) {
        const char* size = std::getenv("XCURSOR_SIZE");
        const int pixels = size && std::atoi(size) > 0 ? std::atoi(size) : 24;
        cursorTheme_ = wl_cursor_theme_load(std::getenv("XCURSOR_THEME"), pixels, connection_.shm());
    }
    wl_cursor* arrow = nullptr;
    // Themes differ in naming, so the second name is tried only when the first finds nothing.
    for (const char* name : {"default", "left_ptr"}) {
        if (!arrow && cursorTheme_) {
            arrow = wl_cursor_theme_get_cursor(cursorTheme_, name);
        }
    }
    if (!arrow || arrow->image_count == 0) {
        return;
    }
    // Only the first image is used, so an animated arrow stands still.
    wl_cursor_image* image = arrow->images[0];
    if (!cursorSurface_) {
        cursorSurface_.reset(wl_compositor_create_surface(connection_.compositor()));
    }
    // The buffer belongs to the theme and must not be destroyed here. The one cursor surface is
    // reused each time the arrow returns.
    wl_surface_attach(cursorSurface_.get(), wl_cursor_image_get_buffer(image), 0, 0);
    wl_surface_damage_buffer(cursorSurface_.get(), 0, 0, std::int32_t(image->width),
                             std::int32_t(image->height));
    wl_surface_commit(cursorSurface_.get());
    wl_pointer_set_cursor(pointer_.get(), enterSerial_, cursorSurface_.get(), std::int32_t(image->hotspot_x),
                          std::int32_t(image->hotspot_y));
    connection_.flush();
}

// Empty over a panel too, as only overlays pass the lookup.
std::optional<std::pair<wl_surface*, QPointF>> WaylandOverlayInput::pointerPosition() const {
    if (!pointerSurface_ || !lookup_(pointerSurface_)) {
        return std::nullopt;
    }
    return std::pair{pointerSurface_, position_};
}

// Surfaces are compared by address only. Without this, later motion or keys would look up a
// pointer to a surface that no longer exists.
void WaylandOverlayInput::forget(wl_surface* surface) {
    if (pointerSurface_ == surface) {
        pointerSurface_ = nullptr;
    }
    if (keyboardSurface_ == surface) {
        keyboardSurface_ = nullptr;
        repeat_.stop();
    }
}

// Null until a panel lookup has been set, so panels are optional.
WaylandOverlayInput::PointerTarget* WaylandOverlayInput::pointerTarget(wl_surface* surface) const {
    return surface && pointerTargets_ ? pointerTargets_(surface) : nullptr;
}

// Over a panel the first lookup finds no overlay, so keys fall through to the overlay with the
// keyboard focus.
OffscreenOverlay* WaylandOverlayInput::keyTarget() const {
    if (OffscreenOverlay* under = lookup_(pointerSurface_)) {
        return under;
    }
    return lookup_(keyboardSurface_);
}

void WaylandOverlayInput::sendKey(std::uint32_t evdevCode, bool pressed, bool autoRepeat) {
    // Chosen anew for each event, so the repeats of a held key follow the pointer when it moves to
    // another overlay. With no overlay to take it, the key is dropped.
    OffscreenOverlay* target = keyTarget();
    if (!target) {
        return;
    }
    const XkbKeyboard::Key key = xkb_.translate(evdevCode);
    target->key(pressed, key.qtKey, key.modifiers, key.nativeScanCode, key.text, autoRepeat);
}

}  // namespace kalbex
