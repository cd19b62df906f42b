// The overlay view over a controller with fake services: painting on the pixel grid, labels from the
// pool, the context menu, keys, accessibility, and the presenter's windows.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QEventLoop>
#include <QFontDatabase>
#include <QImage>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <functional>
#include <limits>
#include <map>

#include "controller/ControllerFixture.h"
#include "core/KeyTable.h"
#include "overlay/qt/DimensionLabelView.h"
#include "overlay/qt/OverlayView.h"
#include "overlay/qt/OverlayWindow.h"
#include "overlay/qt/QtOverlayPresenter.h"

namespace kalbex {
namespace {

using fakes::left;

// The left display is 200 x 100 points at 1x: global (x, y) is Qt (x, 100 - y) in its view.
const Rect selectionRect(50, 30, 100, 50);  // Qt rows 20 to 70

// Runs the event loop until `done` holds. The limit only keeps a broken test from hanging.
bool waitFor(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(4)) {
    // The guard is also what wakes the loop: processEvents sleeps until an event comes, and the
    // timer running out is one. Without it a condition that never holds would block for good.
    QTimer guard;
    guard.setSingleShot(true);
    guard.start(limit);
    while (!done() && guard.isActive()) {
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    }
    // Asked once more, so a condition met in the very turn in which the guard ran out still
    // counts.
    return done();
}

// Each test starts inside an active pass with a view over the left display that no window holds.
// Events are sent to it directly and its painting goes into an image.
class OverlayViewTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        activatePass();
        view = std::make_unique<OverlayView>(left, controller, OverlayViewHost{{}, keytable::virtualKey, {}});
    }

