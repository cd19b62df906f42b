/*
 * Computes the top-left corner of a popup that belongs to an icon. With a valid icon rectangle the
 * popup opens away from the screen edge nearest to the icon, centred on it along that edge.
 * Otherwise it goes to a corner next to the panel, whose edge is inferred from how the available
 * area differs from the screen. Either result is then clamped into the area less a margin.
 */
#include "app/qt/PopoverPlacement.h"

#include <algorithm>
#include <array>

namespace kalbex {

namespace {

constexpr int gap = 6;     // between the icon and the popup
constexpr int margin = 8;  // between the popup and the edges of the available area

enum class Edge { top, bottom, left, right };

// min_element returns the first of equal distances, so an icon equally near two edges takes the
// one listed earlier: bottom, top, right, left.
Edge nearestEdge(const QRect& icon, const QRect& screen) {
    const std::array<std::pair<int, Edge>, 4> distances = {{
        {screen.bottom() - icon.bottom(), Edge::bottom},
        {icon.top() - screen.top(), Edge::top},
        {screen.right() - icon.right(), Edge::right},
        {icon.left() - screen.left(), Edge::left},
    }};
    return std::min_element(distances.begin(), distances.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

// The edge a panel takes room from; the bottom when none does (ties go to the earlier edge).
Edge panelEdge(const QRect& screen, const QRect& available) {
    const std::array<std::pair<int, Edge>, 4> insets = {{
        {screen.bottom() - available.bottom(), Edge::bottom},
        {available.top() - screen.top(), Edge::top},
        {screen.right() - available.right(), Edge::right},
        {available.left() - screen.left(), Edge::left},
    }};
    return std::max_element(insets.begin(), insets.end(),
                            [](const auto& a, const auto& b) { return a.first < b.first; })
        ->second;
}

// Raising the upper bound to at least `low` meets std::clamp's precondition; a popup too big for
// the area stays at its left or top margin.
int clampInto(int value, int low, int high) {
    return std::clamp(value, low, std::max(low, high));
}

}  // namespace

QPoint popoverPosition(const QRect& icon, const QRect& screen, const QRect& available, const QSize& popover) {
    // If the screen stands in for an unusable area, the insets are all zero and panelEdge answers
    // bottom.
    const QRect area = available.isValid() && !available.isEmpty() ? available : screen;
    const int w = popover.width(), h = popover.height();
    // QRect::right() is left + width - 1, hence the + 1. An area from 0, 1920 wide, and a popup
    // 300 wide give 1920 - 8 - 300 = 1612.
    const int minX = area.left() + margin, maxX = area.right() + 1 - margin - w;
    const int minY = area.top() + margin, maxY = area.bottom() + 1 - margin - h;

    QPoint at;
    if (icon.isValid()) {
        const QPoint centre = icon.center();
        switch (nearestEdge(icon, screen)) {
            case Edge::bottom:
                // An icon with its top at 1050 and a popup 400 high give y = 1050 - 6 - 400 = 644.
                at = {centre.x() - w / 2, icon.top() - gap - h};
                break;
            case Edge::top:
                at = {centre.x() - w / 2, icon.bottom() + 1 + gap};
                break;
            case Edge::left:
                at = {icon.right() + 1 + gap, centre.y() - h / 2};
                break;
            case Edge::right:
                at = {icon.left() - gap - w, centre.y() - h / 2};
                break;
        }
    } else {
        switch (panelEdge(screen, area)) {
            case Edge::bottom:
                at = {maxX, maxY};
                break;
            case Edge::top:
                at = {maxX, minY};
                break;
            case Edge::left:
                at = {minX, maxY};
                break;
            case Edge::right:
                at = {maxX, maxY};
                break;
        }
    }
    // Matters most for icons near a corner: centred on x = 1900, a 300 wide popup would start at
    // 1750 and is pulled back to 1612 on a 1920 wide area.
    return {clampInto(at.x(), minX, maxX), clampInto(at.y(), minY, maxY)};
}

}  // namespace kalbex
