#include "overlay/DimensionLabel.h"

#include <algorithm>
#include <cmath>

namespace kalbex {

namespace {

constexpr double badgeOverhang = 4;
constexpr double capsuleHeight = 20;
constexpr double textPadding = 13;
constexpr double viewInset = 4;
constexpr double spacing = 5;
constexpr double cursorSquare = 26;

// Whether frame f overlaps r grown by d on every side. The grown edges are r's edges plus or minus
// d, so a frame placed exactly d beyond an edge only touches, whatever the rounding of r's size.
bool overlapsGrown(const Rect& f, const Rect& r, double d) {
    return f.minX() < r.maxX() + d && r.minX() - d < f.maxX() && f.minY() < r.maxY() + d &&
           r.minY() - d < f.maxY();
}

}  // namespace

Size labelSize(Size text, bool hasSourceIcon) {
    double e = hasSourceIcon ? badgeOverhang : 0;
    return {std::ceil(text.width) + textPadding + 2 * e, capsuleHeight + e};
}

Size labelSize(const TextMeasuring& measuring, std::string_view text, bool hasSourceIcon) {
    return labelSize(measuring.naturalSize(text), hasSourceIcon);
}

LabelParts labelParts(Size label, bool hasSourceIcon, double textHeight) {
    double e = hasSourceIcon ? badgeOverhang : 0;
    double g = label.width - e;
    return {
        {0, 0, g, capsuleHeight},
        {g - 10, 10, 14, 14},
        {6, (capsuleHeight - textHeight) / 2, g - textPadding - e, textHeight},
    };
}

std::string labelToolTip(bool hasSource, bool approximate) {
    if (!hasSource) {
        return {};
    }
    if (approximate) {
        return "Figma canvas pixels. Pixel estimates use available image precision; selected-layer "
               "dimensions come from Figma.";
    }
    return "Figma canvas pixels.";
}

Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const std::vector<Rect>& placed,
                     const std::vector<Rect>& protectedRects, Size size, Point anchor, const Rect& bounds) {
    const double w = size.width;
    const double h = size.height;
    const Point p = kind == LabelKind::horizontal ? Point{anchor.x - w / 2, anchor.y + spacing}
                                                  : Point{anchor.x + spacing, anchor.y - h / 2};

    // Too large for the view: the lower-left inset edge wins.
    auto clamped = [&](double x, double y) {
        double lx = bounds.minX() + viewInset;
        double ly = bounds.minY() + viewInset;
        return Rect(std::min(std::max(x, lx), std::max(lx, bounds.maxX() - w - viewInset)),
                    std::min(std::max(y, ly), std::max(ly, bounds.maxY() - h - viewInset)), w, h);
    };
    auto isFree = [&](const Rect& f) {
        if (cursor && f.intersects({cursor->x - cursorSquare / 2, cursor->y - cursorSquare / 2, cursorSquare,
                                    cursorSquare})) {
            return false;
        }
        for (const Rect& r : protectedRects) {
            if (overlapsGrown(f, r, spacing)) {
                return false;
            }
        }
        for (const Rect& r : placed) {
            if (overlapsGrown(f, r, spacing)) {
                return false;
            }
        }
        return true;
    };

    const Rect preferred = clamped(p.x, p.y);
    if (isFree(preferred)) {
        return preferred;
    }

    for (const Rect& r : protectedRects) {
        if (!overlapsGrown(preferred, r, spacing)) {
            continue;
        }
        const Point sides[] = {
            {p.x, r.maxY() + spacing},
            {p.x, r.minY() - spacing - h},
            {r.maxX() + spacing, p.y},
            {r.minX() - spacing - w, p.y},
        };
        for (Point o : sides) {
            Rect f = clamped(o.x, o.y);
            if (isFree(f)) {
                return f;
            }
        }
    }

    const std::size_t rings = placed.size() + 3;
    for (std::size_t i = 1; i <= rings; ++i) {
        const double dy = (h + spacing) * static_cast<double>(i);
        const double dx = (w + spacing) * static_cast<double>(i);
        const Point offsets[] = {{0, dy}, {0, -dy}, {dx, 0}, {-dx, 0}, {dx, dy}, {-dx, -dy}};
        for (Point o : offsets) {
            Rect f = clamped(p.x + o.x, p.y + o.y);
            if (isFree(f)) {
                return f;
            }
        }
    }
    return preferred;
}

}  // namespace kalbex
