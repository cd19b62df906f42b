#pragma once

#include <memory>

struct wl_buffer;
struct wl_callback;
struct wl_compositor;
struct wl_data_device;
struct wl_data_device_manager;
struct wl_data_source;
struct wl_keyboard;
struct wl_output;
struct wl_pointer;
struct wl_region;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wl_shm_pool;
struct wl_subcompositor;
struct wl_subsurface;
struct wl_surface;
struct zwlr_data_control_manager_v1;
struct zwlr_data_control_v1;
struct zwlr_layer_shell_v1;
struct zwlr_layer_surface_v1;
struct zwlr_screencopy_manager_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
struct wp_fractional_scale_manager_v1;
struct wp_fractional_scale_v1;
struct wp_viewport;
struct wp_viewporter;

namespace kalbex::wayland {

// Sends each proxy's destructor request (destroy, or release where the interface has one) when it
// goes. One overload per interface the program keeps.
struct ProxyRelease {
    void operator()(wl_buffer* proxy) const;
    void operator()(wl_callback* proxy) const;
    void operator()(wl_compositor* proxy) const;
    void operator()(wl_data_device* proxy) const;
    void operator()(wl_data_device_manager* proxy) const;
    void operator()(wl_data_source* proxy) const;
    void operator()(wl_keyboard* proxy) const;
    void operator()(wl_output* proxy) const;
    void operator()(wl_pointer* proxy) const;
    void operator()(wl_region* proxy) const;
    void operator()(wl_registry* proxy) const;
    void operator()(wl_seat* proxy) const;
    void operator()(wl_shm* proxy) const;
    void operator()(wl_shm_pool* proxy) const;
    void operator()(wl_subcompositor* proxy) const;
    void operator()(wl_subsurface* proxy) const;
    void operator()(wl_surface* proxy) const;
    void operator()(zwlr_data_control_manager_v1* proxy) const;
    void operator()(zwlr_data_control_v1* proxy) const;
    void operator()(zwlr_layer_shell_v1* proxy) const;
    void operator()(zwlr_layer_surface_v1* proxy) const;
    void operator()(zwlr_screencopy_manager_v1* proxy) const;
    void operator()(zwlr_virtual_pointer_manager_v1* proxy) const;
    void operator()(zwlr_virtual_pointer_v1* proxy) const;
    void operator()(zxdg_output_manager_v1* proxy) const;
    void operator()(zxdg_output_v1* proxy) const;
    void operator()(wp_fractional_scale_manager_v1* proxy) const;
    void operator()(wp_fractional_scale_v1* proxy) const;
    void operator()(wp_viewport* proxy) const;
    void operator()(wp_viewporter* proxy) const;
};

// A Wayland proxy destroyed with its owner, never by hand. Where the order matters (proxies before
// the display they live on, a role before its surface) the owner resets them in that order.
template <typename T>
using Owned = std::unique_ptr<T, ProxyRelease>;

}  // namespace kalbex::wayland
