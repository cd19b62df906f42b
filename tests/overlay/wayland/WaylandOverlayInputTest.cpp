// The seat's input over a pass's overlay surfaces on the test desktop's compositor
// (tests/wayland-session: a 1x output and a 2x one on its right), driven by a virtual pointer and
// keyboard of the test's own and read as the Qt events each overlay's view gets.

#include "overlay/wayland/WaylandOverlayInput.h"

#include <gtest/gtest.h>
#include <linux/input-event-codes.h>
#include <wayland-client.h>

#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <cstring>
#include <ostream>

#include "controller/ControllerFixture.h"
#include "overlay/wayland/WaylandLayerShellRole.h"
#include "overlay/wayland/WaylandOverlaySurface.h"
#include "platform/qt/QtCoordinates.h"
#include "platform/wayland/WaylandConnection.h"
#include "platform/wayland/WaylandDisplays.h"
#include "platform/wayland/WaylandShmBuffer.h"
#include "platform/wayland/support/VirtualSeat.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::waitUntil;

// One pointer or key event as an overlay's view got it.
struct Received {
    // Fields that do not apply to an event keep their defaults, and equality compares them as
    // well. The order matters: the mouse helpers below fill the first four by position.
    QEvent::Type type = QEvent::None;
    QPointF at = {};
    Qt::MouseButton button = Qt::NoButton;
    Qt::MouseButtons buttons = {};
    int key = 0;
    QString text = {};
    Qt::KeyboardModifiers modifiers = {};
    quint32 nativeScanCode = 0;
    bool autoRepeat = false;

    // Compares member by member, so a wrong modifier, scan code or repeat flag fails a test just
    // as a wrong position does.
    friend bool operator==(const Received&, const Received&) = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// Received. Without it a failure would print raw bytes.
void PrintTo(const Received& r, std::ostream* os) {
    *os << "{type " << int(r.type);
    // Mouse records leave key at 0, which selects the other format. The key prints in hexadecimal,
    // and the stream goes back to decimal for the numbers after it.
    if (r.key) {
        *os << ", key " << std::hex << r.key << std::dec << " '" << r.text.toStdString() << "' modifiers "
            << r.modifiers.toInt() << " scan code " << r.nativeScanCode << (r.autoRepeat ? " repeated" : "");
    } else {
        *os << " at (" << r.at.x() << ", " << r.at.y() << ") button " << int(r.button) << " buttons "
            << r.buttons.toInt();
    }
    *os << "}";
}

// Qt reports no single button for a move, while buttons holds those kept down during a drag.
Received move(QPointF at, Qt::MouseButtons buttons = {}) {
    return {QEvent::MouseMove, at, Qt::NoButton, buttons};
}
Received press(QPointF at) {
    // In Qt's convention the held buttons already include the one being pressed, and on release
    // they no longer include the one let go.
    return {QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton};
}
Received release(QPointF at) {
    return {QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton};
}
// The repeat flag comes before the modifiers, so a shifted key has to pass false for it
// explicitly.
Received key(QEvent::Type type, int qtKey, std::uint32_t evdevKey, QString text, bool autoRepeat = false,
             Qt::KeyboardModifiers modifiers = {}) {
    Received r{type};
    r.key = qtKey;
    r.text = std::move(text);
    r.modifiers = modifiers;
    // The evdev code for A is 30, so the expected scan code is 38.
    r.nativeScanCode = evdevKey + 8;  // an X keycode
    r.autoRepeat = autoRepeat;
    return r;
}

// Keeps every pointer and key event that reaches the view it watches; lets them through.
class Recorder : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        // Other event types, such as paints and enter events, are not logged. An empty log
        // therefore says nothing about them.
        if (event->type() == QEvent::MouseMove || event->type() == QEvent::MouseButtonPress ||
            event->type() == QEvent::MouseButtonRelease) {
            auto* e = static_cast<QMouseEvent*>(event);
            // position() is relative to the watched view, so it can be compared with a point on
            // the display.
            events.push_back({e->type(), e->position(), e->button(), e->buttons()});
        } else if (event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) {
            auto* e = static_cast<QKeyEvent*>(event);
            Received r{e->type()};
            r.key = e->key();
            r.text = e->text();
            r.modifiers = e->modifiers();
            r.nativeScanCode = e->nativeScanCode();
            r.autoRepeat = e->isAutoRepeat();
            events.push_back(r);
        }
        return false;
    }

    std::vector<Received> keys(int qtKey) const {
        std::vector<Received> found;
        // Leaves out the events of other keys, such as Shift itself. Mouse records have key 0, so
        // qtKey must be a real key.
        std::copy_if(events.begin(), events.end(), std::back_inserter(found),
                     [&](const Received& r) { return r.key == qtKey; });
        return found;
    }
    std::size_t repeatedPresses() const {
        // Counts presses alone: one repeat is logged as a release and a press but adds one here.
        return std::size_t(std::count_if(events.begin(), events.end(), [](const Received& r) {
            return r.type == QEvent::KeyPress && r.autoRepeat;
        }));
    }

    std::vector<Received> events;
};

