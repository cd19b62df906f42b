#pragma once

#include <string>

namespace kalbex {

// Tells the user through the desktop's notification service (org.freedesktop.Notifications on the
// session bus) when there is no tray icon to say it: Kalbex started from the application menu has
// no terminal to read. Waits at most a moment for the service; false when none answered. Needs a
// Qt application object.
bool sendDesktopNotification(const std::string& summary, const std::string& body);
// The same without waiting for any answer, for a program that runs on.
void postDesktopNotification(const std::string& summary, const std::string& body);

}  // namespace kalbex
