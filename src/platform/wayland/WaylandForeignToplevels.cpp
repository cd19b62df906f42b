/*
 * Mirrors the compositor's window list from protocol events and picks the frontmost window from it
 * on request. An announced handle gets a Toplevel of its own; its events fill `pending`, and done
 * copies that to `current`, the only part queries see. ForeignToplevelListeners carries the C
 * callbacks over to the class, with the Toplevel or the list itself as listener data. Serials and
 * activation numbers are counted over the whole list, so windows can be told apart and ordered by
 * when they were last activated.
 */
#include "platform/wayland/WaylandForeignToplevels.h"

#include <wayland-client.h>

#include <algorithm>

#include "platform/wayland/WaylandConnection.h"
#include "wlr-foreign-toplevel-management-unstable-v1-client-protocol.h"

namespace kalbex {

// Allocated one by one because libwayland holds the address as listener data: when toplevels_
// grows, only the pointers move.
struct WaylandForeignToplevels::Toplevel {
    WaylandForeignToplevels* owner = nullptr;
    zwlr_foreign_toplevel_handle_v1* handle = nullptr;
    ListedWindow pending;  // as the events since the last done left it
    ListedWindow current;  // as of the last done
    // False until the first done; windows() leaves the toplevel out until then, as `current` holds
    // nothing yet.
    bool described = false;
};

struct ForeignToplevelListeners {
    static WaylandForeignToplevels::Toplevel& of(void* data) {
        return *static_cast<WaylandForeignToplevels::Toplevel*>(data);
    }
    static void title(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title) {
        of(data).pending.title = title ? title : "";
    }
    static void appID(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appID) {
        of(data).pending.appID = appID ? appID : "";
    }
    static void outputEnter(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void outputLeave(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}
    static void state(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states) {
        const auto* begin = static_cast<const std::uint32_t*>(states->data);
        const auto* end = begin + states->size / sizeof(std::uint32_t);
        // The event brings the full set of states, so a set without ACTIVATED clears the flag. The
        // array's size is in bytes: 8 bytes are two states.
        of(data).pending.activated =
            std::find(begin, end, ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED) != end;
    }
    static void done(void* data, zwlr_foreign_toplevel_handle_v1*) {
        WaylandForeignToplevels::Toplevel& toplevel = of(data);
        toplevel.owner->toplevelDone(toplevel);
    }
    static void closed(void* data, zwlr_foreign_toplevel_handle_v1*) {
        WaylandForeignToplevels::Toplevel& toplevel = of(data);
        toplevel.owner->toplevelClosed(toplevel);
    }
    static void parent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

    static void toplevel(void* data, zwlr_foreign_toplevel_manager_v1*,
                         zwlr_foreign_toplevel_handle_v1* handle) {
        // Static because libwayland keeps the pointer to the listener, not a copy of it.
        static const zwlr_foreign_toplevel_handle_v1_listener listener = {
            .title = title,
            .app_id = appID,
            .output_enter = outputEnter,
            .output_leave = outputLeave,
            .state = state,
            .done = done,
            .closed = closed,
            .parent = parent,
        };
        auto* self = static_cast<WaylandForeignToplevels*>(data);
        auto toplevel = std::make_unique<WaylandForeignToplevels::Toplevel>();
        toplevel->owner = self;
        toplevel->handle = handle;
        // Serials are never reused, so a remembered serial whose window has closed cannot match a
        // later window.
        toplevel->pending.serial = self->nextSerial_++;
        zwlr_foreign_toplevel_handle_v1_add_listener(handle, &listener, toplevel.get());
        self->toplevels_.push_back(std::move(toplevel));
    }
    static void finished(void* data, zwlr_foreign_toplevel_manager_v1*) {
        static_cast<WaylandForeignToplevels*>(data)->finished();
    }
};

namespace {

const zwlr_foreign_toplevel_manager_v1_listener managerListener = {
    .toplevel = ForeignToplevelListeners::toplevel,
    .finished = ForeignToplevelListeners::finished,
};

}  // namespace

WaylandForeignToplevels::WaylandForeignToplevels(WaylandConnection& connection, Recognition recognise,
                                                 std::string ownAppID)
    : connection_(connection), recognise_(std::move(recognise)), ownAppID_(std::move(ownAppID)) {
    // A null manager leaves an object that still answers: the list stays empty and available() is
    // false.
    manager_ = connection_.bindForeignToplevelManager();
    if (manager_) {
        zwlr_foreign_toplevel_manager_v1_add_listener(manager_, &managerListener, this);
        connection_.flush();
    }
}

WaylandForeignToplevels::~WaylandForeignToplevels() {
    // The handles go while their Toplevels still exist, since those are the listener data. After
    // finished() manager_ is null, so it is not destroyed a second time, but handles left in the
    // list still are.
    for (auto& toplevel : toplevels_) {
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    }
    if (manager_) {
        // What the compositor still sends goes to a proxy libwayland keeps as a zombie.
        zwlr_foreign_toplevel_manager_v1_stop(manager_);
        zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    }
    if (connection_.connected()) {
        connection_.flush();
    }
}

void WaylandForeignToplevels::toplevelDone(Toplevel& toplevel) {
    // Only the step from inactive to active takes a new number. If activations_ is 4, a window
    // becoming active gets 5; a later title change sends another done with `activated` still set,
    // and it keeps 5.
    if (toplevel.pending.activated && !(toplevel.described && toplevel.current.activated)) {
        toplevel.pending.activatedAt = ++activations_;
    }
    // `pending` is copied, not cleared: an event reports only what changed, and the rest must
    // carry over to the next done.
    toplevel.current = toplevel.pending;
    toplevel.described = true;
}

void WaylandForeignToplevels::toplevelClosed(Toplevel& toplevel) {
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel.handle);
    // This frees the Toplevel, so `toplevel` dangles from here on and neither this method nor its
    // caller may touch it again.
    std::erase_if(toplevels_, [&](const auto& t) { return t.get() == &toplevel; });
}

void WaylandForeignToplevels::finished() {
    // The compositor withdrew the list: the handles stay inert until they go, the manager is gone.
    zwlr_foreign_toplevel_manager_v1_destroy(manager_);
    // Makes available() false and tells the destructor that there is no manager left to stop.
    manager_ = nullptr;
}

void WaylandForeignToplevels::remember() {
    affinity_.check("WaylandForeignToplevels::remember");
    const auto listed = windows();
    // Passes no remembered window, so that an earlier pass cannot decide this one. `front` points
    // into `listed`, which therefore has to stay a named local.
    const ListedWindow* front = frontmostWindow(listed, std::nullopt, ownAppID_);
    // The serial is kept rather than a pointer, as the window may close before the pass ends. With
    // no window in front, the earlier memory is cleared.
    remembered_ = front ? std::optional(front->serial) : std::nullopt;
}

std::vector<ListedWindow> WaylandForeignToplevels::windows() const {
    std::vector<ListedWindow> result;
    for (const auto& toplevel : toplevels_) {
        if (toplevel->described) {
            result.push_back(toplevel->current);
        }
    }
    return result;
}

std::optional<FrontmostApplication> WaylandForeignToplevels::frontmostApplication() const {
    affinity_.check("WaylandForeignToplevels::frontmostApplication");
    const auto listed = windows();
    const ListedWindow* front = frontmostWindow(listed, remembered_, ownAppID_);
    if (!front) {
        return std::nullopt;
    }
    // The app_id stands in for the window class.
    ActiveWindowFacts facts{front->appID, front->appID, front->title};
    FrontmostApplication app;
    // Without a recogniser the identifier stays empty, but the title and serial are still
    // reported.
    app.bundleIdentifier = recognise_ ? recognise_(facts) : std::nullopt;
    app.windowTitle = front->title;
    app.window = front->serial;
    return app;
}

}  // namespace kalbex
