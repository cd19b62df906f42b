#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kalbex {

// A window as a desktop lists it (Wayland's foreign toplevels), as far as telling which is in front goes.
struct ListedWindow {
    std::uint64_t serial = 0;  // stays with the window while it exists; never reused
    std::string appID;
    std::string title;
    bool activated = false;
    // When it last became activated, as a count of activations seen: the larger, the later; 0 never.
    std::uint64_t activatedAt = 0;
    friend bool operator==(const ListedWindow&, const ListedWindow&) = default;
};

// The window in front: the activated one, the latest activated where several say so (one per seat).
// While none is (our overlays hold the keys), the one that was in front when the pass began
// (`remembered`) if it still exists. Our own windows (`ownAppID`) never count. Null when none fits.
const ListedWindow* frontmostWindow(const std::vector<ListedWindow>& windows,
                                    std::optional<std::uint64_t> remembered, const std::string& ownAppID);

}  // namespace kalbex
