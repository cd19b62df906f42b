/*
 * Picks the most recently activated window that isn't the program's own, or else the remembered
 * one, in a single pass. The result points into the given list, or is null if neither is found.
 */
#include "platform/FrontmostWindow.h"

namespace kalbex {

const ListedWindow* frontmostWindow(const std::vector<ListedWindow>& windows,
                                    std::optional<std::uint64_t> remembered, const std::string& ownAppID) {
    const ListedWindow* activated = nullptr;
    const ListedWindow* rememberedWindow = nullptr;
    for (const ListedWindow& window : windows) {
        if (!ownAppID.empty() && window.appID == ownAppID) {
            continue;
        }
        // The strict comparison keeps the earlier entry on a tie.
        if (window.activated && (!activated || window.activatedAt > activated->activatedAt)) {
            activated = &window;
        }
        if (remembered && window.serial == *remembered) {
            rememberedWindow = &window;
        }
    }
    return activated ? activated : rememberedWindow;
}

}  // namespace kalbex
