#include "platform/x11/X11Capture.h"

#include "core/PixelStoragePool.h"

#include <sys/ipc.h>
#include <sys/shm.h>
#include <unistd.h>
#include <xcb/composite.h>
#include <xcb/randr.h>
#include <xcb/render.h>
#include <xcb/shm.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <thread>
#include <unordered_map>

namespace kalbex {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> own(T* reply) {
    return Reply<T>(reply, &std::free);
}

using Connection = std::shared_ptr<xcb_connection_t>;

// A shared-memory segment attached to the server. The last holder detaches it, from any thread.
struct ShmSegment {
    Connection connection;
    xcb_shm_seg_t id = 0;
    std::uint8_t* data = nullptr;
    std::size_t size = 0;

    ~ShmSegment() {
        xcb_shm_detach(connection.get(), id);
        xcb_flush(connection.get());
        shmdt(data);
    }

    static std::shared_ptr<ShmSegment> create(const Connection& connection, std::size_t size) {
        int shmId = shmget(IPC_PRIVATE, size, IPC_CREAT | 0600);
        if (shmId < 0) {
            return nullptr;
        }
        void* data = shmat(shmId, nullptr, 0);
        if (data == reinterpret_cast<void*>(-1)) {
            shmctl(shmId, IPC_RMID, nullptr);
            return nullptr;
        }
        xcb_shm_seg_t seg = xcb_generate_id(connection.get());
        xcb_generic_error_t* error =
            xcb_request_check(connection.get(), xcb_shm_attach_checked(connection.get(), seg, shmId, 0));
        // Once the server holds it, the segment goes away with the last detach.
        shmctl(shmId, IPC_RMID, nullptr);
        if (error) {
            std::free(error);
            shmdt(data);
            return nullptr;
        }
        auto segment = std::make_shared<ShmSegment>();
        segment->connection = connection;
        segment->id = seg;
        segment->data = static_cast<std::uint8_t*>(data);
        segment->size = size;
        return segment;
    }
};

// The pixels of one display as read from the server, waiting for conversion.
struct Region {
    DisplayGeometry geometry;
    const std::uint8_t* data = nullptr;
    int width = 0;
    int height = 0;
};

// Everything a background conversion needs; it keeps the read memory alive.
struct Frame {
    std::shared_ptr<ShmSegment> segment;
    std::vector<Reply<xcb_get_image_reply_t>> images;
    std::vector<Region> regions;
};

// 32-bit pixels B, G, R, X in memory -> R, G, B, 255.
std::vector<std::uint8_t> convert(const Region& region, PixelStoragePool& pool) {
    std::size_t count = static_cast<std::size_t>(region.width) * region.height;
    std::vector<std::uint8_t> out = pool.take(count * 4);
    const std::uint8_t* in = region.data;
    std::uint8_t* dst = out.data();
    for (std::size_t i = 0; i < count; ++i) {
        std::uint32_t p;
        std::memcpy(&p, in + i * 4, 4);
        std::uint32_t q = ((p >> 16) & 0xFFu) | (p & 0xFF00u) | ((p & 0xFFu) << 16) | 0xFF000000u;
        std::memcpy(dst + i * 4, &q, 4);
    }
    return out;
}

struct Monitor {
    std::int16_t x = 0;
    std::int16_t y = 0;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
};

struct TopLevel {
    xcb_window_t window = 0;
    xcb_visualid_t visual = 0;
};

}  // namespace

struct X11Capture::State {
    Connection connection;
    xcb_screen_t* screen = nullptr;
    bool initialised = false;
    std::string initFailure;
    bool shm = false;
    bool composite = false;
    bool redirected = false;
    xcb_atom_t pidAtom = 0;
    xcb_atom_t wmStateAtom = 0;
    xcb_atom_t compositorAtom = 0;
    xcb_atom_t rootPixmapAtom = 0;
    xcb_atom_t setRootAtom = 0;
    xcb_render_pictformat_t rootFormat = 0;
    std::unordered_map<xcb_visualid_t, std::pair<xcb_render_pictformat_t, bool>> visualFormats;  // alpha?
    std::set<std::uint32_t> ownWindows;
    std::shared_ptr<ShmSegment> segment;
    xcb_pixmap_t canvas = 0;
    xcb_render_picture_t canvasPicture = 0;
    std::uint16_t canvasWidth = 0;
    std::uint16_t canvasHeight = 0;
    // Shared with the conversion threads, which may outlive the capture.
    std::shared_ptr<PixelStoragePool> pool = std::make_shared<PixelStoragePool>(0);

