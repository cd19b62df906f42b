#pragma once

#include <xcb/render.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

#include "platform/x11/X11OwnWindows.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

// The screen rebuilt from a chosen set of top-level windows, in a pixmap of the screen's size that
// is kept from one rebuild to the next: the root background, then each window's own contents named
// with XComposite and drawn with XRender (OVER for windows with alpha, SRC for the rest). Without a
// compositing manager the root's children are redirected (automatic) first, so that they have
// contents of their own to name.
//
// Requests about windows that vanish meanwhile fail as errors on the connection; its owner
// discards them (xcb::discardEvents) after its next round trip. One thread at a time.
class X11CompositeCanvas {
  public:
    X11CompositeCanvas(xcb::SharedConnection connection, const xcb_screen_t& screen);
    ~X11CompositeCanvas();

    X11CompositeCanvas(const X11CompositeCanvas&) = delete;
    X11CompositeCanvas& operator=(const X11CompositeCanvas&) = delete;

    // Whether the server offers XComposite 0.2 and XRender with a format for the root's visual.
    bool available() const { return available_; }

    // Paints `windows` (bottom to top) over the background and answers the pixmap holding the
    // result; absent when the server refused. With `only`, just those parts of the screen are painted
    // again and the rest keeps what the last rebuild left.
    std::optional<xcb_pixmap_t> rebuild(const std::vector<X11OwnWindows::TopLevel>& windows,
                                        const std::vector<xcb_rectangle_t>& only = {});

    // Makes the canvas for the screen's current size and has the server fill it once, so that the
    // first rebuild finds its memory in place.
    void prepare();

  private:
    struct Format {
        xcb_render_pictformat_t format = 0;
        bool alpha = false;
    };

    bool loadFormats();
    bool ensureCanvas();
    void release();

    xcb::SharedConnection connection_;
    xcb_window_t root_;
    std::uint8_t rootDepth_;
    xcb_visualid_t rootVisual_;
    bool available_ = false;
    bool redirected_ = false;
    xcb_atom_t rootPixmapAtom_ = XCB_NONE;
    xcb_atom_t setRootAtom_ = XCB_NONE;
    xcb_atom_t compositorAtom_ = XCB_NONE;
    xcb_render_pictformat_t rootFormat_ = 0;
    std::unordered_map<xcb_visualid_t, Format> visualFormats_;
    xcb_pixmap_t canvas_ = XCB_NONE;
    xcb_render_picture_t canvasPicture_ = XCB_NONE;
    std::uint16_t canvasWidth_ = 0;
    std::uint16_t canvasHeight_ = 0;
};

}  // namespace kalbex