// The calls a floating panel's surface gets.
struct TargetCall {
    // The one field without a default, so every call has to name its kind. The rest can be left
    // out, as for a pointer that left.
    enum Kind { entered, moved, clicked, left } kind;
    QPointF at = {};
    Qt::MouseButton button = Qt::NoButton;
    bool pressed = false;
    Qt::MouseButtons buttons = {};

    friend bool operator==(const TargetCall&, const TargetCall&) = default;
};

void PrintTo(const TargetCall& c, std::ostream* os) {
    *os << "{" << int(c.kind) << " at (" << c.at.x() << ", " << c.at.y() << ") button " << int(c.button)
        << (c.pressed ? " pressed" : "") << " buttons " << c.buttons.toInt() << "}";
}

// Stands in for a panel's widget and keeps the calls in the order they came. The points are
// relative to the panel's own top left corner.
class RecordingTarget : public WaylandOverlayInput::PointerTarget {
  public:
    void pointerEntered(QPointF at) override { calls.push_back({TargetCall::entered, at}); }
    void pointerMoved(QPointF at, Qt::MouseButtons buttons) override {
        calls.push_back({TargetCall::moved, at, Qt::NoButton, false, buttons});
    }
    void pointerButton(QPointF at, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons) override {
        calls.push_back({TargetCall::clicked, at, button, pressed, buttons});
    }
    void pointerLeft() override { calls.push_back({TargetCall::left}); }

    std::vector<TargetCall> calls;
};

// Joins a real compositor connection, a virtual seat that plays the devices and the input under
// test. SetUp builds the input before any overlay exists; a test then calls showOverlays(), sends
// input through the seat, and calls settle() before it reads the logs.
class WaylandOverlayInputTest : public fakes::ControllerTest {
  protected:
    struct Overlay {
        // On the heap because the view keeps a plain pointer to it as its event filter: moving the
        // Overlay into the vector must not move the recorder. Declared before the surface, it also
        // outlives the view it watches.
        std::unique_ptr<Recorder> log = std::make_unique<Recorder>();
        std::unique_ptr<WaylandOverlaySurface> surface;
    };

    void SetUp() override {
        ControllerTest::SetUp();
        // A fatal failure here skips the test body but still runs TearDown, which therefore has to
        // work with members that were not yet created.
        ASSERT_TRUE(connection.connected()) << connection.error();
        displays = WaylandDisplays(connection).displays();
        outputs = connection.outputs();
        ASSERT_EQ(displays.size(), 2u) << "the session's desktop has two outputs";
        ASSERT_EQ(outputOf(displays[1]).scale, 2) << "the second output is at 2x";
        seat = std::make_unique<test::VirtualSeat>(test::outputLayout(outputs));
        ASSERT_TRUE(seat->ready()) << seat->error();
        constexpr std::uint32_t both = WL_SEAT_CAPABILITY_POINTER | WL_SEAT_CAPABILITY_KEYBOARD;
        // Compares with the whole mask, since a plain non-zero test would accept one device. The
        // pointer bit is 1 and the keyboard bit 2, so a pointer alone gives 1, not 3.
        ASSERT_TRUE(waitUntil([&] { return (connection.seatCapabilities() & both) == both; }))
            << "the seat never got the virtual pointer and keyboard";
        activatePass();
        // Searches the overlays at the time of each call, so those added later are found. A
        // surface that is not an overlay, such as a panel's, gives null.
        input = std::make_unique<WaylandOverlayInput>(connection, [this](wl_surface* s) -> OffscreenOverlay* {
            for (const Overlay& o : overlays) {
                if (o.surface->surface() == s) {
                    return &o.surface->overlay();
                }
            }
            return nullptr;
        });
    }

