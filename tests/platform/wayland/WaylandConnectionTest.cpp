/*
 * Checks what a connection learns from the compositor: the globals it binds, the outputs it
 * describes and the message it builds for protocols that are absent. Most tests open their own
 * connection to the running sway session and look outputs up by name through find. The message
 * test needs no connection, and another uses a socket path that does not exist. The last test
 * changes the desktop through swaymsg and waits for the connection to follow.
 */
#include "platform/wayland/WaylandConnection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::swaymsg;
using test::waitUntil;

// The result points into the vector passed in, so that vector must outlive it; null means no
// output has that name.
const WaylandOutputInfo* find(const std::vector<WaylandOutputInfo>& outputs, const std::string& name) {
    auto it = std::find_if(outputs.begin(), outputs.end(), [&](const auto& o) { return o.name == name; });
    return it == outputs.end() ? nullptr : &*it;
}

TEST(WaylandConnectionTest, BindsEverythingTheProgramUsesOnSway) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    EXPECT_EQ(connection.missingProtocols(), "");
    EXPECT_NE(connection.compositor(), nullptr);
    EXPECT_NE(connection.shm(), nullptr);
    EXPECT_NE(connection.seat(), nullptr);
    EXPECT_NE(connection.dataDeviceManager(), nullptr);
    EXPECT_NE(connection.xdgOutputManager(), nullptr);
    EXPECT_NE(connection.layerShell(), nullptr);
    EXPECT_NE(connection.screencopyManager(), nullptr);
    EXPECT_NE(connection.virtualPointerManager(), nullptr);
    EXPECT_NE(connection.dataControlManager(), nullptr);
}

TEST(WaylandConnectionTest, DescribesBothOutputsAtTheirLogicalPlaceAndPhysicalMode) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    std::vector<WaylandOutputInfo> outputs = connection.outputs();
    ASSERT_EQ(outputs.size(), 2u);
    const WaylandOutputInfo* left = find(outputs, "HEADLESS-1");
    const WaylandOutputInfo* right = find(outputs, "HEADLESS-2");
    ASSERT_TRUE(left && right);
    // Compared as one list, so a failure prints all the values together: place, logical size, mode
    // size, scale.
    EXPECT_EQ((std::vector<int>{left->x, left->y, left->logicalWidth, left->logicalHeight, left->modeWidth,
                                left->modeHeight, left->scale}),
              (std::vector<int>{0, 0, 1920, 1080, 1920, 1080, 1}));
    // At scale 2 the 1920x1080 mode covers 960x540 logical units, while x stays 1920, the logical
    // width of the left output.
    EXPECT_EQ((std::vector<int>{right->x, right->y, right->logicalWidth, right->logicalHeight,
                                right->modeWidth, right->modeHeight, right->scale}),
              (std::vector<int>{1920, 0, 960, 540, 1920, 1080, 2}));
    // globalName is the key for connection.output(), so two outputs must not share one.
    EXPECT_NE(left->globalName, right->globalName);
    EXPECT_NE(connection.output(left->globalName), nullptr);
}

TEST(WaylandConnectionTest, NamesExactlyWhatTheCompositorLacksOnOneLine) {
    struct Case {
        std::vector<std::string> missing;
        std::string line;
    };
    const std::string tail = "; Kalbex needs a wlroots-based compositor such as sway, or an X11 session";
    // Entries are joined by commas with "and" before the last, each as a description followed by
    // its interface name; the tail comes once. An empty list gives an empty line, which is what
    // missingProtocols() returns on sway.
    const Case cases[] = {
        {{}, ""},
        {{"zwlr_screencopy_manager_v1"},
         "this Wayland compositor offers no screen capture (zwlr_screencopy_manager_v1)" + tail},
        {{"zwlr_layer_shell_v1", "zwlr_screencopy_manager_v1"},
         "this Wayland compositor offers no overlay layer (zwlr_layer_shell_v1) and no screen capture "
         "(zwlr_screencopy_manager_v1)" +
             tail},
        {{"wl_shm", "zxdg_output_manager_v1", "zwlr_layer_shell_v1"},
         "this Wayland compositor offers no shared-memory buffers (wl_shm), no output layout "
         "(zxdg_output_manager_v1) and no overlay layer (zwlr_layer_shell_v1)" +
             tail},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(WaylandConnection::describeMissing(c.missing), c.line);
    }
}

// The error has to name the socket that was tried, and the other calls stay usable: no outputs,
// and a roundtrip that returns false.
TEST(WaylandConnectionTest, ACompositorThatIsNotThereIsAnErrorNotACrash) {
    WaylandConnection connection("/nonexistent/wayland-socket");
    EXPECT_FALSE(connection.connected());
    EXPECT_NE(connection.error().find("/nonexistent/wayland-socket"), std::string::npos)
        << connection.error();
    EXPECT_TRUE(connection.outputs().empty());
    EXPECT_FALSE(connection.roundtrip());
}

// Last in the file: the output it adds stays on this desktop (sway 1.7 cannot remove one).
TEST(WaylandConnectionTest, FollowsOutputsThatChangeAndCome) {
    WaylandConnection connection;
    ASSERT_TRUE(connection.connected()) << connection.error();
    int changes = 0;
    connection.outputsChanged().connect([&] { ++changes; });
    // Returns a copy, because the pointer from find would dangle once the local vector is gone. It
    // asks the connection afresh on each call, so waits see updates.
    auto described = [&](const std::string& name) -> std::optional<WaylandOutputInfo> {
        auto outputs = connection.outputs();
        const WaylandOutputInfo* o = find(outputs, name);
        return o ? std::optional(*o) : std::nullopt;
    };

    ASSERT_TRUE(swaymsg({"output", "HEADLESS-2", "scale", "1.5"}));
    // 1920 / 1.5 = 1280 and 1080 / 1.5 = 720. Only the logical size follows the scale; the mode
    // stays 1920 wide.
    ASSERT_TRUE(waitUntil([&] { return described("HEADLESS-2")->logicalWidth == 1280; }));
    EXPECT_EQ(described("HEADLESS-2")->logicalHeight, 720);
    EXPECT_EQ(described("HEADLESS-2")->modeWidth, 1920);
    // A lower bound, since one command may be announced in more than one step.
    EXPECT_GE(changes, 1);

    changes = 0;
    // Going back to scale 2 makes HEADLESS-2 960 wide again, which the expected place of the new
    // output, 1920 + 960 = 2880, depends on.
    ASSERT_TRUE(swaymsg({"output", "HEADLESS-2", "scale", "2"}));
    ASSERT_TRUE(swaymsg({"create_output"}));
    ASSERT_TRUE(waitUntil([&] { return described("HEADLESS-3").has_value(); }));
    EXPECT_GE(changes, 1);
    // Placed right of the others by the compositor.
    EXPECT_EQ(described("HEADLESS-3")->x, 1920 + 960);
    EXPECT_EQ(described("HEADLESS-3")->logicalWidth, 1920);
    EXPECT_EQ(connection.outputs().size(), 3u);
    EXPECT_NE(connection.output(described("HEADLESS-3")->globalName), nullptr);
}

}  // namespace
}  // namespace kalbex
