/*
 * Reads and writes the clipboard from the event loop. The compositor announces an offer, then its
 * types, then which offer is the selection; the listeners collect these, and read() has the owner
 * write into a pipe that a Transfer watches until its end, its size limit or its deadline. The
 * data-control protocol, when present, replaces the seat's own selection for reading. writeText()
 * only stores the text and offers a source; the text leaves later, when a send event asks for it.
 */
#include "platform/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <wayland-client.h>

#include <QSocketNotifier>
#include <QTimer>
#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/wayland/WaylandConnection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace kalbex {

namespace {

// writeText offers these names for the same bytes; the send handler does not look at which one the
// reader chose.
constexpr const char* textTypes[] = {"text/plain;charset=utf-8", "text/plain", "UTF8_STRING", "TEXT",
                                     "STRING"};

// Writes all of `text` to the reader's pipe. The pipe is the reader's: a reader that stops reading
// gets what fitted within a second, never the main loop for longer.
void writeAll(int fd, const std::string& text) {
    // A blocking write to a full pipe would hold up the event loop, so waiting is left to the poll
    // below.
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

// One read in flight: the pipe's reading end, watched by the event loop.
struct WaylandClipboard::Transfer {
    int fd = -1;
    std::size_t maxBytes = 0;
    std::string bytes;
    std::function<void(Read)> done;
    std::unique_ptr<QSocketNotifier> notifier;
    QTimer deadline;

    ~Transfer() {
        // The notifier must stop watching before the descriptor closes, as its number can be given
        // to another file at once.
        notifier.reset();
        if (fd >= 0) {
            close(fd);
        }
    }
};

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
            auto* self = static_cast<WaylandClipboard*>(data);
            self->offers_.push_back(offer);
            // The offer's type events follow right behind, so the listener has to be in place
            // before this callback returns.
            wl_data_offer_add_listener(offer, &offerListener, self);
        },
    .enter = [](void*, wl_data_device*, std::uint32_t, wl_surface*, wl_fixed_t, wl_fixed_t,
                wl_data_offer*) {},
    .leave =
        [](void* data, wl_data_device*) {
            auto* self = static_cast<WaylandClipboard*>(data);
            // Offers of a drag land in offers_ as well; when the drag leaves, they go and the
            // clipboard's offer stays.
            self->dropOffers(self->selection_);
        },
    .motion = [](void*, wl_data_device*, std::uint32_t, wl_fixed_t, wl_fixed_t) {},
    .drop = [](void*, wl_data_device*) {},
    .selection = [](void* data, wl_data_device*,
                    wl_data_offer* offer) { static_cast<WaylandClipboard*>(data)->dropOffers(offer); },
};

const wl_data_offer_listener WaylandClipboard::offerListener = {
    .offer =
        [](void* data, wl_data_offer* offer, const char* type) {
            static_cast<WaylandClipboard*>(data)->offerTypes_[offer].emplace_back(type);
        },
    .source_actions = [](void*, wl_data_offer*, std::uint32_t) {},
    .action = [](void*, wl_data_offer*, std::uint32_t) {},
};

const zwlr_data_control_v1_listener WaylandClipboard::controlListener = {
    .data_offer =
        [](void* data, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer) {
            auto* self = static_cast<WaylandClipboard*>(data);
            self->controlOffers_.push_back(offer);
            zwlr_data_control_offer_v1_add_listener(offer, &controlOfferListener, self);
        },
    .selection =
        [](void* data, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer) {
            static_cast<WaylandClipboard*>(data)->dropControlOffers(offer);
        },
    .finished =
        [](void* data, zwlr_data_control_v1*) {
            // The compositor stopped it (the seat went): the seat's selection is all there is.
            auto* self = static_cast<WaylandClipboard*>(data);
            self->dropControlOffers(nullptr);
            // With control_ null, types() and read() turn to selection_.
            self->control_.reset();
        },
};

const zwlr_data_control_offer_v1_listener WaylandClipboard::controlOfferListener = {
    .offer =
        [](void* data, zwlr_data_control_offer_v1* offer, const char* type) {
            static_cast<WaylandClipboard*>(data)->offerTypes_[offer].emplace_back(type);
        },
};

WaylandClipboard::WaylandClipboard(WaylandConnection& connection, std::function<std::uint32_t()> inputSerial)
    : connection_(connection), inputSerial_(std::move(inputSerial)) {
    if (connection.dataDeviceManager() && connection.seat()) {
        device_.reset(
            wl_data_device_manager_get_data_device(connection.dataDeviceManager(), connection.seat()));
        wl_data_device_add_listener(device_.get(), &deviceListener, this);
    }
    if (connection.dataControlManager() && connection.seat()) {
        control_.reset(zwlr_data_control_manager_v1_get_data_control(connection.dataControlManager(),
                                                                     connection.seat()));
        zwlr_data_control_v1_add_listener(control_.get(), &controlListener, this);
    }
}

void WaylandClipboard::dropOffers(wl_data_offer* kept) {
    selection_ = kept;
    std::erase_if(offers_, [this, kept](wl_data_offer* offer) {
        if (offer == kept) {
            return false;
        }
        // The types are keyed by the offer's address, which a later offer can get again; a stale
        // entry would mix its types into the new one's.
        offerTypes_.erase(offer);
        wl_data_offer_destroy(offer);
        return true;
    });
}

