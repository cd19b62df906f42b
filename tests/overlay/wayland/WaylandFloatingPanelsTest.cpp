// The floating panels of a pass on the test desktop's compositor (tests/wayland-session), shown by
// the presenter as subsurfaces of the overlay under the pointer: the compositor gives them the
// pointer over them (a virtual pointer of the test's own), and once hidden they leave no surface
// behind.

#include <gtest/gtest.h>
#include <wayland-client.h>

#include <QCoreApplication>
#include <algorithm>
#include <functional>

#include "controller/ControllerFixture.h"
#include "overlay/wayland/WaylandLayerShellRole.h"
#include "overlay/wayland/WaylandOverlayInput.h"
#include "overlay/wayland/WaylandOverlayPresenter.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "panels/TolerancePanel.h"
#include "panels/ToolPalette.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"
#include "platform/wayland/support/VirtualSeat.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

class WaylandFloatingPanelsTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        ASSERT_TRUE(connection.connected()) << connection.error();
        displays = WaylandDisplays(connection).displays();
        ASSERT_EQ(displays.size(), 2u) << "the session's desktop has two outputs";
        seat = std::make_unique<test::VirtualSeat>(test::outputLayout(connection.outputs()));
        ASSERT_TRUE(seat->ready()) << seat->error();
        ASSERT_TRUE(waitUntil([&] { return connection.seatCapabilities() & WL_SEAT_CAPABILITY_POINTER; }));
        presenter = std::make_unique<WaylandOverlayPresenter>(
            connection, WaylandLayerShellRole::maker(connection.layerShell()),
            [this](const DisplayGeometry& d) { return connection.output(d.id); }, nullptr);
        activatePass();
        presenter->present(displays, *controller);
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(presenter->surfaces().begin(), presenter->surfaces().end(),
                               [](const auto& s) { return s->shown(); });
        }));
        // The panels open on the display under the pointer: the 2x one.
        ASSERT_TRUE(pointerReaches(away, [&] { return onOverlay(); }));
    }

    void TearDown() override {
        presenter.reset();
        seat.reset();
        ControllerTest::TearDown();
    }

    // A point of the 2x display, from its top left corner, in the compositor's layout.
    QPointF layoutPoint(QPointF at) const {
        for (const WaylandOutputInfo& o : connection.outputs()) {
            if (o.globalName == displays[1].id) {
                return QPointF(o.x, o.y) + at;
            }
        }
        ADD_FAILURE() << "the 2x display has no output";
        return {};
    }

    // The centre of a frame in global points on the 2x display, from the display's top left corner.
    QPointF centreOf(const Rect& frame) const {
        const Rect& d = displays[1].frame;
        return {frame.midX() - d.minX(), d.maxY() - frame.midY()};
    }

    // Moves the pointer to `at` on the 2x display until `arrived` holds there. A surface mapped or
    // unmapped under a resting pointer is entered at its next motion, so each try moves it a little.
    // Each move is handled in a turn of the loop of its own, as the compositor's events are: what
    // the panels left for the next turn (their reveal) has run by then.
    bool pointerReaches(QPointF at, const std::function<bool()>& arrived = {}) {
        bool nudge = false;
        return waitUntil([&] {
            seat->moveTo(layoutPoint(at + QPointF(nudge ? 0.5 : 0, 0)));
            nudge = !nudge;
            QCoreApplication::processEvents();
            if (!seat->sync() || !connection.roundtrip()) {
                return false;
            }
            return arrived ? arrived() : true;
        });
    }

    // Whether the pointer is on the 2x display's overlay itself.
    bool onOverlay() const {
        const auto at = presenter->input().pointerPosition();
        return at && at->first == presenter->surfaces()[1]->surface();
    }

    const QPointF away{480, 100};  // on the 2x display's overlay, clear of both panels

    WaylandConnection connection;
    std::vector<DisplayGeometry> displays;
    std::unique_ptr<test::VirtualSeat> seat;
    std::unique_ptr<WaylandOverlayPresenter> presenter;
};

TEST_F(WaylandFloatingPanelsTest, APanelTakesThePointerOverItAndLeavesNoSurfaceOnceHidden) {
    struct Panel {
        const char* name;
        void (*show)(WaylandOverlayPresenter&, AppController&);
        void (*hide)(WaylandOverlayPresenter&);
        Rect (*frame)(const Rect& visibleFrame);
        // Where the presenter says the panel is; null for a panel it does not report.
        Rect (*shownFrame)(const WaylandOverlayPresenter&);
    } panels[] = {
        {"tool palette", [](WaylandOverlayPresenter& p, AppController& c) { p.showPalette(c); },
         [](WaylandOverlayPresenter& p) { p.hidePalette(); }, ToolPaletteLayout::frame,
         [](const WaylandOverlayPresenter& p) { return p.paletteFrame(); }},
        {"tolerance panel", [](WaylandOverlayPresenter& p, AppController& c) { p.showTolerancePanel(c); },
         [](WaylandOverlayPresenter& p) { p.hideTolerancePanel(); }, TolerancePanelLayout::frame, nullptr},
    };
    for (const Panel& panel : panels) {
        SCOPED_TRACE(panel.name);
        const Rect frame = panel.frame(displays[1].frame);
        const QPointF centre = centreOf(frame);
        panel.show(*presenter, *controller);

        // Over the panel the pointer reaches its widget, which reports the hover; beside the panel
        // the overlay has it again.
        ASSERT_TRUE(pointerReaches(centre, [&] { return controller->paletteHovered(); }))
            << "the pointer never reached the panel";
        EXPECT_FALSE(presenter->input().pointerPosition().has_value());
        if (panel.shownFrame) {
            EXPECT_EQ(panel.shownFrame(*presenter), frame);
        }
        ASSERT_TRUE(pointerReaches(away, [&] { return onOverlay(); }));
        EXPECT_FALSE(controller->paletteHovered());

        // Hidden under the pointer: the hover ends and the overlay gets the pointer where the panel
        // was at once; the surface goes once the panel has faded out.
        ASSERT_TRUE(pointerReaches(centre, [&] { return controller->paletteHovered(); }));
        panel.hide(*presenter);
        ASSERT_TRUE(connection.roundtrip());  // the compositor has what the hide committed
        seat->moveTo(layoutPoint(centre + QPointF(0, 0.5)));
        ASSERT_TRUE(seat->sync() && connection.roundtrip());
        EXPECT_TRUE(onOverlay()) << "the hidden panel still takes the pointer";
        EXPECT_FALSE(controller->paletteHovered());
        if (panel.shownFrame) {
            EXPECT_TRUE(waitUntil([&] { return panel.shownFrame(*presenter).isEmpty(); }))
                << "the panel's surface is still there";
        }
    }
}

// The panels' logic goes before their surfaces: a surface that goes under the pointer tells the
// panel's widget nothing more (the sanitizer build sees any call into the gone panel).
TEST_F(WaylandFloatingPanelsTest, ThePresenterGoesWithThePointerOnAPanel) {
    presenter->showTolerancePanel(*controller);
    const QPointF centre = centreOf(TolerancePanelLayout::frame(displays[1].frame));
    ASSERT_TRUE(pointerReaches(centre, [&] { return controller->paletteHovered(); }));
    presenter.reset();
    // The compositor hands the pointer on to what is below without the panel's surface.
    EXPECT_TRUE(seat->sync() && connection.roundtrip());
}

}  // namespace
}  // namespace kalbex
