#pragma once

// Helpers for tests on a real X server: waiting with a deadline while Qt keeps running, running
// the desktop's command-line tools, and a second X client that makes windows of known colours.

#include <xcb/xcb.h>

#include <QRect>
#include <QString>
#include <QStringList>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

namespace kalbex::test {

// Runs the Qt event loop until condition() holds or the timeout passes; returns the last answer.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

struct CommandResult {
    int exitCode = -1;
    std::string output;
};

// Runs a program to its end while the Qt event loop keeps running (so that this process can answer
// selection requests from it).
CommandResult runCommand(const QString& program, const QStringList& arguments);

// Another X client: its windows are not ours.
class TestDesktop {
  public:
    TestDesktop();
    ~TestDesktop();
    TestDesktop(const TestDesktop&) = delete;
    TestDesktop& operator=(const TestDesktop&) = delete;

    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t root() const { return screen_->root; }

    // A window filled with one colour (0xRRGGBB) at a physical position. Override-redirect windows
    // stay exactly where they are put; managed ones are framed and placed by the window manager.
    xcb_window_t createWindow(QRect physical, std::uint32_t rgb, bool overrideRedirect = true);
    // A child of `parent` filled with one colour, at a position inside it.
    xcb_window_t createChild(xcb_window_t parent, QRect rect, std::uint32_t rgb);
    void destroyWindow(xcb_window_t window);
    // Paints a window anew in another colour, as a client redrawing its content does.
    void fill(xcb_window_t window, std::uint32_t rgb);
    // Moves a window to a physical position.
    void move(xcb_window_t window, QPoint physical);

    // The colour (0xRRGGBB) of a pixel of the screen as it is shown, read from the root.
    std::uint32_t screenPixel(int x, int y) const;

    xcb_atom_t atom(const char* name) const;
    // _NET_ACTIVE_WINDOW of the root, 0 when none.
    xcb_window_t activeWindow() const;

  private:
    xcb_connection_t* connection_ = nullptr;
    xcb_screen_t* screen_ = nullptr;
};

}  // namespace kalbex::test
