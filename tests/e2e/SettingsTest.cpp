// The settings popup on a real desktop: the first launch opens it next to the tray icon by itself,
// a click elsewhere closes it, and the units chosen in it are those of the next copied size.

#include <gtest/gtest.h>

#include <QFile>
#include <cstdlib>
#include <vector>

#include "e2e/E2eSupport.h"
#include "platform/x11/X11KeyTable.h"
#include "preferences/KeyBinding.h"

namespace kalbex::e2e {
namespace {

using R = SampleScreen;

// Where the "Image pixels" card is inside the popup: a 1-pixel border and 14 of padding, the tab bar
// (40 + 2 × 4) and 10 below it, 4 above the content, the "Measure in" heading and 10 under it;
// then two cards of (312 − 12) / 2 side by side, whose pictures are some 90 high. Aiming at the
// middle of the second picture leaves room for any font.
constexpr QPoint imagePixelsCard(1 + 14 + 150 + 12 + 75, 1 + 14 + 48 + 10 + 4 + 14 + 10 + 45);

TEST(Settings, FirstLaunchOpensNextToTheTrayIconAndTheUnitsChosenThereAreCopied) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    Kalbex kalbex;  // a first launch
    ASSERT_TRUE(kalbex.waitUntilReady());
    std::optional<QPoint> icon;
    ASSERT_TRUE((icon = settledTrayIcon()).has_value());

    // Above the icon of the bottom tray, with the icon under its span.
    std::optional<QRect> popup;
    ASSERT_TRUE(test::waitUntil([&] {
        popup = settingsPopup();
        return popup && popup->bottom() < icon->y() && icon->y() - popup->bottom() <= 40;
    })) << "popup at "
        << (popup ? popup->x() : -1) << "," << (popup ? popup->y() : -1) << ", icon at " << icon->x() << ","
        << icon->y();
    EXPECT_LE(popup->left(), icon->x());
    EXPECT_GE(popup->right(), icon->x());

    // A click elsewhere closes it.
    movePointer(R::area.x() + 10, R::area.y() + 10);
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([] { return !settingsPopup(); }));

    // Opened again from the icon, it switches to image pixels.
    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([&] { return (popup = settingsPopup()).has_value(); }));
    const QPoint card = popup->topLeft() + imagePixelsCard;
    movePointer(card.x(), card.y());
    xdotool({"click", "1"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([] { return !settingsPopup(); }));

    const int y = R::rectangle.y() + 20;
    ASSERT_TRUE(startPass(desktop, R::rectangle.x() + 100, y));
    ASSERT_TRUE(waitForPixel(desktop, R::rectangle.x() + 2, y, measurementColor));
    xdotool({"key", "ctrl+c"});
    EXPECT_EQ(waitForClipboardChange(), "120 × 40 px");
}

// Inside the popup: the middles of the Shortcuts and About tabs, and of the first recorder ("Start
// measuring"), right-aligned in the first 26-pixel row under the tab bar.
constexpr QPoint shortcutsTab(1 + 14 + 312 * 5 / 8, 1 + 14 + 24);
constexpr QPoint aboutTab(1 + 14 + 312 * 7 / 8, 1 + 14 + 24);
constexpr QPoint startMeasuringRecorder(1 + 14 + 312 - 50, 1 + 14 + 48 + 10 + 4 + 13);

// Clicks a tab of the open popup and answers the popup once it has the section's height.
std::optional<QRect> chooseTab(QPoint tab) {
    const std::optional<QRect> before = settingsPopup();
    if (!before) {
        return std::nullopt;
    }
    movePointer(before->x() + tab.x(), before->y() + tab.y());
    xdotool({"click", "1"});
    std::optional<QRect> after;
    test::waitUntil([&] { return (after = settingsPopup()) && after->height() != before->height(); });
    return after;
}

// A grab of one key combination on the root by the test's own X client, in every lock variant
// (Caps Lock, and Num Lock as 0x10 under the usual mapping).
class RootKeyGrab {
  public:
    RootKeyGrab(test::TestDesktop& desktop, std::uint8_t keycode, std::uint16_t modifiers)
        : connection_(desktop.connection()),
          root_(desktop.root()),
          keycode_(keycode),
          modifiers_(modifiers) {}
    ~RootKeyGrab() { release(); }
    RootKeyGrab(const RootKeyGrab&) = delete;
    RootKeyGrab& operator=(const RootKeyGrab&) = delete;

