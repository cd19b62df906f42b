// Reading what another program put on the clipboard: the bytes it sends, or the reason when it sends
// too much or never finishes, while the main loop keeps running. The other program is a data-control
// source on a connection of the test's own, which needs no input serial to take the selection.

#include "platform/wayland/WaylandClipboard.h"

#include <fcntl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace kalbex {
namespace {

using namespace std::chrono_literals;
using test::waitUntil;

// Offers `types` on the clipboard; each request for the content gets `content` and the pipe's end,
// or, when `hold` is set, nothing at all until the source goes.
class ClipboardOwner {
  public:
    ClipboardOwner(std::vector<std::string> types, std::string content, bool hold)
        : content_(std::move(content)), hold_(hold) {
        control_ = zwlr_data_control_manager_v1_get_data_control(connection_.dataControlManager(),
                                                                 connection_.seat());
        source_ = zwlr_data_control_manager_v1_create_data_source(connection_.dataControlManager());
        zwlr_data_control_source_v1_add_listener(source_, &listener, this);
        for (const std::string& type : types) {
            zwlr_data_control_source_v1_offer(source_, type.c_str());
        }
        zwlr_data_control_v1_set_selection(control_, source_);
        connection_.roundtrip();
    }
    ~ClipboardOwner() {
        for (int fd : held_) {
            close(fd);
        }
        zwlr_data_control_source_v1_destroy(source_);
        // What the compositor still says about its own offers comes first: an offer made for a
        // destroyed object would leak.
        connection_.roundtrip();
        for (zwlr_data_control_offer_v1* offer : offers_) {
            zwlr_data_control_offer_v1_destroy(offer);
        }
        zwlr_data_control_v1_destroy(control_);
        connection_.roundtrip();
    }

  private:
    static const zwlr_data_control_source_v1_listener listener;
    static const zwlr_data_control_v1_listener controlListener;

    WaylandConnection connection_;
    zwlr_data_control_v1* control_ = nullptr;
    zwlr_data_control_source_v1* source_ = nullptr;
    std::string content_;
    bool hold_;
    std::vector<int> held_;
    std::vector<zwlr_data_control_offer_v1*> offers_;
};

const zwlr_data_control_v1_listener ClipboardOwner::controlListener = {
    .data_offer =
        [](void* data, zwlr_data_control_v1*, zwlr_data_control_offer_v1* offer) {
            static_cast<ClipboardOwner*>(data)->offers_.push_back(offer);
        },
    .selection = [](void*, zwlr_data_control_v1*, zwlr_data_control_offer_v1*) {},
    .finished = [](void*, zwlr_data_control_v1*) {},
};

const zwlr_data_control_source_v1_listener ClipboardOwner::listener = {
    .send =
        [](void* data, zwlr_data_control_source_v1*, const char*, std::int32_t fd) {
            auto* self = static_cast<ClipboardOwner*>(data);
            if (self->hold_) {
                self->held_.push_back(fd);
                return;
            }
            // Small enough for the pipe: written at once, never waiting for the reader, which runs
            // on this same loop.
            EXPECT_EQ(write(fd, self->content_.data(), self->content_.size()),
                      ssize_t(self->content_.size()));
            close(fd);
        },
    .cancelled = [](void*, zwlr_data_control_source_v1*) {},
};

// Waits until the clipboard lists the owner's types.
bool offered(const WaylandClipboard& clipboard, const std::string& type) {
    return waitUntil([&] {
        const auto types = clipboard.types();
        return std::find(types.begin(), types.end(), type) != types.end();
    });
}

TEST(WaylandClipboardTest, ReadsTheOwnersBytesOrSaysWhyNotWithoutHoldingTheLoop) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    WaylandClipboard clipboard(connection, [] { return 0u; });
    // The test's loop never sleeps, where the connection would send what waits.
    connection.flush();
    const std::string png = "\x89PNG\r\n\x1a\n" + std::string(3000, 'x');

    struct Case {
        const char* name;
        bool hold;
        std::size_t maxBytes;
        std::optional<std::string> bytes;  // absent: a failure
        const char* failure;               // what the failure names
    } cases[] = {
        {"whole", false, 4096, png, ""},
        {"too large", false, 1000, std::nullopt, "larger than 1000 bytes"},
        {"never finished", true, 4096, std::nullopt, "within 300 ms"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The owner before goes first: its offer must not be taken for this one's.
        ASSERT_TRUE(waitUntil([&] { return clipboard.types().empty(); }));
        ClipboardOwner owner({"text/plain", "image/png"}, png, c.hold);
        ASSERT_TRUE(offered(clipboard, "image/png"));
        EXPECT_EQ(clipboard.types(), (std::vector<std::string>{"text/plain", "image/png"}));

        std::optional<WaylandClipboard::Read> read;
        int ticks = 0;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] { ++ticks; });
        tick.start(10);
        clipboard.read("image/png", c.maxBytes, 300ms,
                       [&](WaylandClipboard::Read r) { read = std::move(r); });
        ASSERT_TRUE(waitUntil([&] { return read.has_value(); }, 5s)) << "no answer";
        if (c.bytes) {
            EXPECT_EQ(read->failure, std::nullopt);
            EXPECT_EQ(read->bytes, *c.bytes);
        } else {
            ASSERT_TRUE(read->failure);
            EXPECT_NE(read->failure->find(c.failure), std::string::npos) << *read->failure;
            EXPECT_TRUE(read->bytes.empty());
        }
        if (c.hold) {
            EXPECT_GE(ticks, 10) << "the main loop waited for the owner";
        }
    }
}

TEST(WaylandClipboardTest, ATypeNotOfferedAndAReadOutlivedByNothingAnswerOnceOrNever) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    ClipboardOwner owner({"text/plain"}, "words", true);
    std::optional<WaylandClipboard::Read> read;
    {
        WaylandClipboard clipboard(connection, [] { return 0u; });
        connection.flush();
        ASSERT_TRUE(offered(clipboard, "text/plain"));
        clipboard.read("image/png", 4096, 300ms, [&](WaylandClipboard::Read r) { read = std::move(r); });
        ASSERT_TRUE(read && read->failure);
        EXPECT_NE(read->failure->find("does not offer image/png"), std::string::npos);

        // The owner never answers; the clipboard goes before the deadline.
        read.reset();
        clipboard.read("text/plain", 4096, 300ms, [&](WaylandClipboard::Read r) { read = std::move(r); });
    }
    waitUntil([] { return false; }, 600ms);
    EXPECT_FALSE(read) << "a read answered after its clipboard was gone";
}

}  // namespace
}  // namespace kalbex