    // Starts from a transparent image, so alpha 0 at a pixel means that the view drew nothing
    // there.
    QImage render() {
        QImage image(view->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        view->render(&image);
        return image;
    }

    // Sends a press or a release, whichever `type` says. As in Qt's own events, the held buttons
    // include the button at its press and no longer at its release. sendEvent delivers at once, so
    // the view has handled it on return.
    void press(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(button);
        QMouseEvent event(type, at, view->mapToGlobal(at), button, buttons, modifiers);
        QApplication::sendEvent(view.get(), &event);
    }

    // The X keycode goes in as the native scan code, beside the Qt key and the text, so the view
    // can look the key up by its place on the keyboard.
    void key(int qtKey, quint32 xKeycode, Qt::KeyboardModifiers modifiers, const QString& text) {
        QKeyEvent event(QEvent::KeyPress, qtKey, modifiers, xKeycode, 0, 0, text);
        QApplication::sendEvent(view.get(), &event);
    }

    // The open menu's entries as text, with "---" for a separator. No menu gives an empty list, so
    // a missing menu shows up as a plain mismatch.
    QStringList menuItems() {
        QStringList items;
        QMenu* menu = view->contextMenu();
        if (menu) {
            for (QAction* action : menu->actions()) {
                items << (action->isSeparator() ? QStringLiteral("---") : action->text());
            }
        }
        return items;
    }

    std::unique_ptr<OverlayView> view;
};

// Allows one step of rounding in each channel but asks for full opacity, so the faint fill of an
// area is not taken for its outline.
bool isMeasurementColor(const QImage& image, int x, int y) {
    QColor c = image.pixelColor(x, y);
    return c.alpha() == 255 && std::abs(c.red() - 252) <= 1 && std::abs(c.green() - 69) <= 1 &&
           std::abs(c.blue() - 77) <= 1;
}

TEST(LabelFont, DejaVuIsInstalledSoTextIsDrawnAtAll) {
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
}

// The selection's top edge is at y = 30 + 50 = 80, which is Qt row 100 - 80 = 20. The hairline
// takes row 20 alone; the selected outline takes 19 and 20, so the first clear row moves from 19
// to 18.
TEST_F(OverlayViewTest, OutlinesAreHairlinesOnThePixelGridAndTheSelectedOneTwoPixels) {
    // A label could cover the pixels that are looked at below.
    world->preferences->update([](PreferenceValues& v) { v.showLabels = false; });
    struct Case {
        bool selected;
        std::vector<int> outlineRows;
        int clearRow;
    };
    for (const Case& c : {Case{false, {20}, 19}, Case{true, {19, 20}, 18}}) {
        session().setSelections({});
        session().addSelection(selectionRect, false);
        // A selection just added is the selected one, so the hairline case has to take that away
        // first.
        if (!c.selected) {
            session().setSelectedID(std::nullopt);
        }
        QImage image = render();
        for (int row : c.outlineRows) {
            EXPECT_TRUE(isMeasurementColor(image, 100, row)) << "selected " << c.selected << " row " << row;
        }
        EXPECT_EQ(image.pixelColor(100, c.clearRow).alpha(), 0) << "selected " << c.selected;
        // Inside: the faint area fill only.
        EXPECT_GT(image.pixelColor(100, 30).alpha(), 0);
        EXPECT_LT(image.pixelColor(100, 30).alpha(), 20);
        // The left edge is at column 50 in both cases. Even the selected outline, one pixel wider
        // to the outside, reaches column 49 at most, so 48 stays clear.
        EXPECT_TRUE(isMeasurementColor(image, 50, 45));
        EXPECT_EQ(image.pixelColor(48, 45).alpha(), 0);
    }
}

TEST_F(OverlayViewTest, LabelsComeFromThePoolAndHideWhenNotNeeded) {
    session().addSelection(selectionRect, false);
    render();
    ASSERT_EQ(view->dimensionLabels().size(), 1u);
    DimensionLabelView* label = view->dimensionLabels().front();
    EXPECT_TRUE(label->isVisibleTo(view.get()));
    EXPECT_EQ(label->text(), QStringLiteral("100 × 50 pt"));
    EXPECT_TRUE(view->rect().contains(label->geometry()));

    // A second paint with nothing changed has to use the same label again, and must not set its
    // text anew: the count of text changes stays at 1.
    render();
    EXPECT_EQ(view->dimensionLabels().size(), 1u);
    EXPECT_EQ(view->dimensionLabels().front(), label);
    EXPECT_EQ(label->textChanges(), 1);

    session().setSelections({});
    render();
    EXPECT_EQ(view->lastDrawing().labels.size(), 0u);
    // The label is hidden but not destroyed, as it belongs to the pool. That is why the pointer
    // taken above can still be used here.
    EXPECT_FALSE(label->isVisibleTo(view.get()));
}

// Qt calls the Super key Meta. Unlike the secondary button, this click opens its menu at the
// press, and it must not begin to draw an area.
TEST_F(OverlayViewTest, SuperClickOnEmptySpaceOpensTheShortMenu) {
    press(QEvent::MouseButtonPress, {10, 10}, Qt::LeftButton, Qt::MetaModifier);
    EXPECT_EQ(menuItems(), (QStringList{"---", "Clear all", "Settings…", "Dismiss"}));
    EXPECT_FALSE(session().draft().has_value());
}

TEST_F(OverlayViewTest, SecondaryClickOnASelectionSelectsItAndItsMenuDeletesIt) {
    session().addSelection(selectionRect, false);
    const Uuid id = session().selections().front().id;
    session().setSelectedID(std::nullopt);
    press(QEvent::MouseButtonPress, {100, 50}, Qt::RightButton);
    EXPECT_EQ(session().selectedID(), id);
    // The press alone cannot tell a click from a drag, and a secondary drag draws an area, so the
    // menu has to wait.
    EXPECT_EQ(view->contextMenu(), nullptr) << "the menu waits for the release";
    press(QEvent::MouseButtonRelease, {100, 50}, Qt::RightButton);
    ASSERT_EQ(menuItems(), (QStringList{"Copy dimensions", "Pin / Unpin", "Delete measurement", "---",
                                        "Clear all", "Settings…", "Dismiss"}));
    // Taking the selection away while the menu is open shows that its entries act on the
    // measurement that was clicked, not on whatever is selected when one is triggered.
    session().setSelectedID(std::nullopt);
    view->contextMenu()->actions().at(2)->trigger();
    EXPECT_TRUE(session().selections().empty());
}

TEST_F(OverlayViewTest, SecondaryClickOnAGuideOffersToDeleteIt) {
    const Guide kept = session().addGuide(true, left.id, 20).guide;
    session().addGuide(false, left.id, 100);
    // One point beside the guide at x = 100 still hits it. The other guide runs the other way, far
    // from this point, and has to survive the deletion.
    press(QEvent::MouseButtonPress, {101, 50}, Qt::RightButton);
    press(QEvent::MouseButtonRelease, {101, 50}, Qt::RightButton);
    ASSERT_EQ(menuItems(), (QStringList{"Delete guide", "---", "Clear all", "Settings…", "Dismiss"}));
    view->contextMenu()->actions().at(0)->trigger();
    EXPECT_EQ(session().guides(), std::vector<Guide>{kept});
}

TEST_F(OverlayViewTest, SpaceHeldUntilItsKeyComesUp) {
    key(Qt::Key_Space, 65, Qt::NoModifier, QStringLiteral(" "));
    EXPECT_TRUE(session().spaceHeld());
    // The last argument marks the event as an auto-repeat. A held key can send such releases, and
    // taking one for real would drop the space while the finger is still on it.
    QKeyEvent repeat(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, 65, 0, 0, QStringLiteral(" "), true);
    QApplication::sendEvent(view.get(), &repeat);
    EXPECT_TRUE(session().spaceHeld()) << "an auto-repeat release is no release";
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Space, Qt::NoModifier, 65, 0, 0, QStringLiteral(" "));
    QApplication::sendEvent(view.get(), &up);
    EXPECT_FALSE(session().spaceHeld());
}

