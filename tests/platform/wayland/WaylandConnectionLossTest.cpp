// A program of its own: it ends the session's compositor.

#include <gtest/gtest.h>

#include <QProcess>
#include <optional>

#include "platform/qt/QtMainQueue.h"
#include "platform/wayland/WaylandCapture.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

// The loss is noticed while waitUntil runs, and from then on the connection keeps its error text,
// which later captures hand on as their reason.
TEST(WaylandConnectionLossTest, ACompositorThatGoesAwayBreaksTheConnectionOnceAndCapturesFail) {
    QtMainQueue queue;
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    WaylandDisplays displays(connection);
    WaylandCapture capture(connection, displays, queue);
    int lost = 0;
    connection.connectionLost().connect([&] { ++lost; });

    // sway leaves before it answers.
    QProcess::execute("swaymsg", {"exit"});
    ASSERT_TRUE(waitUntil([&] { return !connection.connected(); }));
    EXPECT_EQ(lost, 1);
    EXPECT_NE(connection.error().find("broke"), std::string::npos) << connection.error();
    // On a broken connection a roundtrip has to return false rather than wait for a reply.
    EXPECT_FALSE(connection.roundtrip());

    // A capture started after the loss still answers through its callback.
    std::optional<Result<std::vector<CapturedDisplay>>> result;
    capture.capture([&](Result<std::vector<CapturedDisplay>> r) { result = std::move(r); });
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_FALSE(result->ok());
    EXPECT_EQ(result->failure->reason, connection.error());
    // Counted again because neither the failed roundtrip nor the failed capture may announce the
    // loss a second time.
    EXPECT_EQ(lost, 1);
}

}  // namespace
}  // namespace kalbex
