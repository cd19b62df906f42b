#pragma once

#include <QObject>
#include <QString>
#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "platform/Services.h"
#include "platform/qt/CoalescedChange.h"

class QScreen;
struct xcb_connection_t;

namespace kalbex {

// The displays are Qt's screens, primary first. A display's id is its RandR monitor's name atom,
// which stays the same for the life of the X server; a screen without a RandR monitor is not listed.
class X11Displays : public DisplayDiscovering {
  public:
    X11Displays();
    ~X11Displays() override;

    std::vector<DisplayGeometry> displays() const override;
    void onConfigurationChanged(std::function<void()> changed) override;

    // RandR monitor name -> id (its name atom), as the X server lists them now.
    static std::map<QString, std::uint32_t> monitorIds(xcb_connection_t* connection);

  private:
    void watchScreen(QScreen* screen);

    QObject context_;
    CoalescedChange change_;
};

}  // namespace kalbex
