/*
 * Makes a wl_buffer whose pixels both this process and the compositor can reach, and tracks when
 * the compositor is done with it. create() builds memory, mapping, pool and buffer in that order
 * and undoes the earlier steps if the memory cannot be had. After setBusy(), the release event
 * clears the flag and runs the owner's callback.
 */
#include "platform/wayland/WaylandShmBuffer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include <climits>

namespace kalbex {

std::unique_ptr<WaylandShmBuffer> WaylandShmBuffer::create(wl_shm* shm, int width, int height, int stride,
                                                           std::uint32_t format) {
    if (!shm || width <= 0 || height <= 0 || stride < width) {
        return nullptr;
    }
    // Widened before multiplying, so the product cannot overflow an int: 40000 bytes by 60000 rows
    // is 2400000000, which the next check refuses.
    const std::size_t size = static_cast<std::size_t>(stride) * height;
    if (size > INT_MAX) {  // the pool's size is an int
        return nullptr;
    }
    int fd = memfd_create("kalbex-shm", MFD_CLOEXEC);
    if (fd < 0) {
        return nullptr;
    }
    if (ftruncate(fd, static_cast<off_t>(size)) != 0) {
        close(fd);
        return nullptr;
    }
    // MAP_SHARED makes writes on either side visible to the other; the mapping outlives the
    // descriptor closed below.
    void* mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapped == MAP_FAILED) {
        close(fd);
        return nullptr;
    }
    // The request carries a copy of the descriptor; the buffer keeps the pool alive on the other side.
    const wayland::Owned<wl_shm_pool> pool(wl_shm_create_pool(shm, fd, static_cast<std::int32_t>(size)));
    close(fd);
    std::unique_ptr<WaylandShmBuffer> result(new WaylandShmBuffer());
    result->buffer_.reset(wl_shm_pool_create_buffer(pool.get(), 0, width, height, stride, format));
    result->data_ = static_cast<std::uint8_t*>(mapped);
    result->size_ = size;
    result->width_ = width;
    result->height_ = height;
    result->stride_ = stride;
    result->format_ = format;
    static const wl_buffer_listener listener = {.release = &WaylandShmBuffer::release};
    // The listener data is the heap object itself, so its address holds when the unique_ptr is
    // moved.
    wl_buffer_add_listener(result->buffer_.get(), &listener, result.get());
    return result;
}

WaylandShmBuffer::~WaylandShmBuffer() {
    buffer_.reset();
    if (data_) {
        munmap(data_, size_);
    }
}

void WaylandShmBuffer::release(void* data, wl_buffer*) {
    auto* self = static_cast<WaylandShmBuffer*>(data);
    self->busy_ = false;
    if (self->released_) {
        // Runs from a copy, so the callback may replace released_ or destroy this buffer; nothing
        // here uses `self` afterwards.
        auto released = self->released_;
        released();
    }
}

}  // namespace kalbex
