#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "platform/wayland/WaylandOwned.h"

struct wl_buffer;
struct wl_shm;

namespace kalbex {

// A wl_buffer over shared memory of its own (a memfd mapped into this process), for pixels the
// compositor reads (a surface's contents) or writes (a screen capture). Formats are wl_shm's, e.g.
// WL_SHM_FORMAT_ARGB8888 and WL_SHM_FORMAT_XRGB8888: 32-bit words 0xAARRGGBB, so B, G, R, A in
// memory. The buffer's events go to the queue of the wl_shm proxy it was made from: pass a wrapper
// (wl_proxy_create_wrapper) to have them on another queue.
class WaylandShmBuffer {
  public:
    // Null when the memory or the buffer could not be made (bad sizes, no memory).
    static std::unique_ptr<WaylandShmBuffer> create(wl_shm* shm, int width, int height, int stride,
                                                    std::uint32_t format);
    ~WaylandShmBuffer();

    WaylandShmBuffer(const WaylandShmBuffer&) = delete;
    WaylandShmBuffer& operator=(const WaylandShmBuffer&) = delete;

    wl_buffer* buffer() const { return buffer_.get(); }
    std::uint8_t* data() { return data_; }
    const std::uint8_t* data() const { return data_; }
    int width() const { return width_; }
    int height() const { return height_; }
    int stride() const { return stride_; }
    std::uint32_t format() const { return format_; }
    std::size_t size() const { return size_; }

    // A surface's buffer is the compositor's from its commit until the release event: the owner
    // marks it busy when attaching, and `released` runs (on the buffer's queue) when it is free.
    bool busy() const { return busy_; }
    void setBusy() { busy_ = true; }
    void onReleased(std::function<void()> released) { released_ = std::move(released); }

  private:
    WaylandShmBuffer() = default;
    static void release(void* data, wl_buffer* buffer);

    wayland::Owned<wl_buffer> buffer_;
    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::uint32_t format_ = 0;
    bool busy_ = false;
    std::function<void()> released_;
};

}  // namespace kalbex
