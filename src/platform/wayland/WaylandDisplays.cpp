/*
 * Turns the compositor's outputs into display frames. Nothing is cached here: displays() and
 * output() read the connection's current list on every call, and a change of outputs only
 * schedules the coalesced notification that onConfigurationChanged() observes. The conversion
 * itself is static and takes a plain list, so it needs no connection.
 */
#include "platform/wayland/WaylandDisplays.h"

#include <QTimer>
#include <algorithm>
#include <tuple>

namespace kalbex {

WaylandDisplays::WaylandDisplays(WaylandConnection& connection) : connection_(connection) {
    subscription_ = connection_.outputsChanged().connect([this] { change_.schedule(); });
}

WaylandDisplays::~WaylandDisplays() {
    // The slot captures `this`, so it has to go before change_ does.
    connection_.outputsChanged().disconnect(subscription_);
}

void WaylandDisplays::onConfigurationChanged(std::function<void()> changed) {
    change_.observe(std::move(changed));
}

std::vector<DisplayGeometry> WaylandDisplays::displays() const {
    return displaysOf(connection_.outputs());
}

std::optional<WaylandOutputInfo> WaylandDisplays::output(std::uint32_t displayId) const {
    for (const WaylandOutputInfo& o : connection_.outputs()) {
        if (o.globalName == displayId) {
            return o;
        }
    }
    return std::nullopt;
}

std::vector<DisplayGeometry> WaylandDisplays::displaysOf(const std::vector<WaylandOutputInfo>& outputs) {
    std::vector<const WaylandOutputInfo*> ordered;
    for (const WaylandOutputInfo& o : outputs) {
        // Leaving out outputs with a missing size also keeps zero out of any scale worked out as
        // mode over logical size.
        if (o.logicalWidth > 0 && o.logicalHeight > 0 && o.pixelWidth() > 0 && o.pixelHeight() > 0) {
            ordered.push_back(&o);
        }
    }
    if (ordered.empty()) {
        return {};
    }
    auto place = [](const WaylandOutputInfo* o) { return std::tuple(o->x, o->y); };
    std::stable_sort(ordered.begin(), ordered.end(),
                     [&](const auto* a, const auto* b) { return place(a) < place(b); });
    auto origin =
        std::find_if(ordered.begin(), ordered.end(), [](const auto* o) { return o->x == 0 && o->y == 0; });
    if (origin == ordered.end()) {
        origin = std::min_element(ordered.begin(), ordered.end(), [](const auto* a, const auto* b) {
            return std::tuple(a->y, a->x) < std::tuple(b->y, b->x);
        });
    }
    // A rotation rather than a swap keeps the others in order: A, B, C with C primary becomes C,
    // A, B.
    std::rotate(ordered.begin(), origin, origin + 1);

    const WaylandOutputInfo& primary = *ordered.front();
    const double bottom = primary.y + primary.logicalHeight;
    std::vector<DisplayGeometry> result;
    for (const WaylandOutputInfo* o : ordered) {
        DisplayGeometry g;
        g.id = o->globalName;
        // With a 1920x1080 primary at (0, 0) and a 1280x720 output at (1920, 0), bottom is 1080
        // and the second frame starts at (1920, 360): tops level, y up.
        g.frame = {static_cast<double>(o->x - primary.x), bottom - (o->y + o->logicalHeight),
                   static_cast<double>(o->logicalWidth), static_cast<double>(o->logicalHeight)};
        g.pixelWidth = o->pixelWidth();
        g.pixelHeight = o->pixelHeight();
        result.push_back(g);
    }
    return result;
}

}  // namespace kalbex
