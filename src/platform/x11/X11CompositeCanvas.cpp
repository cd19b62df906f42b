/*
 * Repaints the screen inside the X server from windows chosen by the caller, so no pixels travel
 * to this process here. The constructor checks the extensions and maps each visual to its picture
 * format; without that, prepare() does nothing and rebuild() answers nothing. Both go through
 * ensureCanvas(), which keeps one pixmap and its picture until the root changes size. A rebuild
 * then paints in layers: plain fill, wallpaper, windows from bottom to top. Most drawing requests
 * are unchecked, so a failing one leaves the layer below visible and an error on the connection.
 */
#include "platform/x11/X11CompositeCanvas.h"

#include <xcb/composite.h>

#include <map>
#include <utility>

namespace kalbex {

X11CompositeCanvas::X11CompositeCanvas(xcb::SharedConnection connection, const xcb_screen_t& screen)
    : connection_(std::move(connection)),
      root_(screen.root),
      rootDepth_(screen.root_depth),
      rootVisual_(screen.root_visual) {
    xcb_connection_t* c = connection_.get();
    auto compositeVersion =
        xcb::own(xcb_composite_query_version_reply(c, xcb_composite_query_version(c, 0, 4), nullptr));
    auto renderVersion =
        xcb::own(xcb_render_query_version_reply(c, xcb_render_query_version(c, 0, 11), nullptr));
    // The formats are asked for last, once both extensions have answered. XComposite 0.1 fails the
    // test and 0.4 passes: naming a window's pixmap needs 0.2.
    available_ = compositeVersion && renderVersion &&
                 (compositeVersion->major_version > 0 || compositeVersion->minor_version >= 2) &&
                 loadFormats();
    rootPixmapAtom_ = xcb::atom(c, "_XROOTPMAP_ID");
    setRootAtom_ = xcb::atom(c, "_XSETROOT_ID");
    compositorAtom_ = xcb::compositorSelection(c);
}

X11CompositeCanvas::~X11CompositeCanvas() {
    release();
    // The frees are only queued by xcb; the flush sends them even if nobody uses the shared
    // connection again.
    xcb_flush(connection_.get());
}

// canvas_ alone tells whether there is a canvas, so clearing it makes a second release harmless
// and has ensureCanvas() start afresh. The size and picture fields keep old values that count for
// nothing until then.
void X11CompositeCanvas::release() {
    if (canvas_) {
        xcb_render_free_picture(connection_.get(), canvasPicture_);
        xcb_free_pixmap(connection_.get(), canvas_);
        canvas_ = XCB_NONE;
    }
}

bool X11CompositeCanvas::loadFormats() {
    xcb_connection_t* c = connection_.get();
    auto formats =
        xcb::own(xcb_render_query_pict_formats_reply(c, xcb_render_query_pict_formats(c), nullptr));
    if (!formats) {
        return false;
    }
    // The reply lists the formats apart from the visuals that use them, so the alpha of each
    // format is noted first and looked up while walking screens, depths and visuals.
    std::map<xcb_render_pictformat_t, bool> alpha;
    for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
         xcb_render_pictforminfo_next(&it)) {
        alpha[it.data->id] = it.data->direct.alpha_mask != 0;
    }
    for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
         xcb_render_pictscreen_next(&s)) {
        for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem; xcb_render_pictdepth_next(&d)) {
            for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
                 xcb_render_pictvisual_next(&v)) {
                visualFormats_[v.data->visual] = {v.data->format, alpha[v.data->format]};
            }
        }
    }
    // The canvas and the wallpaper are both drawn in the root's format; without one nothing can be
    // painted.
    auto root = visualFormats_.find(rootVisual_);
    if (root == visualFormats_.end()) {
        return false;
    }
    rootFormat_ = root->second.format;
    return true;
}

// A canvas of the screen's current size: the screen grows and shrinks with its monitors, while the
// connection's setup keeps the size it had when we connected.
bool X11CompositeCanvas::ensureCanvas() {
    xcb_connection_t* c = connection_.get();
    auto root = xcb::own(xcb_get_geometry_reply(c, xcb_get_geometry(c, root_), nullptr));
    if (!root) {
        return false;
    }
    if (canvas_ && canvasWidth_ == root->width && canvasHeight_ == root->height) {
        return true;
    }
    release();
    xcb_pixmap_t pixmap = xcb_generate_id(c);
    // Checked requests wait for the server's verdict, so a canvas that could not be allocated is
    // known here and not at the first drawing.
    if (!xcb::succeeded(c,
                        xcb_create_pixmap_checked(c, rootDepth_, pixmap, root_, root->width, root->height))) {
        return false;
    }
    xcb_render_picture_t picture = xcb_generate_id(c);
    if (!xcb::succeeded(c, xcb_render_create_picture_checked(c, picture, pixmap, rootFormat_, 0, nullptr))) {
        // The members do not know this pixmap yet, so release() would not free it.
        xcb_free_pixmap(c, pixmap);
        return false;
    }
    canvas_ = pixmap;
    canvasPicture_ = picture;
    canvasWidth_ = root->width;
    canvasHeight_ = root->height;
    return true;
}

