#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/Uuid.h"

namespace kalbex {

// What an item of an overlay's context menu does.
enum class ContextCommand {
    copyDimensions,     // of the target selection
    togglePin,          // of the target selection
    deleteMeasurement,  // the target selection
    deleteGuide,        // the target guide
    clearAll,
    openSettings,  // ends the pass first
    dismiss,       // ends the pass
};

// One item of the menu, as every host shows it.
struct ContextMenuItem {
    std::string title;  // empty for a separator
    // Absent for a separator.
    std::optional<ContextCommand> command;
    // The selection or guide the command acts on; absent for what acts on the whole pass.
    std::optional<Uuid> target;

    bool isSeparator() const { return !command.has_value(); }
    friend bool operator==(const ContextMenuItem&, const ContextMenuItem&) = default;
};

// The context menu over a selection, else over a guide, else over empty space (both absent): what
// acts on the target, then a separator and what acts on the pass.
std::vector<ContextMenuItem> contextMenuItems(const std::optional<Uuid>& selection,
                                              const std::optional<Uuid>& guide);

}  // namespace kalbex