TEST_F(OverlayViewTest, SecondaryDragFromASelectionDrawsANewArea) {
    session().addSelection(selectionRect, false);
    press(QEvent::MouseButtonPress, {100, 50}, Qt::RightButton);
    // A move has no button of its own. The right button is only among those held, and that is what
    // makes this a secondary drag.
    QMouseEvent drag(QEvent::MouseMove, QPointF(180, 90), view->mapToGlobal(QPointF(180, 90)), Qt::NoButton,
                     Qt::RightButton, {});
    QApplication::sendEvent(view.get(), &drag);
    ASSERT_TRUE(session().draft().has_value());
    // The y axis is flipped: Qt (100, 50) to (180, 90) is global (100, 50) to (180, 10), so the
    // area's origin is (100, 10) and its size 80 x 40.
    EXPECT_EQ(*session().draft(), Rect(100, 10, 80, 40));
    EXPECT_EQ(session().selections().front().rect, selectionRect) << "the selection did not move";
}

TEST_F(OverlayViewTest, KeysSwitchToolsAndCtrlCCopiesTheSelection) {
    session().addSelection(selectionRect, false);
    // Changing the tool must leave the selection alone, since the copy that follows still needs
    // it.
    key(Qt::Key_A, 38, Qt::NoModifier, QStringLiteral("a"));
    EXPECT_EQ(session().tool(), Tool::area);
    key(Qt::Key_C, 54, Qt::ControlModifier, QStringLiteral("\x03"));
    ASSERT_FALSE(world->clipboard->texts.empty());
    EXPECT_EQ(world->clipboard->texts.back(), "100 × 50 pt");
}

TEST_F(OverlayViewTest, TellsAssistiveTechnologyWhatIsMeasured) {
    session().addSelection(selectionRect, true);
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(view.get());
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Measurement canvas"));
    EXPECT_EQ(accessible->role(), QAccessible::Grouping);
    // The value is one string with its parts in a fixed order, and the counts are not inflected,
    // hence "1 areas". The selection was added as pinned, so it counts among the areas and among
    // the pinned.
    EXPECT_EQ(accessible->text(QAccessible::Value),
              QStringLiteral("distance; 1 areas; 0 guides; 1 pinned; 100 × 50 pt; zoom 4x live"));
    EXPECT_EQ(view->objectName(), QStringLiteral("measurement.canvas"));
}