    void TearDown() override {
        // The input goes first because its lookup reads the overlays. The connection, used by
        // everything here, is a member and goes after TearDown.
        input.reset();
        overlays.clear();
        seat.reset();
        ControllerTest::TearDown();
    }

    const WaylandOutputInfo& outputOf(const DisplayGeometry& display) {
        // Gives the failure path something to return a reference to. ASSERT macros cannot be used
        // in a function that returns a value, so the failure is added and the function goes on.
        static WaylandOutputInfo none;
        for (const WaylandOutputInfo& o : outputs) {
            if (o.globalName == display.id) {
                return o;
            }
        }
        ADD_FAILURE() << "no output for display " << display.id;
        return none;
    }

    // A point of the display, in its logical coordinates, in the compositor's layout.
    QPointF layoutPoint(std::size_t display, QPointF at) {
        const WaylandOutputInfo& o = outputOf(displays[display]);
        // For an output placed at (1280, 0), the point (100.5, 50.5) becomes (1380.5, 50.5).
        // Positions are logical, so the output's scale plays no part.
        return QPointF(o.x, o.y) + at;
    }

    // Overlays over the displays, each shown by the compositor, their logs empty.
    void showOverlays(std::initializer_list<std::size_t> which) {
        // The overlays are stored in the order asked for, not by display number: after
        // showOverlays({1}) the 2x display's overlay is overlays[0].
        for (std::size_t i : which) {
            const DisplayGeometry& d = displays[i];
            Overlay o;
            o.surface = std::make_unique<WaylandOverlaySurface>(
                connection, WaylandLayerShellRole::maker(connection.layerShell()), connection.output(d.id), d,
                controller, OverlayViewHost{}, QtCoordinates::current().toQt(d.frame).topLeft());
            o.surface->overlay().view().installEventFilter(o.log.get());
            overlays.push_back(std::move(o));
        }
        // A surface can get the pointer only once it is mapped, so input sent before this wait
        // could miss the overlay.
        ASSERT_TRUE(waitUntil([&] {
            return std::all_of(overlays.begin(), overlays.end(),
                               [](const Overlay& o) { return o.surface->shown(); });
        })) << "the compositor never showed the overlays";
        // Drops what arrived while the overlays were appearing, such as an enter under a resting
        // pointer.
        clearLogs();
    }

    void clearLogs() {
        for (Overlay& o : overlays) {
            // Empties the recorders in place, since the views' event filters still point to them.
            o.log->events.clear();
        }
    }

    // Everything the compositor sent for the input so far has been handled.
    bool settle() { return seat->sync() && connection.roundtrip(); }

    // Just sends the motion. The logs are ready to read after settle().
    void moveTo(std::size_t display, QPointF at) { seat->moveTo(layoutPoint(display, at)); }

    // Members are destroyed in reverse order, so the connection must stay first: the seat's user,
    // the overlays and the input all go before it.
    WaylandConnection connection;
    std::vector<WaylandOutputInfo> outputs;
    std::vector<DisplayGeometry> displays;
    std::unique_ptr<test::VirtualSeat> seat;
    std::vector<Overlay> overlays;
    std::unique_ptr<WaylandOverlayInput> input;
};

