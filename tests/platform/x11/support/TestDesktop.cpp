/*
 * Acts as a second X client for the tests and waits for results while Qt's event loop runs.
 * Methods that create or change windows flush their requests but do not wait for the server to
 * handle them, so a caller has to poll with waitUntil or make a round trip before relying on the
 * effect. The queries do wait for their reply, free it and return 0 when there is none. runCommand
 * takes its deadline from waitUntil.
 */
#include "platform/x11/support/TestDesktop.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QThread>
#include <cstdlib>
#include <cstring>

namespace kalbex::test {

// The condition is checked before the clock, so it runs at least once even with a timeout of 0. It
// is asked once more after the deadline, because it may have come true during the last round of
// events. It can run many times and has to tolerate that.
bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        if (timer.elapsed() > timeout.count()) {
            return condition();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // The short sleep keeps the loop from using a full core when no events are pending.
        QThread::msleep(2);
    }
    return true;
}

CommandResult runCommand(const QString& program, const QStringList& arguments) {
    QProcess process;
    process.start(program, arguments);
    bool finished = waitUntil([&] { return process.state() == QProcess::NotRunning; });
    if (!finished) {
        process.kill();
        // Collects the killed program before the QProcess is destroyed. The default result
        // returned below has exit code -1, so a check against 0 fails as well.
        process.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish";
        return {};
    }
    // A crashed program reports -1, whatever exit code is stored. Only standard output is
    // returned, not standard error.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput().toStdString()};
}

TestDesktop::TestDesktop() {
    connection_ = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection_)) {
        ADD_FAILURE() << "cannot connect to the X server";
    }
    // The screen data lies inside the connection's setup, so screen_ is valid only until the
    // disconnect.
    screen_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
}

TestDesktop::~TestDesktop() {
    // The server destroys a client's windows when its connection closes, so tests may leave theirs
    // open.
    xcb_disconnect(connection_);
}

xcb_window_t TestDesktop::createWindow(QRect physical, std::uint32_t rgb, bool overrideRedirect) {
    xcb_window_t window = xcb_generate_id(connection_);
    // X reads the values in ascending order of their mask bits: the back pixel comes first, then
    // override-redirect.
    std::uint32_t values[] = {rgb, overrideRedirect ? 1u : 0u};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen_->root, physical.x(), physical.y(),
                      physical.width(), physical.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT,
                      screen_->root_visual, XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // The hints are set before the window is mapped, since the window manager reads them when it
    // handles the map request. Override-redirect windows bypass it and need none.
    if (!overrideRedirect) {
        // Ask the window manager to keep the position and size the test chose.
        std::uint32_t hints[18] = {};
        hints[0] = 1 | 2 | 4 | 8;  // USPosition | USSize | PPosition | PSize
        hints[1] = physical.x();
        hints[2] = physical.y();
        hints[3] = physical.width();
        hints[4] = physical.height();
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NORMAL_HINTS,
                            XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
        const char name[] = "kalbex-test";
        // The length leaves out the terminating zero, which is not part of an X string property.
        xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8,
                            sizeof(name) - 1, name);
    }
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

xcb_window_t TestDesktop::createChild(xcb_window_t parent, QRect rect, std::uint32_t rgb) {
    xcb_window_t window = xcb_generate_id(connection_);
    std::uint32_t values[] = {rgb};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, parent, rect.x(), rect.y(), rect.width(),
                      rect.height(), 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, screen_->root_visual,
                      XCB_CW_BACK_PIXEL, values);
    xcb_map_window(connection_, window);
    xcb_flush(connection_);
    return window;
}

void TestDesktop::destroyWindow(xcb_window_t window) {
    xcb_destroy_window(connection_, window);
    xcb_flush(connection_);
}

// A new background pixel alone repaints nothing; the clear draws it. Width and height 0 mean up to
// the window's edges, and the first 0 asks for no Expose events.
void TestDesktop::fill(xcb_window_t window, std::uint32_t rgb) {
    xcb_change_window_attributes(connection_, window, XCB_CW_BACK_PIXEL, &rgb);
    xcb_clear_area(connection_, 0, window, 0, 0, 0, 0);
    xcb_flush(connection_);
}

void TestDesktop::move(xcb_window_t window, QPoint physical) {
    // A negative coordinate survives the cast: -5 becomes 0xFFFFFFFB, whose low 16 bits the server
    // reads as -5 again.
    const std::uint32_t values[] = {std::uint32_t(physical.x()), std::uint32_t(physical.y())};
    xcb_configure_window(connection_, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection_);
}

// Reads a 1x1 image and masks off the top byte, so 0xFF808080 comes back as 0x808080. A failed
// read gives 0, which looks the same as black.
std::uint32_t TestDesktop::screenPixel(int x, int y) const {
    xcb_get_image_reply_t* reply = xcb_get_image_reply(
        connection_, xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, screen_->root, x, y, 1, 1, ~0u),
        nullptr);
    std::uint32_t pixel = 0;
    if (reply && xcb_get_image_data_length(reply) >= 4) {
        std::memcpy(&pixel, xcb_get_image_data(reply), 4);
    }
    std::free(reply);
    return pixel & 0xFFFFFF;
}

// The 0 lets the server create an unknown name, so XCB_NONE comes back only when the request
// fails.
xcb_atom_t TestDesktop::atom(const char* name) const {
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection_, xcb_intern_atom(connection_, 0, std::strlen(name), name), nullptr);
    xcb_atom_t atom = reply ? reply->atom : XCB_NONE;
    std::free(reply);
    return atom;
}

xcb_window_t TestDesktop::activeWindow() const {
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection_,
        xcb_get_property(connection_, 0, screen_->root, atom("_NET_ACTIVE_WINDOW"), XCB_ATOM_WINDOW, 0, 1),
        nullptr);
    xcb_window_t window = 0;
    // A missing property has length 0, so the result stays 0.
    if (reply && xcb_get_property_value_length(reply) == 4) {
        std::memcpy(&window, xcb_get_property_value(reply), 4);
    }
    std::free(reply);
    return window;
}

}  // namespace kalbex::test