TEST_F(OverlayViewTest, PointsAreFlippedAndSnappedToTheDisplaysPixels) {
    auto at = [](QPointF local, QPointF global = {}) {
        return QMouseEvent(QEvent::MouseMove, local, global, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    };
    // At 1x a point snaps to whole numbers: 10.4 becomes 10, and 100 - 20.6 = 79.4 becomes 79.
    EXPECT_EQ(view->globalPoint(at({10.4, 20.6})), Point(10, 79));
    OverlayView scaled(fakes::right, controller, {});
    // At 2x the step is half a point: 200 + 10.3 = 210.3 becomes 210.5, and 50 - 5.2 = 44.8
    // becomes 45.
    EXPECT_EQ(scaled.globalPoint(at({10.3, 5.2})), Point(210.5, 45));

    // The platform's physical-pixel position, asked for with the event's global position, wins
    // over Qt's rounded one when it has one.
    std::vector<QPointF> asked;
    OverlayViewHost host;
    host.precisePointer = [&asked](QPointF qt) -> std::optional<Point> {
        asked.push_back(qt);
        // Has no answer beyond x = 500, so that both the precise position and the fallback are
        // tried.
        return qt.x() > 500 ? std::nullopt : std::optional<Point>(Point{215.26, 30.74});
    };
    OverlayView precise(fakes::right, controller, host);
    // The platform's position is snapped as well: 215.26 becomes 215.5 and 30.74 becomes 30.5. In
    // the next check there is none, and the local (10, 5) gives (210, 45).
    EXPECT_EQ(precise.globalPoint(at({10, 5}, {310, 20})), Point(215.5, 30.5));
    EXPECT_EQ(precise.globalPoint(at({10, 5}, {600, 20})), Point(210, 45));
    EXPECT_EQ(asked, (std::vector<QPointF>{{310, 20}, {600, 20}}));
}

class PresenterTest : public fakes::ControllerTest {
  protected:
    // Makes a presenter but no windows, so a test can set further hooks before the first ones
    // appear. The callback sorts the window ids into added and removed in the order they are
    // reported.
    void make(bool compositor) {
        presenter = std::make_unique<QtOverlayPresenter>(
            [this](std::uint32_t window, bool added) { (added ? added_ : removed_).push_back(window); },
            [compositor] { return compositor; });
    }
    void present(bool compositor) {
        make(compositor);
        presenter->present({left, fakes::right}, *controller);
    }
    std::vector<std::uint32_t> added_;
    std::vector<std::uint32_t> removed_;
    // Declared after the two lists, so it is destroyed before them: its callback writes to them
    // and must not outlive them.
    std::unique_ptr<QtOverlayPresenter> presenter;
};

TEST_F(PresenterTest, OneInteractiveWindowPerDisplayDuringAPassThatLetsClicksThroughAfterIt) {
    activatePass();
    present(true);
    ASSERT_EQ(presenter->windows().size(), 2u);
    EXPECT_EQ(presenter->windows()[1]->geometry(), fakes::right);
    EXPECT_EQ(added_.size(), 2u);
    for (OverlayWindow* window : presenter->windows()) {
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowTransparentForInput);
    }
    // The pass ends in two steps, first in the controller and then in the windows, which are told
    // separately to let the pointer through.
    controller->deactivate();
    presenter->setInteractive(false);
    for (OverlayWindow* window : presenter->windows()) {
        EXPECT_TRUE(window->isVisible()) << "dismissing keeps the windows";
        EXPECT_TRUE(window->windowHandle()->flags() & Qt::WindowTransparentForInput);
    }
    presenter->present({}, *controller);
    EXPECT_TRUE(presenter->windows().empty());
    // Each window reported when it came is reported again when it goes, once and in the same
    // order.
    EXPECT_EQ(removed_, added_);
}

// The platform's own ways are used when given: the whole order of our windows, overlays first, in
// one call, and the pointer let through or taken without Qt's window flag.
TEST_F(PresenterTest, PlatformStackingAndPointerPassThroughReplaceQtsWhenGiven) {
    activatePass();
    make(true);
    std::vector<std::vector<std::uint32_t>> stacked;
    std::map<std::uint32_t, bool> passThrough;
    // Both hooks are set before present, so the windows are stacked and take the pointer through
    // them from the start.
    presenter->setStacking([&](const std::vector<std::uint32_t>& order) { stacked.push_back(order); });
    presenter->setInputPassThrough(
        [&](std::uint32_t window, bool through) { passThrough[window] = through; });
    presenter->present({left, fakes::right}, *controller);
    presenter->showPalette(*controller);
    ASSERT_EQ(presenter->windows().size(), 2u);
    const auto leftID = std::uint32_t(presenter->windows()[0]->winId());
    const auto rightID = std::uint32_t(presenter->windows()[1]->winId());
    ASSERT_FALSE(stacked.empty());
    const std::vector<std::uint32_t>& last = stacked.back();
    ASSERT_GE(last.size(), 2u);
    // Only the first two places are compared, as the palette shown above may follow the overlays
    // in the order.
    EXPECT_EQ(std::vector<std::uint32_t>(last.begin(), last.begin() + 2),
              (std::vector<std::uint32_t>{leftID, rightID}));
    // Each overlay is told explicitly to take the pointer during the pass, and not left to a
    // default.
    EXPECT_EQ(passThrough, (std::map<std::uint32_t, bool>{{leftID, false}, {rightID, false}}));
    for (OverlayWindow* window : presenter->windows()) {
        EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowTransparentForInput);
    }
    controller->deactivate();
    presenter->setInteractive(false);
    EXPECT_EQ(passThrough, (std::map<std::uint32_t, bool>{{leftID, true}, {rightID, true}}));
    for (OverlayWindow* window : presenter->windows()) {
        EXPECT_FALSE(window->windowHandle()->flags() & Qt::WindowTransparentForInput)
            << "Qt's flag was set too";
    }
}