void X11CompositeCanvas::prepare() {
    if (!available_ || !ensureCanvas()) {
        return;
    }
    const xcb_render_color_t black{0, 0, 0, 0xFFFF};
    const xcb_rectangle_t all{0, 0, canvasWidth_, canvasHeight_};
    xcb_render_fill_rectangles(connection_.get(), XCB_RENDER_PICT_OP_SRC, canvasPicture_, black, 1, &all);
    xcb_flush(connection_.get());
}

std::optional<xcb_pixmap_t> X11CompositeCanvas::rebuild(const std::vector<X11OwnWindows::TopLevel>& windows,
                                                        const std::vector<xcb_rectangle_t>& only) {
    if (!available_) {
        return std::nullopt;
    }
    xcb_connection_t* c = connection_.get();
    // The redirection is asked for once and stays for later rebuilds, even if a compositor starts
    // afterwards. A refusal leaves redirected_ false, and the next rebuild tries again.
    if (!redirected_ && !xcb::compositorRunning(c, compositorAtom_)) {
        if (!xcb::succeeded(
                c, xcb_composite_redirect_subwindows_checked(c, root_, XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
            return std::nullopt;
        }
        redirected_ = true;
    }
    // Must be taken before ensureCanvas(), which may replace the canvas: a different id afterwards
    // means new memory, and the whole screen is painted whatever `only` says.
    const xcb_pixmap_t kept = canvas_;
    if (!ensureCanvas()) {
        return std::nullopt;
    }
    // A canvas made just now holds nothing to keep.
    const bool partly = !only.empty() && canvas_ == kept;
    if (partly) {
        // The clip sits on the destination, so the fill, the wallpaper and the windows below are
        // all confined to these rectangles without knowing of them.
        xcb_render_set_picture_clip_rectangles(c, canvasPicture_, 0, 0, std::uint32_t(only.size()),
                                               only.data());
    }
    // Where no window covers the root, show the wallpaper the desktop published; without one, the
    // grey compositors paint, or black when the server draws the screen itself.
    std::optional<std::uint32_t> wallpaper = xcb::readValue32(c, root_, rootPixmapAtom_, XCB_ATOM_PIXMAP);
    if (!wallpaper) {
        wallpaper = xcb::readValue32(c, root_, setRootAtom_, XCB_ATOM_PIXMAP);
    }
    // Channels are 16 bits wide: 0x8080 is 32896 of 65535, about half.
    const std::uint16_t grey = redirected_ ? 0 : 0x8080;
    const xcb_render_color_t fill{grey, grey, grey, 0xFFFF};
    const xcb_rectangle_t all{0, 0, canvasWidth_, canvasHeight_};
    xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, canvasPicture_, fill, 1, &all);

    // All the geometry requests go out before the first reply is awaited, so many windows cost
    // about one round trip and not one each. There is one cookie per window, in order, so the same
    // index serves both lists.
    std::vector<xcb_get_geometry_cookie_t> geometryCookies;
    for (const auto& t : windows) {
        geometryCookies.push_back(xcb_get_geometry(c, t.window));
    }
    if (wallpaper) {
        xcb_render_picture_t picture = xcb_generate_id(c);
        // The published pixmap may be gone or have another depth; these requests then fail and the
        // fill stays.
        xcb_render_create_picture(c, picture, *wallpaper, rootFormat_, 0, nullptr);
        xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_RENDER_PICTURE_NONE, canvasPicture_, 0,
                             0, 0, 0, 0, 0, canvasWidth_, canvasHeight_);
        xcb_render_free_picture(c, picture);
    }
    std::vector<std::pair<xcb_pixmap_t, xcb_render_picture_t>> made;
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // The reply is collected before the visual is looked up, so a skipped window leaves no
        // reply waiting on the connection.
        auto g = xcb::own(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
        auto format = visualFormats_.find(windows[i].visual);
        if (!g || format == visualFormats_.end()) {
            continue;  // gone meanwhile
        }
        xcb_pixmap_t pixmap = xcb_generate_id(c);
        xcb_composite_name_window_pixmap(c, windows[i].window, pixmap);
        xcb_render_picture_t picture = xcb_generate_id(c);
        xcb_render_create_picture(c, picture, pixmap, format->second.format, 0, nullptr);
        // Windows without alpha replace what lies beneath them; blending is kept for 32-bit
        // windows whose format has an alpha channel.
        const bool alpha = format->second.alpha && g->depth == 32;
        // A window's pixmap includes its border, and x and y give the border's outer corner: 800
        // pixels wide with a border of 2 makes 804 to copy.
        const std::uint16_t width = g->width + 2 * g->border_width;
        const std::uint16_t height = g->height + 2 * g->border_width;
        xcb_render_composite(c, alpha ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, picture,
                             XCB_RENDER_PICTURE_NONE, canvasPicture_, 0, 0, 0, 0, g->x, g->y, width, height);
        made.emplace_back(pixmap, picture);
    }
    // This gives up our names for the contents; the windows keep their own storage.
    for (auto [pixmap, picture] : made) {
        xcb_render_free_picture(c, picture);
        xcb_free_pixmap(c, pixmap);
    }
    // The picture outlives this call: with the clip left on, the next full rebuild would paint
    // only these parts.
    if (partly) {
        const std::uint32_t none = XCB_NONE;
        xcb_render_change_picture(c, canvasPicture_, XCB_RENDER_CP_CLIP_MASK, &none);
    }
    // The canvas keeps ownership: callers must not free the pixmap, and a later call may replace
    // it when the screen's size changes.
    return canvas_;
}

}  // namespace kalbex
