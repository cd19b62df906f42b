#include "platform/x11/XcbShortcut.h"

#include <gtest/gtest.h>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QWidget>

#include "core/Keys.h"
#include "platform/x11/X11KeyTable.h"
#include "platform/x11/support/TestDesktop.h"

namespace kalbex {
namespace {

using test::runCommand;
using test::waitUntil;

constexpr std::uint16_t keyD = 0x02;
constexpr std::uint16_t keyF = 0x03;
constexpr std::uint16_t keyM = 0x2E;
constexpr std::uint32_t ctrlShift = hotKeyModifier::ctrl | hotKeyModifier::shift;

void press(const char* keys) {
    ASSERT_EQ(runCommand("xdotool", {"key", keys}).exitCode, 0) << keys;
}

// X state of the keyboard's lock modifiers (Lock 0x2, NumLock 0x10 under the usual mapping).
std::uint16_t lockState(test::TestDesktop& desktop) {
    auto* reply = xcb_query_pointer_reply(desktop.connection(),
                                          xcb_query_pointer(desktop.connection(), desktop.root()), nullptr);
    std::uint16_t mask = reply ? reply->mask : 0;
    std::free(reply);
    return mask & (X11KeyTable::xLock | 0x10);
}

// Counts the presses of one key that reach Qt's X connection, repeats included; the shortcut's
// own filter still sees them.
class KeyPressCounter : public QAbstractNativeEventFilter {
  public:
    explicit KeyPressCounter(std::uint8_t keycode) : keycode_(keycode) {
        QCoreApplication::instance()->installNativeEventFilter(this);
    }
    ~KeyPressCounter() override { QCoreApplication::instance()->removeNativeEventFilter(this); }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        if (type == "xcb_generic_event_t") {
            auto* event = static_cast<xcb_generic_event_t*>(message);
            if ((event->response_type & 0x7F) == XCB_KEY_PRESS &&
                reinterpret_cast<xcb_key_press_event_t*>(event)->detail == keycode_) {
                ++presses;
            }
        }
        return false;
    }

    int presses = 0;

  private:
    std::uint8_t keycode_;
};

class XcbShortcutTest : public testing::Test {
  protected:
    // Key events arrive in order: once the marker's action ran, every earlier press was handled.
    void pressThenSync(const char* keys) {
        int before = markerPresses;
        press(keys);
        press("ctrl+shift+m");
        ASSERT_TRUE(waitUntil([&] { return markerPresses > before; }));
    }

    void SetUp() override {
        ASSERT_TRUE(marker.registerHotKey(keyM, ctrlShift, [this] { ++markerPresses; }));
    }

    test::TestDesktop desktop;
    XcbShortcut marker;
    int markerPresses = 0;
};

TEST_F(XcbShortcutTest, APressRunsTheActionOnceWhateverTheLocks) {
    XcbShortcut shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut.registerHotKey(keyD, ctrlShift, [&] { ++presses; }));

    pressThenSync("ctrl+shift+d");
    EXPECT_EQ(presses, 1);
    pressThenSync("ctrl+d");  // not the combination
    pressThenSync("d");
    EXPECT_EQ(presses, 1);

    struct Lock {
        const char* key;
        std::uint16_t state;
    };
    for (Lock lock : {Lock{"Num_Lock", 0x10}, Lock{"Caps_Lock", X11KeyTable::xLock}}) {
        press(lock.key);
        ASSERT_TRUE(waitUntil([&] { return lockState(desktop) == lock.state; })) << lock.key;
        int before = presses;
        pressThenSync("ctrl+shift+d");
        EXPECT_EQ(presses, before + 1) << lock.key;
        press(lock.key);
        ASSERT_TRUE(waitUntil([&] { return lockState(desktop) == 0; }));
    }
}

TEST_F(XcbShortcutTest, APressRunsTheActionAlsoWhileAWindowOfOursHasTheFocus) {
    QWidget window;
    window.setGeometry(300, 300, 200, 100);
    window.show();
    ASSERT_TRUE(waitUntil([&] { return window.isActiveWindow(); }));
    ASSERT_TRUE(waitUntil([&] { return desktop.activeWindow() == window.winId(); }));

    XcbShortcut shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut.registerHotKey(keyD, ctrlShift, [&] { ++presses; }));
    pressThenSync("ctrl+shift+d");
    EXPECT_EQ(presses, 1);
}

