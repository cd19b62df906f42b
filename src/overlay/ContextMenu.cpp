/*
 * Builds the list of context menu items for what lies under the menu. A selection takes precedence
 * when a guide is given as well, and the items for the whole pass close the list in every case.
 */
#include "overlay/ContextMenu.h"

namespace kalbex {

std::vector<ContextMenuItem> contextMenuItems(const std::optional<Uuid>& selection,
                                              const std::optional<Uuid>& guide) {
    std::vector<ContextMenuItem> items;
    if (selection) {
        items.push_back({"Copy dimensions", ContextCommand::copyDimensions, selection});
        items.push_back({"Pin / Unpin", ContextCommand::togglePin, selection});
        items.push_back({"Delete measurement", ContextCommand::deleteMeasurement, selection});
    } else if (guide) {
        items.push_back({"Delete guide", ContextCommand::deleteGuide, guide});
    }
    // An item without a command is a separator; over empty space it is the first item.
    items.push_back({});
    items.push_back({"Clear all", ContextCommand::clearAll, std::nullopt});
    items.push_back({"Settings…", ContextCommand::openSettings, std::nullopt});
    items.push_back({"Dismiss", ContextCommand::dismiss, std::nullopt});
    return items;
}

}  // namespace kalbex