TEST_F(WaylandOverlayInputTest, ThePointerReachesTheOverlayUnderItAtItsLogicalPositionWithItsFraction) {
    showOverlays({0, 1});
    struct Case {
        const char* what;
        std::size_t display;
        QPointF at;
    } cases[] = {
        {"entering the 1x overlay", 0, {640, 360}},
        {"moving on it", 0, {641, 362}},
        {"entering the 2x overlay on a half point", 1, {100.5, 50.5}},
        {"one physical pixel on", 1, {101, 50.5}},
        {"its last pixel", 1, {959.5, 539.5}},
        {"back on the 1x overlay", 0, {10, 20}},
    };
    // The steps build on each other: whether a move enters a surface or continues on it depends on
    // where the step before left the pointer. At 2x a physical pixel is half a point, so on a 1920
    // pixel wide output the last column starts at 1919 / 2 = 959.5.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearLogs();
        moveTo(c.display, c.at);
        ASSERT_TRUE(settle());
        const std::vector<Received>& got = overlays[c.display].log->events;
        ASSERT_FALSE(got.empty());
        // An enter and a motion can both be reported as a move to the same point, so the number of
        // events is left open but each must match exactly.
        EXPECT_TRUE(std::all_of(got.begin(), got.end(), [&](const Received& r) { return r == move(c.at); }))
            << testing::PrintToString(got);
        // With two overlays, 1 - display is the index of the other one.
        EXPECT_TRUE(overlays[1 - c.display].log->events.empty());
        const auto position = input->pointerPosition();
        ASSERT_TRUE(position.has_value());
        EXPECT_EQ(position->first, overlays[c.display].surface->surface());
        EXPECT_EQ(position->second, c.at);
    }
}

TEST_F(WaylandOverlayInputTest, AClickReachesTheOverlayWithTheButtonHeldBetweenPressAndRelease) {
    showOverlays({1});
    moveTo(0, {300, 300});  // off the overlay first: the click starts with an enter
    ASSERT_TRUE(settle());
    // Taken after the pointer has settled off the overlay, so that a change below comes from the
    // input that follows.
    const std::uint32_t serialBefore = input->lastInputSerial();

    // The button follows without settling in between, so the press must land at the position that
    // the enter brought.
    moveTo(1, {200.5, 100});
    seat->button(BTN_LEFT, true);
    ASSERT_TRUE(settle());
    // The clipboard names the press by its serial.
    EXPECT_NE(input->lastInputSerial(), serialBefore);
    moveTo(1, {210, 100.5});
    seat->button(BTN_LEFT, false);
    ASSERT_TRUE(settle());

    std::vector<Received> got = overlays[0].log->events;
    // Merges neighbouring equal events, such as an enter and a motion at one point. Equal events
    // further apart stay, so the order is still checked.
    got.erase(std::unique(got.begin(), got.end()), got.end());
    EXPECT_EQ(got, (std::vector<Received>{move({200.5, 100}), press({200.5, 100}),
                                          move({210, 100.5}, Qt::LeftButton), release({210, 100.5})}));
}

TEST_F(WaylandOverlayInputTest, KeysGoToTheOverlayUnderThePointerThroughTheKeymapWithItsModifiers) {
    showOverlays({0, 1});
    for (std::size_t under : {0u, 1u}) {
        SCOPED_TRACE(under);
        moveTo(under, {50, 50});
        ASSERT_TRUE(settle());
        // Clears the move that brought the pointer here, because the other overlay's log is
        // compared as a whole and must stay empty.
        clearLogs();
        seat->tap(KEY_A);
        seat->key(KEY_LEFTSHIFT, true);
        seat->tap(KEY_A);
        // Released before the next round, whose first tap has to be unshifted again.
        seat->key(KEY_LEFTSHIFT, false);
        ASSERT_TRUE(settle());
        // Qt::Key_A is the same with and without Shift; the text and the modifiers tell the two
        // taps apart. Shift's own events are filtered out.
        EXPECT_EQ(overlays[under].log->keys(Qt::Key_A),
                  (std::vector<Received>{
                      key(QEvent::KeyPress, Qt::Key_A, KEY_A, "a"),
                      key(QEvent::KeyRelease, Qt::Key_A, KEY_A, "a"),
                      key(QEvent::KeyPress, Qt::Key_A, KEY_A, "A", false, Qt::ShiftModifier),
                      key(QEvent::KeyRelease, Qt::Key_A, KEY_A, "A", false, Qt::ShiftModifier),
                  }));
        EXPECT_TRUE(overlays[1 - under].log->events.empty())
            << testing::PrintToString(overlays[1 - under].log->events);
    }
}

