/*
 * Lists the screens Qt knows, each with the atom of the RandR monitor of the same name as its id,
 * and passes on that the list may have changed. Each call to displays() asks the X server again
 * and matches its monitors to Qt's screens by name, so no list is kept between calls. Qt's signals
 * for screens added, removed, resized, rescaled or made primary all feed one change object, which
 * also takes the observer.
 */
#include "platform/x11/X11Displays.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <QGuiApplication>
#include <QScreen>
#include <QTimer>

#include "platform/qt/QtCoordinates.h"
#include "platform/x11/XcbSupport.h"

namespace kalbex {

X11Displays::X11Displays() {
    for (QScreen* screen : QGuiApplication::screens()) {
        watchScreen(screen);
    }
    // A screen that arrives later needs its own geometry and density connections, as the loop
    // above reached only those present. The connections end with context_, a member, so no lambda
    // uses a destroyed object.
    QObject::connect(qGuiApp, &QGuiApplication::screenAdded, &context_, [this](QScreen* screen) {
        watchScreen(screen);
        change_.schedule();
    });
    QObject::connect(qGuiApp, &QGuiApplication::screenRemoved, &context_,
                     [this](QScreen*) { change_.schedule(); });
    QObject::connect(qGuiApp, &QGuiApplication::primaryScreenChanged, &context_,
                     [this](QScreen*) { change_.schedule(); });
}

X11Displays::~X11Displays() = default;

void X11Displays::watchScreen(QScreen* screen) {
    QObject::connect(screen, &QScreen::geometryChanged, &context_,
                     [this](const QRect&) { change_.schedule(); });
    QObject::connect(screen, &QScreen::logicalDotsPerInchChanged, &context_,
                     [this](qreal) { change_.schedule(); });
}

void X11Displays::onConfigurationChanged(std::function<void()> changed) {
    change_.observe(std::move(changed));
}

std::map<QString, std::uint32_t> X11Displays::monitorIds(xcb_connection_t* connection) {
    std::map<QString, std::uint32_t> ids;
    if (!connection) {
        return ids;
    }
    // The 1 asks for active monitors only.
    auto monitors = xcb::own(xcb_randr_get_monitors_reply(
        connection, xcb_randr_get_monitors(connection, xcb::rootOf(connection), 1), nullptr));
    if (!monitors) {
        return ids;
    }
    // All name requests go out before the first reply is awaited, so several monitors cost about
    // one round trip instead of one each.
    std::vector<std::pair<xcb_atom_t, xcb_get_atom_name_cookie_t>> names;
    for (auto it = xcb_randr_get_monitors_monitors_iterator(monitors.get()); it.rem;
         xcb_randr_monitor_info_next(&it)) {
        names.emplace_back(it.data->name, xcb_get_atom_name(connection, it.data->name));
    }
    for (auto& [atom, cookie] : names) {
        auto name = xcb::own(xcb_get_atom_name_reply(connection, cookie, nullptr));
        if (name) {
            // The name in the reply is not NUL-terminated, hence the explicit length.
            ids[QString::fromLatin1(xcb_get_atom_name_name(name.get()),
                                    xcb_get_atom_name_name_length(name.get()))] = atom;
        }
    }
    return ids;
}

std::vector<DisplayGeometry> X11Displays::displays() const {
    std::map<QString, std::uint32_t> ids = monitorIds(xcb::qtConnection());
    QtCoordinates coordinates = QtCoordinates::current();
    std::vector<DisplayGeometry> result;
    QScreen* primary = QGuiApplication::primaryScreen();
    std::vector<QScreen*> ordered;
    if (primary) {
        ordered.push_back(primary);
    }
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen != primary) {
            ordered.push_back(screen);
        }
    }
    for (QScreen* screen : ordered) {
        // Without an X connection the map is empty, so every screen is skipped and the result is
        // an empty list.
        auto id = ids.find(screen->name());
        if (id == ids.end()) {
            continue;
        }
        result.push_back(coordinates.display({screen->geometry(), screen->devicePixelRatio()}, id->second));
    }
    return result;
}

}  // namespace kalbex