TEST_F(XcbShortcutTest, HoldingTheCombinationDownRunsTheActionOnce) {
    XcbShortcut shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut.registerHotKey(keyD, ctrlShift, [&] { ++presses; }));
    // Repeats start after 250 ms and come 25 times a second.
    ASSERT_EQ(runCommand("xset", {"r", "rate", "250", "25"}).exitCode, 0);
    KeyPressCounter seen(*X11KeyTable::xKeycode(keyD));
    ASSERT_EQ(runCommand("xdotool", {"keydown", "ctrl+shift+d"}).exitCode, 0);
    // The hold lasts until the server has repeated the key a few times.
    ASSERT_TRUE(waitUntil([&] { return seen.presses >= 5; })) << seen.presses << " presses";
    ASSERT_EQ(runCommand("xdotool", {"keyup", "d", "keyup", "shift", "keyup", "ctrl"}).exitCode, 0);
    pressThenSync("ctrl+shift+m");
    EXPECT_EQ(presses, 1);

    // Let go, the next press counts again.
    pressThenSync("ctrl+shift+d");
    EXPECT_EQ(presses, 2);
}

TEST_F(XcbShortcutTest, RegisteringAgainReplacesTheCombinationAndUnregisterRemovesIt) {
    XcbShortcut fresh;
    fresh.unregister();  // nothing registered: nothing happens

    XcbShortcut shortcut;
    int first = 0;
    int second = 0;
    ASSERT_TRUE(shortcut.registerHotKey(keyD, ctrlShift, [&] { ++first; }));
    ASSERT_TRUE(shortcut.registerHotKey(keyF, ctrlShift, [&] { ++second; }));
    pressThenSync("ctrl+shift+d");
    pressThenSync("ctrl+shift+f");
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, 1);

    shortcut.unregister();
    pressThenSync("ctrl+shift+f");
    EXPECT_EQ(second, 1);
}

TEST_F(XcbShortcutTest, ACombinationHeldByAnotherClientIsRefusedAndLeavesNoGrab) {
    xcb_connection_t* other = desktop.connection();
    std::uint8_t d = *X11KeyTable::xKeycode(keyD);
    std::uint16_t combo = X11KeyTable::xControl | X11KeyTable::xShift;
    // The other client holds only the NumLock variant, so our plain grab succeeds before the refusal.
    xcb_generic_error_t* error =
        xcb_request_check(other, xcb_grab_key_checked(other, 1, desktop.root(), combo | 0x10, d,
                                                      XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    ASSERT_EQ(error, nullptr);

    // The refused attempt replaces an earlier registration, which is gone with it.
    XcbShortcut shortcut;
    int presses = 0;
    ASSERT_TRUE(shortcut.registerHotKey(keyF, ctrlShift, [&] { ++presses; }));
    EXPECT_FALSE(shortcut.registerHotKey(keyD, ctrlShift, [&] { ++presses; }));
    pressThenSync("ctrl+shift+d");
    pressThenSync("ctrl+shift+f");
    EXPECT_EQ(presses, 0);

    // Once the other client lets go, every variant can be grabbed: none of ours is left.
    xcb_ungrab_key(other, d, desktop.root(), combo | 0x10);
    for (std::uint16_t state : {0, int(X11KeyTable::xLock), 0x10, 0x10 | int(X11KeyTable::xLock)}) {
        error = xcb_request_check(other, xcb_grab_key_checked(other, 1, desktop.root(), combo | state, d,
                                                              XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        EXPECT_EQ(error, nullptr) << "state " << state;
        std::free(error);
    }
}

TEST_F(XcbShortcutTest, AKeyWithoutAnXKeycodeIsRefused) {
    XcbShortcut shortcut;
    EXPECT_FALSE(shortcut.registerHotKey(0x72, ctrlShift, [] {}));  // Help
}

}  // namespace
}  // namespace kalbex
