/*
 * Gives each kind of Wayland proxy the way it has to be let go, picked by overload when an Owned
 * pointer is reset or destroyed. Some interfaces have one generated destroy call, some gained a
 * release request in a later version and are checked for it, and some are dropped through
 * forget(). std::unique_ptr does not call its deleter for null, so the overloads use the proxy
 * without a check. None of them flushes: a request waits in the connection's buffer until the
 * owner flushes.
 */
#include "platform/wayland/WaylandOwned.h"

#include <wayland-client.h>

#include "fractional-scale-v1-client-protocol.h"
#include "viewporter-client-protocol.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"

namespace kalbex::wayland {

namespace {

// Globals without a destructor request of their own go client side only.
template <typename T>
void forget(T* proxy) {
    // Frees the client's proxy and sends nothing. The cast is needed because the generated types
    // are opaque structs that stand for a wl_proxy.
    wl_proxy_destroy(reinterpret_cast<wl_proxy*>(proxy));
}

}  // namespace

void ProxyRelease::operator()(wl_buffer* p) const {
    wl_buffer_destroy(p);
}
void ProxyRelease::operator()(wl_callback* p) const {
    // Sends no request. Dropping a callback that has not fired means its listener will not run.
    wl_callback_destroy(p);
}
void ProxyRelease::operator()(wl_compositor* p) const {
    forget(p);
}
void ProxyRelease::operator()(wl_data_device* p) const {
    // A request newer than the version the object was bound at is a protocol error, which ends the
    // whole connection. An older data device is therefore only destroyed on the client side.
    if (wl_data_device_get_version(p) >= WL_DATA_DEVICE_RELEASE_SINCE_VERSION) {
        wl_data_device_release(p);
    } else {
        wl_data_device_destroy(p);
    }
}
void ProxyRelease::operator()(wl_data_device_manager* p) const {
    forget(p);
}
void ProxyRelease::operator()(wl_data_source* p) const {
    wl_data_source_destroy(p);
}
void ProxyRelease::operator()(wl_keyboard* p) const {
    // The same version rule as for the data device; the version is the one inherited from the
    // seat.
    if (wl_keyboard_get_version(p) >= WL_KEYBOARD_RELEASE_SINCE_VERSION) {
        wl_keyboard_release(p);
    } else {
        wl_keyboard_destroy(p);
    }
}
void ProxyRelease::operator()(wl_output* p) const {
    // An output is a global, so its version is the one chosen at binding: below the release
    // version the compositor hears nothing and keeps its resource until the client disconnects.
    if (wl_output_get_version(p) >= WL_OUTPUT_RELEASE_SINCE_VERSION) {
        wl_output_release(p);
    } else {
        wl_output_destroy(p);
    }
}
void ProxyRelease::operator()(wl_pointer* p) const {
    // Follows the seat's version, like the keyboard.
    if (wl_pointer_get_version(p) >= WL_POINTER_RELEASE_SINCE_VERSION) {
        wl_pointer_release(p);
    } else {
        wl_pointer_destroy(p);
    }
}
void ProxyRelease::operator()(wl_region* p) const {
    wl_region_destroy(p);
}
void ProxyRelease::operator()(wl_registry* p) const {
    wl_registry_destroy(p);
}
void ProxyRelease::operator()(wl_seat* p) const {
    // Seat release came in a later version than keyboard and pointer release, so one seat may
    // release its devices by request and still take the else branch itself.
    if (wl_seat_get_version(p) >= WL_SEAT_RELEASE_SINCE_VERSION) {
        wl_seat_release(p);
    } else {
        wl_seat_destroy(p);
    }
}
void ProxyRelease::operator()(wl_shm* p) const {
    forget(p);
}
void ProxyRelease::operator()(wl_shm_pool* p) const {
    // Buffers made from the pool stay valid, which lets WaylandShmBuffer::create() drop its pool
    // at once.
    wl_shm_pool_destroy(p);
}
void ProxyRelease::operator()(wl_subcompositor* p) const {
    wl_subcompositor_destroy(p);
}
void ProxyRelease::operator()(wl_subsurface* p) const {
    wl_subsurface_destroy(p);
}
void ProxyRelease::operator()(wl_surface* p) const {
    wl_surface_destroy(p);
}
void ProxyRelease::operator()(zwlr_data_control_manager_v1* p) const {
    zwlr_data_control_manager_v1_destroy(p);
}
void ProxyRelease::operator()(zwlr_data_control_v1* p) const {
    zwlr_data_control_v1_destroy(p);
}
void ProxyRelease::operator()(zwlr_layer_shell_v1* p) const {
    forget(p);
}
void ProxyRelease::operator()(zwlr_layer_surface_v1* p) const {
    // The role object has to go before the wl_surface it was made for.
    zwlr_layer_surface_v1_destroy(p);
}
void ProxyRelease::operator()(zwlr_screencopy_manager_v1* p) const {
    zwlr_screencopy_manager_v1_destroy(p);
}
void ProxyRelease::operator()(zwlr_virtual_pointer_manager_v1* p) const {
    zwlr_virtual_pointer_manager_v1_destroy(p);
}
void ProxyRelease::operator()(zwlr_virtual_pointer_v1* p) const {
    zwlr_virtual_pointer_v1_destroy(p);
}
void ProxyRelease::operator()(zxdg_output_manager_v1* p) const {
    zxdg_output_manager_v1_destroy(p);
}
void ProxyRelease::operator()(zxdg_output_v1* p) const {
    zxdg_output_v1_destroy(p);
}

void ProxyRelease::operator()(wp_fractional_scale_manager_v1* p) const {
    wp_fractional_scale_manager_v1_destroy(p);
}
void ProxyRelease::operator()(wp_fractional_scale_v1* p) const {
    wp_fractional_scale_v1_destroy(p);
}
void ProxyRelease::operator()(wp_viewport* p) const {
    wp_viewport_destroy(p);
}
void ProxyRelease::operator()(wp_viewporter* p) const {
    wp_viewporter_destroy(p);
}

}  // namespace kalbex::wayland