    ~State() {
        if (connection && canvas) {
            xcb_render_free_picture(connection.get(), canvasPicture);
            xcb_free_pixmap(connection.get(), canvas);
            xcb_flush(connection.get());
        }
    }

    xcb_atom_t atom(const char* name) {
        auto reply = own(xcb_intern_atom_reply(
            connection.get(), xcb_intern_atom(connection.get(), 0, std::strlen(name), name), nullptr));
        return reply ? reply->atom : 0;
    }

    bool initialise() {
        if (initialised) {
            return initFailure.empty();
        }
        initialised = true;
        int screenNumber = 0;
        connection = Connection(xcb_connect(nullptr, &screenNumber), &xcb_disconnect);
        if (xcb_connection_has_error(connection.get())) {
            initFailure = "cannot connect to the X server";
            return false;
        }
        auto roots = xcb_setup_roots_iterator(xcb_get_setup(connection.get()));
        for (int i = 0; i < screenNumber && roots.rem; ++i) {
            xcb_screen_next(&roots);
        }
        screen = roots.data;
        if (!pixelFormatSupported()) {
            initFailure = "unsupported pixel format of the screen";
            return false;
        }
        const xcb_query_extension_reply_t* shmExt = xcb_get_extension_data(connection.get(), &xcb_shm_id);
        shm = shmExt && shmExt->present;
        auto compositeVersion = own(xcb_composite_query_version_reply(
            connection.get(), xcb_composite_query_version(connection.get(), 0, 4), nullptr));
        auto renderVersion = own(xcb_render_query_version_reply(
            connection.get(), xcb_render_query_version(connection.get(), 0, 11), nullptr));
        composite = compositeVersion && renderVersion &&
                    (compositeVersion->major_version > 0 || compositeVersion->minor_version >= 2) &&
                    loadFormats();
        pidAtom = atom("_NET_WM_PID");
        wmStateAtom = atom("WM_STATE");
        compositorAtom = atom(("_NET_WM_CM_S" + std::to_string(screenNumber)).c_str());
        rootPixmapAtom = atom("_XROOTPMAP_ID");
        setRootAtom = atom("_XSETROOT_ID");
        return true;
    }

