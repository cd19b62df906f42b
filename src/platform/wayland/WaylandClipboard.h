#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_data_device;
struct wl_data_offer;
struct wl_data_source;

struct wl_data_source_listener;
struct wl_data_device_listener;

namespace kalbex {

class WaylandConnection;

// The clipboard through our own connection. Qt's connection never has the keyboard focus while an
// overlay of ours has it, and a compositor gives the selection only to the client that has it, so
// the text is offered from here, named by the serial of the key or click that asked for it. The
// offer is served for as long as the program runs or until another client takes the selection.
class WaylandClipboard : public ClipboardWriting {
  public:
    WaylandClipboard(WaylandConnection& connection, std::function<std::uint32_t()> inputSerial);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    void writeText(const std::string& text) override;
    const std::string& text() const { return text_; }

  private:
    static const ::wl_data_source_listener sourceListener;
    static const ::wl_data_device_listener deviceListener;

    // Lets go of every offer but `kept`.
    void dropOffers(wl_data_offer* kept);

    WaylandConnection& connection_;
    std::function<std::uint32_t()> inputSerial_;
    wayland::Owned<wl_data_device> device_;
    wayland::Owned<wl_data_source> source_;
    // Other clients' offers (and the echo of ours) are of no use here, but each is only let go
    // once the compositor moved on from it: destroyed while its own events are still queued, an
    // offer leaks in libwayland 1.21.
    std::vector<wl_data_offer*> offers_;
    std::string text_;
};

}  // namespace kalbex
