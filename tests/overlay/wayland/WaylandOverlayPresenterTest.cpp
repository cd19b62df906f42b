// The overlays of a pass as layer surfaces on the test desktop's compositor (tests/wayland-session),
// over a controller with fake services: below the whole program, above a single surface.

#include "overlay/wayland/WaylandOverlayPresenter.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "controller/ControllerFixture.h"
#include "overlay/wayland/WaylandLayerShellRole.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

// Members are destroyed in reverse order, so declaring the connection before the presenter lets
// the presenter and its surfaces go while the connection they were built on still stands.
class WaylandOverlayPresenterTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests use the presenter
        // and both displays without checking them.
        ASSERT_TRUE(connection.connected()) << connection.error();
        displays = WaylandDisplays(connection).displays();
        ASSERT_EQ(displays.size(), 2u) << "the session's desktop has two outputs";
        // The lambda looks up a display's output by id at the time the presenter asks for it.
        presenter = std::make_unique<WaylandOverlayPresenter>(
            connection, WaylandLayerShellRole::maker(connection.layerShell()),
            [this](const DisplayGeometry& d) { return connection.output(d.id); }, nullptr);
    }

    // Also true for an empty list, so waiting on it means something only once surfaces exist. It
    // is polled because the compositor answers some time after present() has returned.
    bool allShown() const {
        for (const auto& surface : presenter->surfaces()) {
            if (!surface->shown()) {
                return false;
            }
        }
        return true;
    }

    WaylandConnection connection;
    std::vector<DisplayGeometry> displays;
    std::unique_ptr<WaylandOverlayPresenter> presenter;
};

TEST_F(WaylandOverlayPresenterTest, OneShownSurfacePerOutputTakesTheInputDuringAPassAndLetsItGoAfter) {
    activatePass();
    presenter->present(displays, *controller);
    ASSERT_EQ(presenter->surfaces().size(), 2u);
    // Surfaces come in the order of the displays handed in, and they take the pointer before the
    // wait for the compositor begins.
    for (std::size_t i = 0; i < displays.size(); ++i) {
        EXPECT_EQ(presenter->surfaces()[i]->geometry(), displays[i]);
        EXPECT_TRUE(presenter->surfaces()[i]->takesPointer());
    }
    EXPECT_TRUE(waitUntil([&] { return allShown(); })) << "the compositor never showed a painted buffer";

    controller->deactivate();
    // This only stops the surfaces from taking the pointer. They stay open until a present() that
    // no longer lists their display drops them.
    presenter->setInteractive(false);
    for (const auto& surface : presenter->surfaces()) {
        EXPECT_FALSE(surface->takesPointer());
        EXPECT_FALSE(surface->closed());
    }
    presenter->present({}, *controller);
    EXPECT_TRUE(presenter->surfaces().empty());
}

TEST_F(WaylandOverlayPresenterTest, ASurfaceOverAnUnchangedDisplayIsKeptAndTheOthersGo) {
    activatePass();
    presenter->present(displays, *controller);
    ASSERT_EQ(presenter->surfaces().size(), 2u);
    // Kept for its address alone, to tell a reused surface from a new one.
    const WaylandOverlaySurface* left = presenter->surfaces()[0].get();
    ASSERT_TRUE(waitUntil([&] { return allShown(); }));

    // The first display is unchanged, so its surface stays the same object; the second is no
    // longer listed, so its surface goes.
    presenter->present({displays[0]}, *controller);
    ASSERT_EQ(presenter->surfaces().size(), 1u);
    EXPECT_EQ(presenter->surfaces()[0].get(), left);
    EXPECT_TRUE(presenter->surfaces()[0]->takesPointer());

    // After the pass nothing takes the pointer: the next pass makes its surfaces anew.
    controller->deactivate();
    presenter->setInteractive(false);
    activatePass();
    presenter->present(displays, *controller);
    ASSERT_EQ(presenter->surfaces().size(), 2u);
    EXPECT_NE(presenter->surfaces()[0].get(), left);
    EXPECT_TRUE(waitUntil([&] { return allShown(); }));
}

TEST_F(WaylandOverlayPresenterTest, ThePaletteIsShownAsASurfaceInsideADisplay) {
    activatePass();
    presenter->present(displays, *controller);
    ASSERT_TRUE(waitUntil([&] { return allShown(); }));
    presenter->showPalette(*controller);
    // The frame is empty at first, so its geometry is read only after this wait.
    ASSERT_TRUE(waitUntil([&] { return !presenter->paletteFrame().isEmpty(); }));
    const Rect frame = presenter->paletteFrame();
    // One display has to hold the whole frame: a palette straddling the two outputs fails.
    EXPECT_TRUE(std::any_of(displays.begin(), displays.end(),
                            [&](const DisplayGeometry& d) { return d.frame.contains(frame); }))
        << frame.x << ", " << frame.y << ", " << frame.width << " x " << frame.height;
}

}  // namespace
}  // namespace kalbex
