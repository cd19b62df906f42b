#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/Services.h"
#include "platform/wayland/WaylandOwned.h"

struct wl_data_device;
struct wl_data_offer;
struct wl_data_source;
struct zwlr_data_control_v1;
struct zwlr_data_control_offer_v1;

struct wl_data_source_listener;
struct wl_data_device_listener;
struct wl_data_offer_listener;
struct zwlr_data_control_v1_listener;
struct zwlr_data_control_offer_v1_listener;

namespace kalbex {

class WaylandConnection;

// The clipboard through our own connection. Qt's connection never has the keyboard focus while an
// overlay of ours has it, and a compositor gives the selection only to the client that has it, so
// the text is offered from here, named by the serial of the key or click that asked for it. The
// offer is served for as long as the program runs or until another client takes the selection.
//
// What other programs put there is read through data control where the compositor offers it (any
// time), else through the seat's selection (known while a surface of ours has the keyboard: during a
// pass). The owner writes it into a pipe that the event loop reads, never the main thread waiting.
class WaylandClipboard : public ClipboardWriting {
  public:
    // What one read brought: the bytes, or why not.
    struct Read {
        std::string bytes;
        std::optional<std::string> failure;
    };

    WaylandClipboard(WaylandConnection& connection, std::function<std::uint32_t()> inputSerial);
    ~WaylandClipboard() override;
    WaylandClipboard(const WaylandClipboard&) = delete;
    WaylandClipboard& operator=(const WaylandClipboard&) = delete;

    void writeText(const std::string& text) override;
    const std::string& text() const { return text_; }

    // The MIME types the clipboard's content is offered as, in the owner's order; empty when
    // nothing is there or it is not known.
    std::vector<std::string> types() const;
    // Reads the content as `type`. `done` is called on the main thread with the bytes, or with the
    // reason when the owner sends more than `maxBytes`, has not finished within `deadline`, or the
    // type is not offered; never after the clipboard is gone.
    void read(const std::string& type, std::size_t maxBytes, std::chrono::milliseconds deadline,
              std::function<void(Read)> done);

  private:
    struct Transfer;

    static const ::wl_data_source_listener sourceListener;
    static const ::wl_data_device_listener deviceListener;
    static const ::wl_data_offer_listener offerListener;
    static const ::zwlr_data_control_v1_listener controlListener;
    static const ::zwlr_data_control_offer_v1_listener controlOfferListener;

    // Lets go of every offer but `kept`.
    void dropOffers(wl_data_offer* kept);
    void dropControlOffers(zwlr_data_control_offer_v1* kept);
    void finish(Transfer* transfer, Read read);

    WaylandConnection& connection_;
    std::function<std::uint32_t()> inputSerial_;
    wayland::Owned<wl_data_device> device_;
    wayland::Owned<wl_data_source> source_;
    // Other clients' offers (and the echo of ours) are of no use here, but each is only let go
    // once the compositor moved on from it: destroyed while its own events are still queued, an
    // offer leaks in libwayland 1.21.
    std::vector<wl_data_offer*> offers_;
    wl_data_offer* selection_ = nullptr;
    wayland::Owned<zwlr_data_control_v1> control_;
    std::vector<zwlr_data_control_offer_v1*> controlOffers_;
    zwlr_data_control_offer_v1* controlSelection_ = nullptr;
    // The types each offer listed, by offer.
    std::map<const void*, std::vector<std::string>> offerTypes_;
    std::vector<std::unique_ptr<Transfer>> transfers_;
    std::string text_;
};

}  // namespace kalbex