    // The conversion expects 32-bit little-endian pixels with red in bits 16-23.
    bool pixelFormatSupported() const {
        const xcb_setup_t* setup = xcb_get_setup(connection.get());
        if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) {
            return false;
        }
        bool bpp32 = false;
        for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem; xcb_format_next(&it)) {
            if (it.data->depth == screen->root_depth) {
                bpp32 = it.data->bits_per_pixel == 32;
            }
        }
        for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem; xcb_depth_next(&depths)) {
            for (auto v = xcb_depth_visuals_iterator(depths.data); v.rem; xcb_visualtype_next(&v)) {
                if (v.data->visual_id == screen->root_visual) {
                    return bpp32 && v.data->red_mask == 0xFF0000 && v.data->green_mask == 0xFF00 &&
                           v.data->blue_mask == 0xFF;
                }
            }
        }
        return false;
    }

    bool loadFormats() {
        auto formats = own(xcb_render_query_pict_formats_reply(
            connection.get(), xcb_render_query_pict_formats(connection.get()), nullptr));
        if (!formats) {
            return false;
        }
        std::map<xcb_render_pictformat_t, bool> alpha;
        for (auto it = xcb_render_query_pict_formats_formats_iterator(formats.get()); it.rem;
             xcb_render_pictforminfo_next(&it)) {
            alpha[it.data->id] = it.data->direct.alpha_mask != 0;
        }
        for (auto s = xcb_render_query_pict_formats_screens_iterator(formats.get()); s.rem;
             xcb_render_pictscreen_next(&s)) {
            for (auto d = xcb_render_pictscreen_depths_iterator(s.data); d.rem;
                 xcb_render_pictdepth_next(&d)) {
                for (auto v = xcb_render_pictdepth_visuals_iterator(d.data); v.rem;
                     xcb_render_pictvisual_next(&v)) {
                    visualFormats[v.data->visual] = {v.data->format, alpha[v.data->format]};
                }
            }
        }
        auto root = visualFormats.find(screen->root_visual);
        if (root == visualFormats.end()) {
            return false;
        }
        rootFormat = root->second.first;
        return true;
    }

    std::optional<std::map<std::uint32_t, Monitor>> monitors() {
        auto reply = own(xcb_randr_get_monitors_reply(
            connection.get(), xcb_randr_get_monitors(connection.get(), screen->root, 1), nullptr));
        if (!reply) {
            return std::nullopt;
        }
        std::map<std::uint32_t, Monitor> result;
        for (auto it = xcb_randr_get_monitors_monitors_iterator(reply.get()); it.rem;
             xcb_randr_monitor_info_next(&it)) {
            result[it.data->name] = {it.data->x, it.data->y, it.data->width, it.data->height};
        }
        return result;
    }

    // Windows whose _NET_WM_PID is ours or that were added; the answers for a batch of windows.
    // With `managed`, only windows a window manager manages (they carry WM_STATE) can answer yes.
    std::vector<bool> ownedDirectly(const std::vector<xcb_window_t>& windows, bool managed = false) {
        xcb_connection_t* c = connection.get();
        std::vector<xcb_get_property_cookie_t> cookies;
        std::vector<xcb_get_property_cookie_t> stateCookies;
        for (xcb_window_t w : windows) {
            cookies.push_back(xcb_get_property(c, 0, w, pidAtom, XCB_ATOM_CARDINAL, 0, 1));
            if (managed) {
                stateCookies.push_back(
                    xcb_get_property(c, 0, w, wmStateAtom, XCB_GET_PROPERTY_TYPE_ANY, 0, 0));
            }
        }
        std::vector<bool> result;
        auto pid = static_cast<std::uint32_t>(getpid());
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto reply = own(xcb_get_property_reply(c, cookies[i], nullptr));
            bool ours = ownWindows.count(windows[i]) > 0;
            if (reply && reply->format == 32 && xcb_get_property_value_length(reply.get()) == 4) {
                ours = ours || *static_cast<std::uint32_t*>(xcb_get_property_value(reply.get())) == pid;
            }
            if (managed) {
                auto state = own(xcb_get_property_reply(c, stateCookies[i], nullptr));
                ours = ours && state && state->type != XCB_NONE;
            }
            result.push_back(ours);
        }
        return result;
    }

    std::vector<std::vector<xcb_window_t>> children(const std::vector<xcb_window_t>& windows) {
        std::vector<xcb_query_tree_cookie_t> cookies;
        for (xcb_window_t w : windows) {
            cookies.push_back(xcb_query_tree(connection.get(), w));
        }
        std::vector<std::vector<xcb_window_t>> result;
        for (auto cookie : cookies) {
            auto reply = own(xcb_query_tree_reply(connection.get(), cookie, nullptr));
            std::vector<xcb_window_t> list;
            if (reply) {
                xcb_window_t* c = xcb_query_tree_children(reply.get());
                list.assign(c, c + xcb_query_tree_children_length(reply.get()));
            }
            result.push_back(std::move(list));
        }
        return result;
    }

    // Which of the top-level windows are ours: the window itself, or (a window-manager frame) a
    // managed window up to two levels inside it. A window of ours embedded in another program's,
    // like our tray icon in a panel, leaves that window in the images.
    std::vector<bool> owned(const std::vector<xcb_window_t>& tops) {
        std::vector<bool> result = ownedDirectly(tops);
        std::vector<xcb_window_t> level;
        std::vector<std::size_t> topOf;
        std::vector<std::size_t> pending;
        for (std::size_t i = 0; i < tops.size(); ++i) {
            if (!result[i]) {
                pending.push_back(i);
            }
        }
        std::vector<xcb_window_t> parents;
        for (std::size_t i : pending) {
            parents.push_back(tops[i]);
            topOf.push_back(i);
        }
        for (int depth = 0; depth < 2 && !parents.empty(); ++depth) {
            auto kids = children(parents);
            std::vector<xcb_window_t> next;
            std::vector<std::size_t> nextTop;
            for (std::size_t p = 0; p < kids.size(); ++p) {
                for (xcb_window_t k : kids[p]) {
                    next.push_back(k);
                    nextTop.push_back(topOf[p]);
                }
            }
            std::vector<bool> mine = ownedDirectly(next, true);
            parents.clear();
            topOf.clear();
            for (std::size_t k = 0; k < next.size(); ++k) {
                if (mine[k]) {
                    result[nextTop[k]] = true;
                } else {
                    parents.push_back(next[k]);
                    topOf.push_back(nextTop[k]);
                }
            }
        }
        return result;
    }

    // Viewable input-output children of the root, bottom to top, and whether any of them is ours.
    std::optional<std::pair<std::vector<TopLevel>, bool>> topLevels() {
        auto tree = own(
            xcb_query_tree_reply(connection.get(), xcb_query_tree(connection.get(), screen->root), nullptr));
        if (!tree) {
            return std::nullopt;
        }
        xcb_window_t* c = xcb_query_tree_children(tree.get());
        std::vector<xcb_window_t> all(c, c + xcb_query_tree_children_length(tree.get()));
        std::vector<xcb_get_window_attributes_cookie_t> cookies;
        for (xcb_window_t w : all) {
            cookies.push_back(xcb_get_window_attributes(connection.get(), w));
        }
        std::vector<TopLevel> viewable;
        for (std::size_t i = 0; i < all.size(); ++i) {
            auto a = own(xcb_get_window_attributes_reply(connection.get(), cookies[i], nullptr));
            if (a && a->map_state == XCB_MAP_STATE_VIEWABLE && a->_class == XCB_WINDOW_CLASS_INPUT_OUTPUT) {
                viewable.push_back({all[i], a->visual});
            }
        }
        std::vector<xcb_window_t> ids;
        for (const TopLevel& t : viewable) {
            ids.push_back(t.window);
        }
        std::vector<bool> mine = owned(ids);
        std::vector<TopLevel> others;
        bool any = false;
        for (std::size_t i = 0; i < viewable.size(); ++i) {
            if (mine[i]) {
                any = true;
            } else {
                others.push_back(viewable[i]);
            }
        }
        return std::make_pair(std::move(others), any);
    }

    bool compositorRunning() {
        auto owner = own(xcb_get_selection_owner_reply(
            connection.get(), xcb_get_selection_owner(connection.get(), compositorAtom), nullptr));
        return owner && owner->owner != XCB_NONE;
    }

    bool check(xcb_void_cookie_t cookie) {
        xcb_generic_error_t* error = xcb_request_check(connection.get(), cookie);
        std::free(error);
        return error == nullptr;
    }

    // A canvas of the screen's current size: the screen grows and shrinks with its monitors, while
    // the connection's setup keeps the size it had when we connected.
    bool ensureCanvas() {
        auto root = own(xcb_get_geometry_reply(connection.get(),
                                               xcb_get_geometry(connection.get(), screen->root), nullptr));
        if (!root) {
            return false;
        }
        if (canvas && canvasWidth == root->width && canvasHeight == root->height) {
            return true;
        }
        if (canvas) {
            xcb_render_free_picture(connection.get(), canvasPicture);
            xcb_free_pixmap(connection.get(), canvas);
            canvas = 0;
        }
        xcb_pixmap_t pixmap = xcb_generate_id(connection.get());
        if (!check(xcb_create_pixmap_checked(connection.get(), screen->root_depth, pixmap, screen->root,
                                             root->width, root->height))) {
            return false;
        }
        xcb_render_picture_t picture = xcb_generate_id(connection.get());
        if (!check(xcb_render_create_picture_checked(connection.get(), picture, pixmap, rootFormat, 0,
                                                     nullptr))) {
            xcb_free_pixmap(connection.get(), pixmap);
            return false;
        }
        canvas = pixmap;
        canvasPicture = picture;
        canvasWidth = root->width;
        canvasHeight = root->height;
        return true;
    }

    // Paints the screen without our windows into the canvas: the root background, then every other
    // viewable top-level window from bottom to top. A window that vanishes meanwhile is skipped.
    bool rebuild(const std::vector<TopLevel>& windows) {
        if (!composite) {
            return false;
        }
        if (!redirected && !compositorRunning()) {
            if (!check(xcb_composite_redirect_subwindows_checked(connection.get(), screen->root,
                                                                 XCB_COMPOSITE_REDIRECT_AUTOMATIC))) {
                return false;
            }
            redirected = true;
        }
        if (!ensureCanvas()) {
            return false;
        }
        xcb_connection_t* c = connection.get();
        // Where no window covers the root, show the wallpaper the desktop published; without one,
        // the grey compositors paint, or black when the server draws the screen itself.
        auto background = own(xcb_get_property_reply(
            c, xcb_get_property(c, 0, screen->root, rootPixmapAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        if (!(background && xcb_get_property_value_length(background.get()) == 4)) {
            background = own(xcb_get_property_reply(
                c, xcb_get_property(c, 0, screen->root, setRootAtom, XCB_ATOM_PIXMAP, 0, 1), nullptr));
        }
        std::uint16_t grey = redirected ? 0 : 0x8080;
        xcb_render_color_t fill{grey, grey, grey, 0xFFFF};
        xcb_rectangle_t all{0, 0, canvasWidth, canvasHeight};
        xcb_render_fill_rectangles(c, XCB_RENDER_PICT_OP_SRC, canvasPicture, fill, 1, &all);

        std::vector<xcb_get_geometry_cookie_t> geometryCookies;
        for (const TopLevel& t : windows) {
            geometryCookies.push_back(xcb_get_geometry(c, t.window));
        }
        if (background && background->format == 32 && xcb_get_property_value_length(background.get()) == 4) {
            xcb_pixmap_t pixmap = *static_cast<xcb_pixmap_t*>(xcb_get_property_value(background.get()));
            xcb_render_picture_t picture = xcb_generate_id(c);
            xcb_render_create_picture(c, picture, pixmap, rootFormat, 0, nullptr);
            xcb_render_composite(c, XCB_RENDER_PICT_OP_SRC, picture, XCB_RENDER_PICTURE_NONE, canvasPicture,
                                 0, 0, 0, 0, 0, 0, canvasWidth, canvasHeight);
            xcb_render_free_picture(c, picture);
        }
        std::vector<std::pair<xcb_pixmap_t, xcb_render_picture_t>> made;
        for (std::size_t i = 0; i < windows.size(); ++i) {
            auto g = own(xcb_get_geometry_reply(c, geometryCookies[i], nullptr));
            auto format = visualFormats.find(windows[i].visual);
            if (!g || format == visualFormats.end()) {
                continue;
            }
            xcb_pixmap_t pixmap = xcb_generate_id(c);
            xcb_composite_name_window_pixmap(c, windows[i].window, pixmap);
            xcb_render_picture_t picture = xcb_generate_id(c);
            xcb_render_create_picture(c, picture, pixmap, format->second.first, 0, nullptr);
            bool alpha = format->second.second && g->depth == 32;
            std::uint16_t width = g->width + 2 * g->border_width;
            std::uint16_t height = g->height + 2 * g->border_width;
            xcb_render_composite(c, alpha ? XCB_RENDER_PICT_OP_OVER : XCB_RENDER_PICT_OP_SRC, picture,
                                 XCB_RENDER_PICTURE_NONE, canvasPicture, 0, 0, 0, 0, g->x, g->y, width,
                                 height);
            made.emplace_back(pixmap, picture);
        }
        for (auto [pixmap, picture] : made) {
            xcb_render_free_picture(c, picture);
            xcb_free_pixmap(c, pixmap);
        }
        return true;
    }

    // Errors of the unchecked per-window requests arrive as events; they only mean a window went away.
    void dropEvents() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection.get())) {
            std::free(event);
        }
    }

    std::shared_ptr<ShmSegment> segmentFor(std::size_t size) {
        if (segment && segment.use_count() == 1 && segment->size >= size) {
            return segment;
        }
        segment = ShmSegment::create(connection, size);
        if (!segment) {
            shm = false;  // a server that cannot attach our memory (another host): plain reads from now on
        }
        return segment;
    }

    // Reads every region from the drawable into frame; false on any X error.
    bool read(xcb_drawable_t drawable, const std::vector<std::pair<DisplayGeometry, Monitor>>& wanted,
              Frame& frame) {
        xcb_connection_t* c = connection.get();
        std::size_t total = 0;
        for (const auto& [g, m] : wanted) {
            total += static_cast<std::size_t>(m.width) * m.height * 4;
        }
        std::shared_ptr<ShmSegment> seg = shm ? segmentFor(total) : nullptr;
        if (seg) {
            std::vector<xcb_shm_get_image_cookie_t> cookies;
            std::size_t offset = 0;
            for (const auto& [g, m] : wanted) {
                cookies.push_back(xcb_shm_get_image(c, drawable, m.x, m.y, m.width, m.height, ~0u,
                                                    XCB_IMAGE_FORMAT_Z_PIXMAP, seg->id, offset));
                offset += static_cast<std::size_t>(m.width) * m.height * 4;
            }
            bool ok = true;
            offset = 0;
            for (std::size_t i = 0; i < wanted.size(); ++i) {
                xcb_generic_error_t* error = nullptr;
                auto reply = own(xcb_shm_get_image_reply(c, cookies[i], &error));
                ok = ok && reply && !error;
                std::free(error);
                const auto& [g, m] = wanted[i];
                frame.regions.push_back({g, seg->data + offset, m.width, m.height});
                offset += static_cast<std::size_t>(m.width) * m.height * 4;
            }
            frame.segment = seg;
            return ok;
        }
        std::vector<xcb_get_image_cookie_t> cookies;
        for (const auto& [g, m] : wanted) {
            cookies.push_back(
                xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, drawable, m.x, m.y, m.width, m.height, ~0u));
        }
        bool ok = true;
        for (std::size_t i = 0; i < wanted.size(); ++i) {
            xcb_generic_error_t* error = nullptr;
            auto reply = own(xcb_get_image_reply(c, cookies[i], &error));
            std::free(error);
            const auto& [g, m] = wanted[i];
            if (!reply || xcb_get_image_data_length(reply.get()) < static_cast<int>(m.width) * m.height * 4) {
                ok = false;
                continue;
            }
            frame.regions.push_back({g, xcb_get_image_data(reply.get()), m.width, m.height});
            frame.images.push_back(std::move(reply));
        }
        return ok;
    }
};