    // Takes every variant, or none while another client holds any of them.
    bool take() {
        release();
        bool all = true;
        for (std::uint16_t locks : {0, int(X11KeyTable::xLock), 0x10, 0x10 | int(X11KeyTable::xLock)}) {
            xcb_generic_error_t* error = xcb_request_check(
                connection_, xcb_grab_key_checked(connection_, 1, root_, modifiers_ | locks, keycode_,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
            if (error) {
                all = false;
            } else {
                held_.push_back(locks);
            }
            std::free(error);
        }
        if (!all) {
            release();
        }
        return all;
    }

    // Whether a press of the key has reached this client.
    bool pressed() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            pressed_ = pressed_ || ((event->response_type & 0x7F) == XCB_KEY_PRESS &&
                                    reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode_);
            std::free(event);
        }
        return pressed_;
    }

  private:
    void release() {
        for (std::uint16_t locks : held_) {
            xcb_ungrab_key(connection_, keycode_, root_, modifiers_ | locks);
        }
        held_.clear();
        xcb_flush(connection_);
    }

    xcb_connection_t* connection_;
    xcb_window_t root_;
    std::uint8_t keycode_;
    std::uint16_t modifiers_;
    std::vector<std::uint16_t> held_;
    bool pressed_ = false;
};

TEST(Settings, ARecordedShortcutReplacesTheOldOneAndQuitEndsWellKeepingIt) {
    test::TestDesktop desktop;
    SampleScreen screen(desktop);
    PreferenceValues values = seasoned(PixelUnits::backing);
    values.showUnits = false;
    Kalbex kalbex(values);
    ASSERT_TRUE(kalbex.waitUntilReady());
    std::optional<QPoint> icon;
    ASSERT_TRUE((icon = settledTrayIcon()).has_value());

    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([] { return settingsPopup().has_value(); }));
    std::optional<QRect> popup = chooseTab(shortcutsTab);
    ASSERT_TRUE(popup);
    const QPoint recorder = popup->topLeft() + startMeasuringRecorder;
    movePointer(recorder.x(), recorder.y());
    xdotool({"click", "1"});
    xdotool({"key", "ctrl+alt+k"});
    xdotool({"key", "Escape"});
    ASSERT_TRUE(test::waitUntil([] { return !settingsPopup(); }));

    // The old combination is let go: another client can take it whatever the locks, and its press
    // reaches that client. The new one starts a pass.
    {
        RootKeyGrab old(desktop, *X11KeyTable::xKeycode(0x02), X11KeyTable::xControl | X11KeyTable::xShift);
        ASSERT_TRUE(test::waitUntil([&] { return old.take(); })) << "the old shortcut is still held";
        xdotool({"key", "shift+ctrl+d"});
        EXPECT_TRUE(test::waitUntil([&] { return old.pressed(); })) << "the old shortcut did not reach us";
    }
    const int x = R::rectangle.x() + 100, y = R::rectangle.y() + 20;
    movePointer(x, y);
    xdotool({"key", "ctrl+alt+k"});
    ASSERT_TRUE(waitForPixel(desktop, x + 5, y, measurementColor));
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, x + 5, y, measurementColor, false));

    // Quit in About ends the program with success, and the preferences hold the new shortcut and
    // everything else as it was.
    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    ASSERT_TRUE(test::waitUntil([] { return settingsPopup().has_value(); }));
    popup = chooseTab(aboutTab);
    ASSERT_TRUE(popup);
    movePointer(popup->right() - 26, popup->bottom() - 26);
    xdotool({"click", "1"});
    const Ending ending = kalbex.waitForEnd();
    EXPECT_FALSE(ending.crashed);
    EXPECT_EQ(ending.exitCode, 0) << ending.output;

    QFile file(kalbex.preferencesFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const auto stored = decodePreferences(std::string_view(bytes.constData(), std::size_t(bytes.size())));
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->units, PixelUnits::backing);
    EXPECT_FALSE(stored->showUnits);
    ASSERT_TRUE(stored->shortcuts.count(rawValue(Action::activate)));
    const KeyBinding& activate = stored->shortcuts.at(std::string(rawValue(Action::activate)));
    EXPECT_EQ(activate.label, "K");
    PreferenceValues expected = values;
    expected.shortcuts[std::string(rawValue(Action::activate))] = activate;
    EXPECT_EQ(encodePreferences(*stored), encodePreferences(expected));
}

}  // namespace
}  // namespace kalbex::e2e
