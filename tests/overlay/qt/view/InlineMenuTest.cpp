// The context menu of a view hosted without a Qt window: drawn inside the view and driven through the
// host's input as the seat delivers it.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <functional>

#include "controller/ControllerFixture.h"
#include "core/KeyTable.h"
#include "overlay/qt/InlineMenu.h"
#include "overlay/qt/OffscreenOverlay.h"

namespace kalbex {
namespace {

// A display with room for the menu, 400 x 300 points at 1x: global (x, y) is at (x, 300 - y) in its
// view.
const DisplayGeometry screen{1, Rect(0, 0, 400, 300), 400, 300};
// Global, y up: in the view it covers x 100 to 300 and y 100 to 200, with its centre at the same
// point, (200, 150), in both systems.
const Rect selectionRect(100, 100, 200, 100);
const QPointF onSelection(200, 150);
const QPointF empty(20, 20);

// Hosts one view offscreen over a 400 x 300 display. Pointer and key events go straight into the
// overlay, and the results are read from the session, from the open menu and from what the overlay
// renders.
class InlineMenuTest : public fakes::ControllerTest {
  protected:
    void SetUp() override {
        ControllerTest::SetUp();
        // The base fixture's controller is dropped and a new one created after the display list is
        // replaced, so that it is built with this display.
        controller.reset();
        world->displays->list = {screen};
        controller = AppController::create(world->parts());
        activatePass({{screen, fakes::blockImage(400, 300, Rect(100, 100, 200, 100))}});
        overlay = std::make_unique<OffscreenOverlay>(
            screen, controller, OverlayViewHost{{}, keytable::virtualKey, {}}, QPointF(), [] {});
    }

    void click(QPointF at, Qt::MouseButton button, Qt::KeyboardModifiers modifiers = {}) {
        // The pointer moves there first, as it does with a real mouse. The fourth argument of
        // pointerButton is the set of buttons held: the button itself on the press, none on the
        // release.
        overlay->pointerMoved(at, {}, modifiers);
        overlay->pointerButton(at, button, true, button, modifiers);
        overlay->pointerButton(at, button, false, {}, modifiers);
    }

    void key(int qtKey, quint32 xKeycode) {
        // The Qt key and the X keycode travel together, so callers have to pass a pair that means
        // the same key, such as Escape with 9.
        overlay->key(true, qtKey, {}, xKeycode, {}, false);
        overlay->key(false, qtKey, {}, xKeycode, {}, false);
    }

    // Null when no menu is open, which is how the tests tell that it closed; they fetch it again
    // after each event.
    InlineMenu* menu() { return overlay->view().inlineMenu(); }

    // The centre of an item of the open menu, in the view.
    QPointF itemCentre(const QString& text) {
        const int index = int(menu()->items().indexOf(text));
        EXPECT_GE(index, 0) << text.toStdString();
        // Items are laid out top to bottom: find the row by moving down the menu until it lights up.
        const QRect frame = menu()->geometry();
        // The first y that lights the row up is its upper edge, so the point returned is three
        // points further down, inside the row and off its border. The search also moves the
        // overlay's pointer, leaving the row highlighted.
        for (int y = frame.top(); y <= frame.bottom(); ++y) {
            const QPointF at(frame.center().x(), y);
            overlay->pointerMoved(at, {}, {});
            if (menu()->highlighted() == index) {
                return at + QPointF(0, 3);
            }
        }
        ADD_FAILURE() << "no row of the menu highlights " << text.toStdString();
        return {};
    }