X11Capture::X11Capture(const DisplayDiscovering& displays, MainQueue& mainQueue)
    : displays_(displays), mainQueue_(mainQueue), state_(std::make_unique<State>()) {}

X11Capture::~X11Capture() = default;

void X11Capture::addOwnWindow(std::uint32_t window) {
    state_->ownWindows.insert(window);
}

void X11Capture::removeOwnWindow(std::uint32_t window) {
    state_->ownWindows.erase(window);
}

void X11Capture::capture(std::function<void(Result<std::vector<CapturedDisplay>>)> completion) {
    using CaptureResult = Result<std::vector<CapturedDisplay>>;
    auto fail = [&](std::string reason) {
        mainQueue_.post([completion = std::move(completion), reason = std::move(reason)] {
            completion(CaptureResult::failed(reason));
        });
    };
    State& s = *state_;
    if (!s.initialise()) {
        fail(s.initFailure);
        return;
    }
    auto monitors = s.monitors();
    if (!monitors || monitors->empty()) {
        fail("the X server lists no monitor");
        return;
    }
    std::vector<std::pair<DisplayGeometry, Monitor>> wanted;
    for (const DisplayGeometry& g : displays_.displays()) {
        auto m = monitors->find(g.id);
        if (m != monitors->end() && m->second.width > 0 && m->second.height > 0) {
            wanted.emplace_back(g, m->second);
        }
    }
    auto tops = s.topLevels();
    if (!tops) {
        fail("cannot list the windows");
        return;
    }
    xcb_drawable_t source = s.screen->root;
    if (tops->second) {
        if (!s.rebuild(tops->first)) {
            s.dropEvents();
            fail("cannot rebuild the screen without our windows");
            return;
        }
        source = s.canvas;
    }
    auto frame = std::make_shared<Frame>();
    bool ok = s.read(source, wanted, *frame);
    s.dropEvents();
    if (!ok) {
        fail("cannot read the screen");
        return;
    }
    // Enough idle storage for the next pass over the same displays.
    s.pool->setKeep(frame->regions.size());
    std::thread([frame = std::move(frame), completion = std::move(completion), pool = s.pool,
                 &queue = mainQueue_]() mutable {
        std::vector<CapturedDisplay> captures;
        for (const Region& region : frame->regions) {
            DisplayGeometry g = region.geometry;
            g.pixelWidth = region.width;
            g.pixelHeight = region.height;
            captures.push_back(
                {g, PixelBuffer(region.width, region.height, pool->share(convert(region, *pool)))});
        }
        frame.reset();
        queue.post([completion = std::move(completion), captures = std::move(captures)]() mutable {
            completion(CaptureResult::success(std::move(captures)));
        });
    }).detach();
}

}  // namespace kalbex