// An overlay that paints nothing is reported blank only once a compositor had time to show that,
// and taken back as soon as it paints again; without a compositor never.
TEST_F(PresenterTest, AnOverlayIsReportedBlankOnlyOnceItsEmptyPaintHadTimeToShow) {
    for (bool compositor : {true, false}) {
        fresh();
        make(compositor);
        std::map<std::uint32_t, bool> blank;
        // Keeps the last report for each window. A window without one counts as not blank, which
        // is why the checks below ask for the entry before reading it; reading alone would create
        // it.
        presenter->setBlankReporting([&](std::uint32_t window, bool b) { blank[window] = b; });
        activatePass();
        session().addSelection(selectionRect, true);
        presenter->present({left}, *controller);
        ASSERT_EQ(presenter->windows().size(), 1u);
        OverlayWindow* window = presenter->windows()[0];
        const auto id = std::uint32_t(window->winId());
        bool painted = false;
        window->afterNextPaint([&] { painted = true; });
        // Having painted is not enough: the presenter may still be making up its mind whether the
        // window is blank, so both are waited for.
        ASSERT_TRUE(waitFor([&] { return painted && !window->blankUndecided(); }));
        EXPECT_FALSE(blank.count(id) && blank[id]) << "a pinned selection is drawn";

        painted = false;
        // Set before the selection goes, so that the next paint to be noticed is the empty one and
        // not an earlier one.
        window->afterNextPaint([&] { painted = true; });
        session().setSelections({});
        controller->deactivate();
        presenter->setInteractive(false);
        presenter->refresh();
        // With a compositor the overlay paints nothing; without one it hides.
        ASSERT_TRUE(waitFor([&] { return painted || window->isHidden(); }));
        // Checked straight after the empty paint, while the decision is still pending.
        EXPECT_FALSE(blank.count(id) && blank[id]) << "reported before a compositor could show it";
        ASSERT_TRUE(waitFor([&] { return !window->blankUndecided(); }));
        EXPECT_EQ(blank.count(id) && blank[id], compositor) << "compositor " << compositor;

        session().addSelection(selectionRect, true);
        presenter->refresh();
        // repaint() paints before it returns, so the report has to be taken back within the paint
        // itself and not in some later turn of the event loop.
        window->overlay().repaint();
        EXPECT_FALSE(blank.count(id) && blank[id]) << "not taken back at the paint";
    }
}

TEST_F(PresenterTest, WindowsOverUnchangedDisplaysAreKeptAndOthersReplaced) {
    activatePass();
    present(true);
    const std::vector<OverlayWindow*> first = presenter->windows();
    // The same display id with a wider area. A kept id is not enough to keep the window: its
    // geometry has to be unchanged too.
    const DisplayGeometry moved{fakes::right.id, Rect(200, 0, 120, 50), 240, 100};
    presenter->present({left, moved}, *controller);
    ASSERT_EQ(presenter->windows().size(), 2u);
    EXPECT_EQ(presenter->windows()[0], first[0]);
    EXPECT_NE(presenter->windows()[1], first[1]);
    EXPECT_EQ(presenter->windows()[1]->geometry(), moved);
    EXPECT_EQ(removed_, std::vector<std::uint32_t>{std::uint32_t(first[1]->winId())});
    // Two windows at first and one replacement. The one kept over the left display is not reported
    // a second time.
    EXPECT_EQ(added_.size(), 3u);
}

