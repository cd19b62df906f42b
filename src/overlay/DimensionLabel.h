#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"

namespace kalbex {

// Natural size of a label text in the label font; the view supplies it from its toolkit.
class TextMeasuring {
  public:
    virtual ~TextMeasuring() = default;
    virtual Size naturalSize(std::string_view text) const = 0;
};

// Size of a dimension label: the capsule around the text, plus room for the source badge that
// overhangs its upper-right corner.
Size labelSize(Size text, bool hasSourceIcon);
Size labelSize(const TextMeasuring& measuring, std::string_view text, bool hasSourceIcon);

// Frames of a label's parts inside a label of the given size.
struct LabelParts {
    Rect glass;
    Rect sourceIcon;
    Rect text;
};
LabelParts labelParts(Size label, bool hasSourceIcon, double textHeight);

// Tool tip of a label with a design-canvas source; empty without one.
std::string labelToolTip(bool hasSource, bool approximate);

// Horizontal labels sit above their anchor, vertical ones to its right.
enum class LabelKind { horizontal, vertical };

// Frame of a label that belongs to a point: near its anchor, clear of the cursor, of the protected
// rectangles and of labels placed earlier when any such place exists, always inside bounds when it fits.
Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const std::vector<Rect>& placed,
                     const std::vector<Rect>& protectedRects, Size size, Point anchor, const Rect& bounds);

}  // namespace kalbex
