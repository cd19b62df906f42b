#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <chrono>
#include <functional>
#include <string>

namespace kalbex::test {

// Runs the Qt event loop until `condition` holds or the time is up; the condition's last answer.
bool waitUntil(const std::function<bool()>& condition,
               std::chrono::milliseconds timeout = std::chrono::seconds(10));

// The Wayland desktop of tests/wayland-session, driven through sway's IPC.
// Runs swaymsg with the arguments while the event loop keeps running; true when it succeeded.
bool swaymsg(const QStringList& arguments);

// Shows `image` as the background of the output, centred at its physical pixels (an image of the
// output's pixel size covers it exactly). The compositor draws it a moment later.
bool showBackground(const QString& output, const QImage& image);

}  // namespace kalbex::test