TEST_F(PresenterTest, WithoutACompositorOverlaysAreOpaqueAndHideAfterThePassUnlessSomethingIsPinned) {
    activatePass();
    present(false);
    // Without a compositor nothing behind the window can show through, so the view draws a frozen
    // picture of the screen as its background.
    EXPECT_TRUE(presenter->windows()[0]->overlay().frozenBackground());
    session().addSelection(selectionRect, true);
    controller->deactivate();
    presenter->setInteractive(false);
    EXPECT_TRUE(presenter->windows()[0]->isVisible()) << "the pinned selection stays drawn";
    session().setSelections({});
    // Hiding is decided when the presenter is refreshed, after the last pinned selection has gone.
    presenter->refresh();
    EXPECT_FALSE(presenter->windows()[0]->isVisible());
}

TEST_F(PresenterTest, ImageToolOverlaysLetTheMouseThrough) {
    activatePass();
    // The tool is chosen before the windows exist, so they have to come up already letting the
    // mouse through.
    session().setTool(Tool::imageOverlay);
    present(true);
    EXPECT_TRUE(presenter->windows()[0]->windowHandle()->flags() & Qt::WindowTransparentForInput);
    // No palette was asked for in this test, so its frame is the empty rectangle.
    EXPECT_EQ(presenter->paletteFrame(), Rect());
}

// Counts the paints a widget receives.
class PaintCounter : public QObject {
  public:
    // The widget does not own the counter. Qt drops an event filter that is destroyed, so a
    // counter may go before its widget.
    explicit PaintCounter(QWidget* widget) { widget->installEventFilter(this); }
    int paints = 0;

  protected:
    // Returning false passes the event on, so the widget still paints. The paint is counted just
    // before the widget handles it.
    bool eventFilter(QObject*, QEvent* event) override {
        paints += event->type() == QEvent::Paint;
        return false;
    }
};

// Runs the event loop until everything posted so far has been delivered, and with it what that
// posted in turn (repaints asked for while painting among it): a sentinel event of the lowest
// priority comes after all of them. The window system's events (exposures, activation) queued
// meanwhile are taken in by one more turn. Answers how many paints `counter` saw.
int paintsUntilDrained(PaintCounter& counter) {
    // Overrides event() instead of using a slot, as a class local to a function cannot have
    // signals and slots of its own.
    class Sentinel : public QObject {
      public:
        bool arrived = false;

      protected:
        bool event(QEvent* event) override {
            arrived = arrived || event->type() == QEvent::User;
            return QObject::event(event);
        }
    } sentinel;
    const int before = counter.paints;
    // The queue takes ownership of a posted event, so it has to come from the heap.
    QCoreApplication::postEvent(&sentinel, new QEvent(QEvent::User), std::numeric_limits<int>::min());
    EXPECT_TRUE(waitFor([&] { return sentinel.arrived; })) << "the event queue never ran dry";
    QCoreApplication::processEvents();
    return counter.paints - before;
}

// Runs the event loop until the presenter has shown all its windows (some wait for the first one's
// paint), the view has painted, and nothing it or Qt asked for is left to paint: a round of the
// queue goes by without a paint. A view that keeps repainting never gets there.
void settle(QtOverlayPresenter& presenter, PaintCounter& counter) {
    // Running out of time is not reported here. The tests that follow check for themselves that
    // something was painted or shown.
    waitFor([&] {
        const std::vector<OverlayWindow*> windows = presenter.windows();
        return counter.paints > 0 &&
               std::all_of(windows.begin(), windows.end(), [](OverlayWindow* w) { return w->isVisible(); });
    });
    // Ends at the first round without a paint. After 100 rounds it gives up, so a view that never
    // rests fails the test's own check instead of hanging it.
    for (int i = 0; i < 100 && paintsUntilDrained(counter) > 0; ++i) {
    }
}

// What the window shows: its backing store as the offscreen platform composes it.
QImage shown(OverlayWindow* window) {
    // In this format a pixel reads as 0xAARRGGBB, so it can be compared with a colour value
    // directly.
    return window->screen()->grabWindow(window->winId()).toImage().convertToFormat(QImage::Format_ARGB32);
}