TEST_F(WaylandOverlayInputTest, WithThePointerOverNoOverlayKeysGoToTheOneWithTheKeyboard) {
    showOverlays({0});
    moveTo(0, {50, 50});
    moveTo(1, {50, 50});  // leaves it for the bare 2x output
    ASSERT_TRUE(settle());
    EXPECT_FALSE(input->pointerPosition().has_value());
    clearLogs();
    seat->tap(KEY_B);
    ASSERT_TRUE(settle());
    // The whole log is compared, so a stray pointer event on the overlay would fail this as well.
    EXPECT_EQ(overlays[0].log->events,
              (std::vector<Received>{key(QEvent::KeyPress, Qt::Key_B, KEY_B, "b"),
                                     key(QEvent::KeyRelease, Qt::Key_B, KEY_B, "b")}));
}

TEST_F(WaylandOverlayInputTest, AHeldKeyRepeatsAsAutoRepeatedReleaseAndPressPairsUntilReleased) {
    showOverlays({0});
    moveTo(0, {50, 50});
    ASSERT_TRUE(settle());
    // Must come after settling, since the first entry is later expected to be the key press and
    // not the move.
    clearLogs();
    seat->key(KEY_RIGHT, true);
    ASSERT_TRUE(settle());
    // The compositor's delay and rate (sway's: 600 ms, then 25 a second).
    ASSERT_TRUE(waitUntil([&] { return overlays[0].log->repeatedPresses() >= 3; }))
        << testing::PrintToString(overlays[0].log->events);
    // More repeats may arrive before this takes effect, so the checks below do not fix their
    // number.
    seat->key(KEY_RIGHT, false);
    ASSERT_TRUE(settle());

    const std::vector<Received>& got = overlays[0].log->events;
    const Received firstPress = key(QEvent::KeyPress, Qt::Key_Right, KEY_RIGHT, "");
    const Received repeatedRelease = key(QEvent::KeyRelease, Qt::Key_Right, KEY_RIGHT, "", true);
    const Received repeatedPress = key(QEvent::KeyPress, Qt::Key_Right, KEY_RIGHT, "", true);
    const Received lastRelease = key(QEvent::KeyRelease, Qt::Key_Right, KEY_RIGHT, "");
    // One press, at least three repeats of two events and one release make 1 + 3 * 2 + 1 = 8.
    // Further repeats add two each, so the size stays even.
    ASSERT_GE(got.size(), 8u);
    ASSERT_EQ(got.size() % 2, 0u) << testing::PrintToString(got);
    EXPECT_EQ(got.front(), firstPress);
    // Steps over the pairs between the first press and the last release. With 8 events i is 1, 3
    // and 5; at 7 the condition fails, leaving the last one for the check after the loop.
    for (std::size_t i = 1; i + 1 < got.size(); i += 2) {
        EXPECT_EQ(got[i], repeatedRelease) << i;
        EXPECT_EQ(got[i + 1], repeatedPress) << i;
    }
    EXPECT_EQ(got.back(), lastRelease);
}

TEST_F(WaylandOverlayInputTest, AForgottenSurfaceGetsNoMoreInput) {
    showOverlays({0});
    moveTo(0, {50, 50});
    ASSERT_TRUE(settle());
    ASSERT_TRUE(input->pointerPosition().has_value());

    // The surface is still mapped, so the compositor goes on sending events for it. The input
    // itself has to drop them.
    input->forget(overlays[0].surface->surface());
    // Checked without settling: the position must be gone as soon as forget() returns.
    EXPECT_FALSE(input->pointerPosition().has_value());
    clearLogs();
    moveTo(0, {60, 60});
    seat->button(BTN_LEFT, true);
    seat->button(BTN_LEFT, false);
    seat->tap(KEY_A);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(overlays[0].log->events.empty()) << testing::PrintToString(overlays[0].log->events);
    // Motion over the forgotten surface must not bring the position back either.
    EXPECT_FALSE(input->pointerPosition().has_value());
}