    // Whether the view as the host paints it shows anything at `at`.
    bool paintedAt(QPoint at) {
        // The image starts transparent, so an alpha of 255 can only come from the view.
        // Translucent pixels do not count as painted.
        QImage image(overlay->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        overlay->render(image, QRegion(overlay->view().rect()));
        return qAlpha(image.pixel(at)) == 255;
    }

    std::unique_ptr<OffscreenOverlay> overlay;
};

TEST_F(InlineMenuTest, OffersWhatTheClickHitAndStaysInsideTheDisplay) {
    struct Case {
        const char* what;
        bool selection;
        bool guide;
        QPointF at;
        Qt::MouseButton button;
        Qt::KeyboardModifiers modifiers;
        QStringList items;
    };
    // The tail shared by all three menus. "---" is a separator; on an empty spot nothing precedes
    // it, so the menu starts with one.
    const QStringList always{"---", "Clear all", "Settings…", "Dismiss"};
    const std::vector<Case> cases = {
        {"selection",
         true,
         false,
         onSelection,
         Qt::RightButton,
         {},
         QStringList{"Copy dimensions", "Pin / Unpin", "Delete measurement"} + always},
        {"guide", false, true, {251, 250}, Qt::RightButton, {}, QStringList{"Delete guide"} + always},
        {"Super-click in the corner", false, false, {398, 298}, Qt::LeftButton, Qt::MetaModifier, always},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Only selections are emptied between cases. The second case's guide is still there in the
        // third, whose click at x 398 is far from it.
        session().setSelections({});
        if (c.selection) {
            session().addSelection(selectionRect, false);
        }
        if (c.guide) {
            // A vertical guide at x 250; the click at x 251 is one point beside it and still hits.
            session().addGuide(false, screen.id, 250);
        }
        // Drains the damage collected so far, so that the check below sees only what opening the
        // menu caused.
        overlay->takeDamage();
        click(c.at, c.button, c.modifiers);
        ASSERT_NE(menu(), nullptr);
        EXPECT_EQ(menu()->items(), c.items);
        // Matters most for the corner case: a menu hanging down and right from (398, 298) would
        // leave the 400 x 300 view, so it has to be shifted.
        EXPECT_TRUE(overlay->view().rect().contains(menu()->geometry()));
        EXPECT_TRUE(overlay->takeDamage().contains(menu()->geometry().center()));
        EXPECT_TRUE(paintedAt(menu()->geometry().center()));
        // The click that opens the menu must not start a measurement as well, least of all the
        // Super-click with the left button.
        EXPECT_FALSE(session().draft().has_value());
        key(Qt::Key_Escape, 9);
        EXPECT_EQ(menu(), nullptr);
        EXPECT_TRUE(session().active()) << "Escape closes the menu, not the pass";
    }
}

TEST_F(InlineMenuTest, KeysMoveTheHighlightAndReturnTriggersIt) {
    session().addSelection(selectionRect, false);
    click(onSelection, Qt::RightButton);
    ASSERT_NE(menu(), nullptr);
    const QRect frame = menu()->geometry();
    // -1 means that no item is highlighted; three presses of Down then go to 0, 1 and 2, which is
    // "Delete measurement".
    EXPECT_EQ(menu()->highlighted(), -1);
    key(Qt::Key_Down, 116);
    key(Qt::Key_Down, 116);
    key(Qt::Key_Down, 116);
    EXPECT_EQ(menu()->highlighted(), 2);
    EXPECT_FALSE(session().selections().empty()) << "the arrows went to the menu, not the selection";
    // An unchanged rectangle shows that the arrows did not nudge the selection while the menu was
    // open.
    EXPECT_EQ(session().selections().front().rect, selectionRect);
    overlay->takeDamage();
    key(Qt::Key_Return, 36);
    EXPECT_TRUE(session().selections().empty());
    EXPECT_EQ(menu(), nullptr);
    EXPECT_TRUE(overlay->takeDamage().contains(frame.center())) << "where the menu was is painted again";
    EXPECT_FALSE(paintedAt(frame.center()));
    EXPECT_TRUE(session().active());

    // Up from nothing starts at the bottom; past the top (a separator) it wraps to the bottom again.
    click(empty, Qt::LeftButton, Qt::MetaModifier);
    ASSERT_NE(menu(), nullptr);
    // The items are a separator, "Clear all", "Settings…" and "Dismiss", so Up visits 3, 2 and 1,
    // skips the separator at 0 and is back at 3.
    for (int i = 0; i < 4; ++i) {
        key(Qt::Key_Up, 111);
    }
    EXPECT_EQ(menu()->items().at(menu()->highlighted()), "Dismiss") << "wrapped around past the top";
    // The keypad's Enter triggers an item just as Return does.
    key(Qt::Key_Enter, 104);
    EXPECT_FALSE(session().active());
}

TEST_F(InlineMenuTest, AClickOutsideOnlyClosesItAndAClickOnAnItemTriggersIt) {
    session().addSelection(selectionRect, false);
    const std::vector<Selection> before = session().selections();
    // The right button is tried too: on its own it would open a menu, but here it may only close
    // the one that is open.
    for (Qt::MouseButton button : {Qt::LeftButton, Qt::RightButton}) {
        click(onSelection, Qt::RightButton);
        ASSERT_NE(menu(), nullptr);
        overlay->pointerMoved(empty, {}, {});
        click(empty, button);
        EXPECT_EQ(menu(), nullptr) << "button " << button;
        EXPECT_FALSE(session().draft().has_value());
        EXPECT_EQ(session().selections(), before);
        EXPECT_TRUE(session().active());
    }
    // After it, the pointer measures again.
    key(Qt::Key_A, 38);
    // Press, move and release are sent one by one because the draft has to be seen while the
    // button is still down.
    overlay->pointerButton(empty, Qt::LeftButton, true, Qt::LeftButton, {});
    overlay->pointerMoved(empty + QPointF(30, 30), Qt::LeftButton, {});
    EXPECT_TRUE(session().draft().has_value());
    overlay->pointerButton(empty + QPointF(30, 30), Qt::LeftButton, false, {}, {});
    // Puts the original selection back, whatever the drag has added, so that the menu below opens
    // on it.
    session().setSelections(before);

    click(onSelection, Qt::RightButton);
    ASSERT_NE(menu(), nullptr);
    const QPointF copy = itemCentre(QStringLiteral("Copy dimensions"));
    overlay->pointerButton(copy, Qt::LeftButton, true, Qt::LeftButton, {});
    overlay->pointerButton(copy, Qt::LeftButton, false, {}, {});
    EXPECT_EQ(menu(), nullptr);
    ASSERT_FALSE(world->clipboard->texts.empty());
    EXPECT_EQ(world->clipboard->texts.back(), "200 × 100 pt");
}

TEST_F(InlineMenuTest, EachItemDoesWhatItsTitleSays) {
    struct Case {
        const char* item;
        // Run after the menu has closed. An ASSERT inside returns from this function only, so the
        // loop goes on to the next item.
        std::function<void()> expect;
    };
    const std::vector<Case> cases = {
        {"Copy dimensions",
         [&] {
             ASSERT_FALSE(world->clipboard->texts.empty());
             EXPECT_EQ(world->clipboard->texts.back(), "200 × 100 pt");
             EXPECT_EQ(session().selections().size(), 1u);
         }},
        {"Pin / Unpin",
         [&] {
             ASSERT_EQ(session().selections().size(), 1u);
             EXPECT_TRUE(session().selections().front().pinned);
         }},
        {"Delete measurement",
         [&] {
             EXPECT_TRUE(session().selections().empty());
             // The guide survives, which sets this item apart from "Clear all".
             EXPECT_EQ(session().guides().size(), 1u);
         }},
        {"Clear all",
         [&] {
             EXPECT_TRUE(session().selections().empty());
             EXPECT_TRUE(session().guides().empty());
         }},
        {"Settings…",
         [&] {
             EXPECT_FALSE(session().active());
             EXPECT_EQ(world->settings->shows, 1);
         }},
        {"Dismiss",
         [&] {
             EXPECT_FALSE(session().active());
             EXPECT_EQ(world->settings->shows, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // "Settings…" ends the pass, so the case after it needs a new one before it can open a
        // menu.
        if (!session().active()) {
            activatePass({{screen, fakes::blockImage(400, 300, selectionRect)}});
        }
        // The fakes keep their records across cases. Without this, "Dismiss" would still see the
        // settings window shown by the case before it.
        world->settings->shows = 0;
        world->clipboard->texts.clear();
        session().clearAll();
        session().addSelection(selectionRect, false);
        // At x 50, well away from the click at x 200, so the menu is the selection's and the guide
        // is only a bystander.
        session().addGuide(false, screen.id, 50);
        click(onSelection, Qt::RightButton);
        ASSERT_NE(menu(), nullptr);
        const QPointF at = itemCentre(QString::fromUtf8(c.item));
        overlay->pointerButton(at, Qt::LeftButton, true, Qt::LeftButton, {});
        overlay->pointerButton(at, Qt::LeftButton, false, {}, {});
        EXPECT_EQ(menu(), nullptr);
        c.expect();
    }
}

TEST_F(InlineMenuTest, TheHostsMenuStyleAloneChoosesWhereTheMenuIsDrawn) {
    struct Case {
        const char* what;
        MenuStyle style;
        // Paired crosswise on purpose: the popup gets a host with a damage callback, the inline
        // menu a host without one. Choosing by the callback instead of the style would fail both
        // cases.
        bool damaged;
    };
    for (const Case& c :
         std::vector<Case>{{"a popup for a host that paints the view itself", MenuStyle::popup, true},
                           {"drawn inside a view that has a window", MenuStyle::inView, false}}) {
        SCOPED_TRACE(c.what);
        OverlayViewHost host{{}, keytable::virtualKey, {}};
        host.menuStyle = c.style;
        if (c.damaged) {
            host.damaged = [](const QRegion&) {};
        }
        OverlayView view(screen, controller, host);
        QMouseEvent press(QEvent::MouseButtonPress, empty, view.mapToGlobal(empty), Qt::LeftButton,
                          Qt::LeftButton, Qt::MetaModifier);
        // sendEvent delivers the press before it returns, so the menu can be read straight away.
        // This needs a popup that does not block in an event loop of its own.
        QApplication::sendEvent(&view, &press);
        // Both kinds of menu are written into one list in the same form, so a single expected list
        // serves for either; if both opened, the entries would appear twice.
        QStringList items;
        if (QMenu* popup = view.contextMenu()) {
            for (QAction* action : popup->actions()) {
                items << (action->isSeparator() ? QStringLiteral("---") : action->text());
            }
        }
        if (InlineMenu* inside = view.inlineMenu()) {
            items << inside->items();
        }
        EXPECT_EQ(view.contextMenu() != nullptr, c.style == MenuStyle::popup);
        EXPECT_EQ(view.inlineMenu() != nullptr, c.style == MenuStyle::inView);
        EXPECT_EQ(items, (QStringList{"---", "Clear all", "Settings…", "Dismiss"}));
    }
}

}  // namespace
}  // namespace kalbex