TEST_F(PresenterTest, RepaintsComeToRestAndAMovedSelectionLeavesNoTrace) {
    activatePass();
    session().addSelection(selectionRect, false);
    present(true);
    OverlayWindow* window = presenter->windows()[0];
    PaintCounter counter(&window->overlay());
    settle(*presenter, counter);
    ASSERT_GT(counter.paints, 0);
    const QImage before = shown(window);
    ASSERT_TRUE(isMeasurementColor(before, 100, 20)) << "the outline was never shown";
    // The point lies inside the area. Its fill is faint, but over black it is enough to make the
    // pixel differ from pure black.
    ASSERT_NE(before.pixel(130, 60), 0xFF000000) << "the area fill was never shown";
    // Checked before anything moves: if the view never rested, the later pictures would depend on
    // when they were taken.
    EXPECT_EQ(paintsUntilDrained(counter), 0) << "the overlay keeps repainting with nothing changing";

    // Moved to the other corner: the old outline must be cleared, not only the new one drawn.
    session().setSelections({});
    session().addSelection(Rect(10, 60, 40, 20), false);  // Qt rows 20 to 40, columns 10 to 50
    presenter->refresh();
    settle(*presenter, counter);
    const QImage after = shown(window);
    EXPECT_TRUE(isMeasurementColor(after, 10, 30));
    EXPECT_FALSE(isMeasurementColor(after, 100, 20));
    // This was on the old right edge, at x = 50 + 100 = 150; the pixel before it was on the old
    // top edge.
    EXPECT_FALSE(isMeasurementColor(after, 150, 45));
    // The grab shows the window over black: nothing drawn reads as black.
    EXPECT_EQ(after.pixel(130, 60), 0xFF000000) << "the old area fill is still shown";
}

TEST_F(PresenterTest, PreparedWindowsStayHiddenUntilAPassShowsThemInsteadOfNewOnes) {
    make(true);
    presenter->prepare({left, fakes::right}, *controller);
    const std::vector<OverlayWindow*> prepared = presenter->preparedWindows();
    ASSERT_EQ(prepared.size(), 2u);
    EXPECT_EQ(prepared[1]->geometry(), fakes::right);
    for (OverlayWindow* window : prepared) {
        EXPECT_FALSE(window->isVisible());
    }
    EXPECT_TRUE(presenter->windows().empty());
    // Windows are reported as added when they are made, not when they are shown.
    EXPECT_EQ(added_.size(), 2u) << "captures leave them out from the start";
    presenter->prepare({left, fakes::right}, *controller);
    // Preparing again for the same displays keeps the very same windows, so it can be repeated
    // without cost to them.
    EXPECT_EQ(presenter->preparedWindows(), prepared) << "prepared again";

    activatePass();
    session().addSelection(selectionRect, false);
    presenter->present({left, fakes::right}, *controller);
    // Compares pointers: the pass shows the prepared windows themselves and in the same order, and
    // the count of added windows below stays at 2.
    EXPECT_EQ(presenter->windows(), prepared);
    EXPECT_TRUE(presenter->preparedWindows().empty());
    EXPECT_EQ(added_.size(), 2u);
    OverlayWindow* window = prepared[0];
    EXPECT_TRUE(window->isVisible());
    PaintCounter counter(&window->overlay());
    // A window made ahead of the pass knows nothing of the selection added since, so it has to
    // paint afresh once it is shown.
    settle(*presenter, counter);
    EXPECT_TRUE(isMeasurementColor(shown(window), 100, 20)) << "the pass is not drawn";
}

TEST_F(PresenterTest, PreparedWindowsFollowTheDisplaysAndGiveWayToShownOnes) {
    make(true);
    presenter->prepare({left, fakes::right}, *controller);
    // The id is read now, as the next prepare lets this window go.
    const auto rightWindow = std::uint32_t(presenter->preparedWindows()[1]->winId());
    const DisplayGeometry moved{fakes::right.id, Rect(200, 0, 120, 50), 240, 100};
    presenter->prepare({left, moved}, *controller);
    ASSERT_EQ(presenter->preparedWindows().size(), 2u);
    EXPECT_EQ(presenter->preparedWindows()[1]->geometry(), moved);
    EXPECT_EQ(removed_, std::vector<std::uint32_t>{rightWindow});

    // A pass over one display takes its window and lets the other one go.
    activatePass();
    presenter->present({left}, *controller);
    ASSERT_EQ(presenter->windows().size(), 1u);
    EXPECT_TRUE(presenter->preparedWindows().empty());
    // One removed when the display changed, and one because this pass did not cover its display.
    EXPECT_EQ(removed_.size(), 2u);
    // The window up over the left display needs no stand-in.
    presenter->prepare({left, moved}, *controller);
    // Only the display without a window gets a prepared one, so the single entry is that of the
    // right display.
    ASSERT_EQ(presenter->preparedWindows().size(), 1u);
    EXPECT_EQ(presenter->preparedWindows()[0]->geometry(), moved);
}

