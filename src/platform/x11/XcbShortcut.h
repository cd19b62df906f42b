#pragma once

#include <QAbstractNativeEventFilter>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "platform/Services.h"

struct xcb_connection_t;

namespace kalbex {

// The global shortcut as key grabs on the root window, on Qt's X connection: the combination and
// its CapsLock/NumLock variants, all or none. Key presses reach the action on the main thread
// through a native event filter.
class XcbShortcut : public ShortcutRegistering, private QAbstractNativeEventFilter {
  public:
    XcbShortcut();
    ~XcbShortcut() override;
    XcbShortcut(const XcbShortcut&) = delete;
    XcbShortcut& operator=(const XcbShortcut&) = delete;

    bool registerHotKey(std::uint16_t keyCode, std::uint32_t modifiers,
                        std::function<void()> action) override;
    void unregister() override;

  private:
    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) override;
    std::uint16_t numLockMask() const;
    void ungrab(std::uint8_t keycode, const std::vector<std::uint16_t>& states);

    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::optional<std::uint8_t> keycode_;
    std::uint16_t modifiers_ = 0;
    std::vector<std::uint16_t> grabbed_;
    std::function<void()> action_;
    // A held key repeats; one hold is one press.
    bool held_ = false;
    std::optional<std::uint32_t> releasedAt_;
};

}  // namespace kalbex