// A floating panel: a subsurface of the overlay with an opaque buffer, which the compositor gives the
// pointer over it.
class PanelSurface {
  public:
    PanelSurface(WaylandConnection& connection, wl_surface* overlay, QRect frame) {
        surface_.reset(wl_compositor_create_surface(connection.compositor()));
        subsurface_.reset(
            wl_subcompositor_get_subsurface(connection.subcompositor(), surface_.get(), overlay));
        // Lets the panel's own commits take effect without waiting for a commit of the overlay.
        wl_subsurface_set_desync(subsurface_.get());
        wl_subsurface_set_position(subsurface_.get(), frame.x(), frame.y());
        // Four bytes a pixel: a frame 200 wide has rows of 800 bytes.
        buffer_ = WaylandShmBuffer::create(connection.shm(), frame.width(), frame.height(), frame.width() * 4,
                                           WL_SHM_FORMAT_ARGB8888);
        // Without a buffer the surface is not mapped, so the pointer would pass through to the
        // overlay. A constructor cannot use ASSERT macros, hence the added failure and the return.
        if (!buffer_) {
            ADD_FAILURE() << "no buffer for the panel";
            return;
        }
        // Sets the alpha byte along with the colours, which makes every pixel opaque white.
        std::memset(buffer_->data(), 0xFF, buffer_->size());
        wl_surface_attach(surface_.get(), buffer_->buffer(), 0, 0);
        wl_surface_damage_buffer(surface_.get(), 0, 0, frame.width(), frame.height());
        // Committed before the overlay, so the panel has its content when the parent's commit
        // applies the position. No input region is set, and by default the whole surface takes
        // input.
        wl_surface_commit(surface_.get());
        wl_surface_commit(overlay);  // the position is the parent's state
        connection.flush();
    }

    wl_surface* surface() const { return surface_.get(); }

  private:
    // Destroyed in reverse order: the buffer, then the subsurface role, then the surface that
    // carries it.
    wayland::Owned<wl_surface> surface_;
    wayland::Owned<wl_subsurface> subsurface_;
    std::unique_ptr<WaylandShmBuffer> buffer_;
};

TEST_F(WaylandOverlayInputTest, APanelTakesThePointerOverItWhileTheKeysStayWithTheOverlay) {
    showOverlays({0});
    PanelSurface panel(connection, overlays[0].surface->surface(), QRect(300, 200, 200, 100));
    RecordingTarget target;
    // Answers for the panel's surface alone. Null for the overlay leaves its events to the overlay
    // lookup given in SetUp.
    input->setPointerTargets([&](wl_surface* s) { return s == panel.surface() ? &target : nullptr; });
    moveTo(0, {100, 100});
    ASSERT_TRUE(settle());
    clearLogs();

    // The panel starts at (300, 200), so it should be entered at (50.5, 50). The next move, to
    // (360, 260.5), should arrive as (60, 60.5).
    moveTo(0, {350.5, 250});
    ASSERT_TRUE(settle());
    EXPECT_FALSE(input->pointerPosition().has_value()) << "a panel is not an overlay";
    moveTo(0, {360, 260.5});
    seat->button(BTN_LEFT, true);
    seat->button(BTN_LEFT, false);
    // Tapped while the pointer is on the panel, yet it must reach the overlay, which has the
    // keyboard.
    seat->tap(KEY_A);
    ASSERT_TRUE(settle());
    moveTo(0, {100, 100});
    ASSERT_TRUE(settle());

    std::vector<TargetCall> calls = target.calls;
    calls.erase(std::unique(calls.begin(), calls.end()), calls.end());
    // The click must come between the move and the leave, with the button held at the press and no
    // longer at the release.
    EXPECT_EQ(calls, (std::vector<TargetCall>{
                         {TargetCall::entered, {50.5, 50}},
                         {TargetCall::moved, {60, 60.5}},
                         {TargetCall::clicked, {60, 60.5}, Qt::LeftButton, true, Qt::LeftButton},
                         {TargetCall::clicked, {60, 60.5}, Qt::LeftButton, false, Qt::NoButton},
                         {TargetCall::left},
                     }));
    std::vector<Received> got = overlays[0].log->events;
    got.erase(std::unique(got.begin(), got.end()), got.end());
    // No move or click over the panel may show up here. The last entry is the pointer's return to
    // the overlay.
    EXPECT_EQ(got, (std::vector<Received>{key(QEvent::KeyPress, Qt::Key_A, KEY_A, "a"),
                                          key(QEvent::KeyRelease, Qt::Key_A, KEY_A, "a"), move({100, 100})}));
}

}  // namespace
}  // namespace kalbex