TEST_F(PresenterTest, TheOverlayUnderThePointerIsShownFirstAndTheOthersOnceItPainted) {
    make(true);
    presenter->prepare({left, fakes::right}, *controller);
    const std::vector<OverlayWindow*> windows = presenter->preparedWindows();
    // The pointer belongs to the whole application, so its place is kept and put back at the end
    // for the tests that follow.
    const QPoint pointer = QCursor::pos();
    // The call names QWidget because OverlayWindow has a geometry() of its own, which gives the
    // display and not the widget's rectangle.
    QCursor::setPos(windows[1]->QWidget::geometry().center());
    activatePass();
    presenter->present({left, fakes::right}, *controller);
    EXPECT_TRUE(windows[1]->isVisible());
    // Looked at before the event loop turns again. The left window is shown only after the right
    // one has painted, and that cannot have happened yet if its paint is still queued.
    EXPECT_FALSE(windows[0]->isVisible());
    PaintCounter counter(&windows[1]->overlay());
    settle(*presenter, counter);
    EXPECT_GT(counter.paints, 0);
    EXPECT_TRUE(waitFor([&] { return windows[0]->isVisible(); }));
    QCursor::setPos(pointer);
}

TEST_F(PresenterTest, TheFocusComingOrGoingDoesNotRepaintTheView) {
    activatePass();
    present(true);
    OverlayView& view = presenter->windows()[0]->overlay();
    PaintCounter counter(&view);
    settle(*presenter, counter);
    ASSERT_GT(counter.paints, 0);
    for (QEvent::Type type : {QEvent::FocusIn, QEvent::FocusOut}) {
        // Sent straight to the view, so the test does not depend on the platform moving the focus.
        // By default a QWidget that takes the focus asks for a repaint on both events, so the view
        // has to keep that from happening.
        QFocusEvent event(type, Qt::ActiveWindowFocusReason);
        QApplication::sendEvent(&view, &event);
    }
    EXPECT_EQ(paintsUntilDrained(counter), 0);
}

TEST(DimensionLabel, SizeFollowsTheTextAndTheBadgeAddsItsOverhang) {
    QWidget parent;
    QtTextMeasuring measuring;
    const std::string text = "120 × 40 pt";
    // Rounded up to whole points, so the label is never narrower than its text. The sizes below
    // add their margins to this.
    const double textWidth = std::ceil(measuring.naturalSize(text).width);
    DimensionLabelView plain(&parent);
    // With a text 70 wide the plain label is 83 x 20. The badge adds 8 to the width and 4 to the
    // height, making 91 x 24.
    EXPECT_EQ(plain.update(text, false, std::nullopt, false), Size(textWidth + 13, 20));
    QPixmap pixmap(14, 14);
    pixmap.fill(Qt::red);
    DimensionLabelView badged(&parent, QIcon(pixmap));
    EXPECT_EQ(badged.update(text, true, MeasurementSource::figma, true), Size(textWidth + 21, 24));
    EXPECT_TRUE(badged.hasSourceIcon());
    EXPECT_TRUE(badged.toolTip().startsWith(QStringLiteral("Figma canvas pixels. Pixel estimates")));
    // The second argument is still true, so it does not bring the badge by itself: without a
    // source the label is back at its plain size and has no tooltip.
    EXPECT_EQ(badged.update(text, true, std::nullopt, false), Size(textWidth + 13, 20));
    EXPECT_TRUE(badged.toolTip().isEmpty());
    EXPECT_EQ(badged.textChanges(), 1) << "the same text keeps its view";
    // Clicks on a label have to reach the canvas beneath it, where measuring goes on.
    EXPECT_TRUE(badged.testAttribute(Qt::WA_TransparentForMouseEvents));
}

}  // namespace
}  // namespace kalbex
