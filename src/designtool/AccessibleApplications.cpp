/*
 * Searches a listing of applications and their frames for the active frame or for a frame with a
 * given title. Both searches go through the listing in order and work on the data passed in,
 * without asking the bus.
 */
#include "designtool/AccessibleApplications.h"

#include <algorithm>

namespace kalbex {

std::optional<FrontmostApplication> applicationWithActiveFrame(
    const std::vector<AccessibleApplication>& applications,
    const std::function<std::optional<std::string>(const ActiveWindowFacts&)>& recognise) {
    for (const AccessibleApplication& application : applications) {
        for (const AccessibleFrame& frame : application.frames) {
            if (!frame.active) {
                continue;
            }
            std::string name = application.name;
            std::replace(name.begin(), name.end(), ' ', '-');
            FrontmostApplication app;
            // The dashed name fills the first two facts. Without a recogniser the application is
            // still returned, just with no bundle identifier.
            app.bundleIdentifier = recognise ? recognise({name, name, frame.title}) : std::nullopt;
            app.processID = application.processID;
            app.windowTitle = frame.title;
            return app;
        }
    }
    return std::nullopt;
}

std::optional<int> processWithFrameTitled(const std::vector<AccessibleApplication>& applications,
                                          std::string_view title) {
    if (title.empty()) {
        return std::nullopt;
    }
    std::optional<int> found;
    for (const AccessibleApplication& application : applications) {
        for (const AccessibleFrame& frame : application.frames) {
            if (frame.title != title) {
                continue;
            }
            if (frame.active) {
                return application.processID;
            }
            // Keeps the first inactive match while the search goes on, since a later frame with
            // the same title may be active and then wins.
            if (!found) {
                found = application.processID;
            }
        }
    }
    return found;
}

}  // namespace kalbex
