/*
 * Checks which entries the context menu offers for what lies under the pointer. Each case passes
 * contextMenuItems an optional selection and guide and compares the whole list, order and targets
 * included. Entries for the target come first, then the shared ones, and a selection hides the
 * guide below it.
 */
#include "overlay/ContextMenu.h"

#include <gtest/gtest.h>

#include <ostream>

namespace kalbex {

// Found by argument-dependent lookup, so it must stay in the item's own namespace, outside the
// unnamed one.
void PrintTo(const ContextMenuItem& item, std::ostream* os) {
    *os << (item.isSeparator() ? "---" : item.title);
    if (item.command) {
        *os << " #" << int(*item.command);
    }
    if (item.target) {
        *os << " on " << item.target->toString();
    }
}

namespace {

TEST(ContextMenu, OffersWhatActsOnTheTargetThenWhatActsOnThePass) {
    // The two ids differ in their first byte, so an entry aimed at the wrong target fails the
    // comparison.
    const Uuid selection(std::array<std::uint8_t, 16>{1});
    const Uuid guide(std::array<std::uint8_t, 16>{2});
    const std::vector<ContextMenuItem> pass = {
        {},
        {"Clear all", ContextCommand::clearAll, std::nullopt},
        {"Settings…", ContextCommand::openSettings, std::nullopt},
        {"Dismiss", ContextCommand::dismiss, std::nullopt},
    };
    const std::vector<ContextMenuItem> onSelection = {
        {"Copy dimensions", ContextCommand::copyDimensions, selection},
        {"Pin / Unpin", ContextCommand::togglePin, selection},
        {"Delete measurement", ContextCommand::deleteMeasurement, selection},
    };
    const std::vector<ContextMenuItem> onGuide = {{"Delete guide", ContextCommand::deleteGuide, guide}};
    // Takes its list by value, so the originals stay unchanged for later cases.
    const auto then = [&](std::vector<ContextMenuItem> first) {
        first.insert(first.end(), pass.begin(), pass.end());
        return first;
    };
    struct Case {
        const char* what;
        std::optional<Uuid> selection;
        std::optional<Uuid> guide;
        std::vector<ContextMenuItem> items;
    };
    const std::vector<Case> cases = {
        {"empty space", std::nullopt, std::nullopt, pass},
        {"a selection", selection, std::nullopt, then(onSelection)},
        {"a guide", std::nullopt, guide, then(onGuide)},
        {"a guide under a selection", selection, guide, then(onSelection)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<ContextMenuItem> items = contextMenuItems(c.selection, c.guide);
        EXPECT_EQ(items, c.items);
        for (const ContextMenuItem& item : items) {
            // An untitled command or a titled separator fails here.
            EXPECT_EQ(item.title.empty(), item.isSeparator());
        }
    }
}

}  // namespace
}  // namespace kalbex