void WaylandClipboard::dropControlOffers(zwlr_data_control_offer_v1* kept) {
    controlSelection_ = kept;
    std::erase_if(controlOffers_, [this, kept](zwlr_data_control_offer_v1* offer) {
        if (offer == kept) {
            return false;
        }
        offerTypes_.erase(offer);
        zwlr_data_control_offer_v1_destroy(offer);
        return true;
    });
}

std::vector<std::string> WaylandClipboard::types() const {
    // While control_ exists its selection decides, even when that is null. It is told of changes
    // without keyboard focus, which the seat's selection requires.
    const void* offer = control_ ? static_cast<const void*>(controlSelection_) : selection_;
    auto found = offerTypes_.find(offer);
    return offer && found != offerTypes_.end() ? found->second : std::vector<std::string>{};
}

// Failures found before the pipe is set up call done at once, inside this call; later results
// arrive through finish() from the event loop.
void WaylandClipboard::read(const std::string& type, std::size_t maxBytes, std::chrono::milliseconds deadline,
                            std::function<void(Read)> done) {
    // The check also guards the requests below: types() is empty when there is no selection, so
    // reaching them means the offer is not null.
    const std::vector<std::string> offered = types();
    if (std::find(offered.begin(), offered.end(), type) == offered.end()) {
        done({{}, "the clipboard does not offer " + type});
        return;
    }
    int fds[2];
    if (pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) {
        done({{}, std::string("no pipe for the clipboard: ") + std::strerror(errno)});
        return;
    }
    if (control_) {
        zwlr_data_control_offer_v1_receive(controlSelection_, type.c_str(), fds[1]);
    } else {
        wl_data_offer_receive(selection_, type.c_str(), fds[1]);
    }
    connection_.flush();
    // The owner has its own copy of the writing end now: ours goes, so its closing ends the read.
    close(fds[1]);

    auto transfer = std::make_unique<Transfer>();
    Transfer* t = transfer.get();
    t->fd = fds[0];
    t->maxBytes = maxBytes;
    t->done = std::move(done);
    t->notifier = std::make_unique<QSocketNotifier>(t->fd, QSocketNotifier::Read);
    QObject::connect(t->notifier.get(), &QSocketNotifier::activated, [this, t] {
        char chunk[65536];
        for (;;) {
            const ssize_t n = ::read(t->fd, chunk, sizeof chunk);
            if (n > 0) {
                // Checked before the bytes are added, so no more than maxBytes is held. With a
                // limit of 100000, a first chunk of 65536 fits and a second of 40000 would make
                // 105536, which ends the read with an error; exactly 100000 passes.
                if (t->bytes.size() + std::size_t(n) > t->maxBytes) {
                    finish(t, {{},
                               "the clipboard's content is larger than " + std::to_string(t->maxBytes) +
                                   " bytes"});
                    return;
                }
                t->bytes.append(chunk, std::size_t(n));
            } else if (n == 0) {
                // End of file: the writing end is closed, so the content is taken as complete,
                // possibly empty.
                finish(t, {std::move(t->bytes), std::nullopt});
                return;
            } else if (errno == EINTR) {
                continue;
            } else if (errno == EAGAIN) {
                return;
            } else {
                finish(t, {{}, std::string("the clipboard could not be read: ") + std::strerror(errno)});
                return;
            }
        }
    });
    t->deadline.setSingleShot(true);
    QObject::connect(&t->deadline, &QTimer::timeout, [this, t, deadline] {
        finish(t, {{},
                   "the program that owns the clipboard sent no more within " +
                       std::to_string(deadline.count()) + " ms"});
    });
    // Started once and not renewed by arriving data, so it limits the whole transfer.
    t->deadline.start(deadline);
    transfers_.push_back(std::move(transfer));
}

// The first outcome wins: the transfer leaves transfers_ at once, so a later call finds nothing
// and done runs at most once.
void WaylandClipboard::finish(Transfer* transfer, Read read) {
    auto found = std::find_if(transfers_.begin(), transfers_.end(),
                              [transfer](const auto& t) { return t.get() == transfer; });
    if (found == transfers_.end()) {
        return;
    }
    // Signals of its own notifier and timer may be running: it goes on the next turn.
    std::shared_ptr<Transfer> done(std::move(*found));
    transfers_.erase(found);
    // The object lives until the next turn, so its signals are silenced now; a pipe at its end
    // would keep reporting that it is readable.
    done->notifier->setEnabled(false);
    done->deadline.stop();
    // The empty function is only there to hold a reference until then.
    QTimer::singleShot(0, [done] {});
    // Called last, with the list already in order, so done may start another read().
    done->done(std::move(read));
}

// Pending reads are dropped without calling done. Offers go before the objects that introduced
// them, and the flush sends the destroy requests.
WaylandClipboard::~WaylandClipboard() {
    transfers_.clear();
    dropControlOffers(nullptr);
    control_.reset();
    dropOffers(nullptr);
    source_.reset();
    device_.reset();
    connection_.flush();
}

// The text must outlast this call, since send reads text_ each time a client asks for it. A new
// text also gets a new source, and the reset destroys the old one.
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
    // The compositor can use the serial of an input event to judge whether this client may set the
    // selection; 0 is sent when no function for serials was given.
    wl_data_device_set_selection(device_.get(), source_.get(), inputSerial_ ? inputSerial_() : 0);
    connection_.flush();
}

}  // namespace kalbex
