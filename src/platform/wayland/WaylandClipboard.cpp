#include "platform/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <cerrno>
#include <cstring>

#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

namespace {

constexpr const char* textTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                     "STRING"};

// Writes all of `text` to the reader's pipe. The pipe is the reader's: a reader that stops reading
// gets what fitted within a second, never the main loop for longer.
void writeAll(int fd, const std::string& text) {
    const int flags = fcntl(fd, F_GETFL);
    if (flags >= 0) {
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n > 0) {
            done += std::size_t(n);
        } else if (n < 0 && errno == EAGAIN) {
            pollfd p{fd, POLLOUT, 0};
            if (poll(&p, 1, 1000) <= 0) {
                break;
            }
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            break;
        }
    }
}

}  // namespace

const wl_data_source_listener WaylandClipboard::sourceListener = {
    .target = [](void*, wl_data_source*, const char*) {},
    .send =
        [](void* data, wl_data_source*, const char*, std::int32_t fd) {
            writeAll(fd, static_cast<WaylandClipboard*>(data)->text_);
            close(fd);
        },
    .cancelled =
        [](void* data, wl_data_source* source) {
            // Another client took the selection.
            auto* self = static_cast<WaylandClipboard*>(data);
            if (self->source_.get() == source) {
                self->source_.reset();
            } else {
                wl_data_source_destroy(source);
            }
        },
    .dnd_drop_performed = [](void*, wl_data_source*) {},
    .dnd_finished = [](void*, wl_data_source*) {},
    .action = [](void*, wl_data_source*, std::uint32_t) {},
};

const wl_data_device_listener WaylandClipboard::deviceListener = {
    .data_offer =
        [](void* data, wl_data_device*, wl_data_offer* offer) {
            static_cast<WaylandClipboard*>(data)->offers_.push_back(offer);
        },
    .enter = [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                wl_data_offer*) {},
    .leave = [](void* data, wl_data_device*) { static_cast<WaylandClipboard*>(data)->dropOffers(nullptr); },
    .motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .drop = [](void*, wl_data_device*) {},
    .selection = [](void* data, wl_data_device*,
                    wl_data_offer* offer) { static_cast<WaylandClipboard*>(data)->dropOffers(offer); },
};

WaylandClipboard::WaylandClipboard(WaylandConnection& connection, std::function<std::uint32_t()> inputSerial)
    : connection_(connection), inputSerial_(std::move(inputSerial)) {
    if (connection.dataDeviceManager() && connection.seat()) {
        device_.reset(
            wl_data_device_manager_get_data_device(connection.dataDeviceManager(), connection.seat()));
        wl_data_device_add_listener(device_.get(), &deviceListener, this);
    }
}

void WaylandClipboard::dropOffers(wl_data_offer* kept) {
    std::erase_if(offers_, [kept](wl_data_offer* offer) {
        if (offer == kept) {
            return false;
        }
        wl_data_offer_destroy(offer);
        return true;
    });
}

WaylandClipboard::~WaylandClipboard() {
    dropOffers(nullptr);
    source_.reset();
    device_.reset();
    connection_.flush();
}

void WaylandClipboard::writeText(const std::string& text) {
    text_ = text;
    if (!device_) {
        return;
    }
    source_.reset(wl_data_device_manager_create_data_source(connection_.dataDeviceManager()));
    wl_data_source_add_listener(source_.get(), &sourceListener, this);
    for (const char* type : textTypes) {
        wl_data_source_offer(source_.get(), type);
    }
    wl_data_device_set_selection(device_.get(), source_.get(), inputSerial_ ? inputSerial_() : 0);
    connection_.flush();
}

}  // namespace kalbex
