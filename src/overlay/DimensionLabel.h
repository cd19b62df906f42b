#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Geometry.h"
#include "overlay/RectGrid.h"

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

// What point labels keep clear of: the protected rectangles and the labels placed so far, filed by
// where they are so that a place is checked against its neighbours only.
class PointLabelObstacles {
  public:
    // `bounds` is the view the labels go into; `placedHint` how many labels may be added.
    PointLabelObstacles(const std::vector<Rect>& protectedRects, const Rect& bounds,
                        std::size_t placedHint = 0);

    void addPlaced(const Rect& frame);
    std::size_t placedCount() const { return placedCount_; }

    // Whether f comes closer than `distance` to a protected rectangle or a placed label.
    bool blocked(const Rect& f) const;
    // The protected rectangles f comes closer than `distance` to, in their order.
    void blockingProtected(const Rect& f, std::vector<std::uint32_t>& out) const;
    // A protected rectangle grown by `distance` on every side.
    const Box& protectedBox(std::uint32_t id) const { return protectedBoxes_[id]; }

    static constexpr double distance = 5;

  private:
    std::vector<Box> protectedBoxes_;
    RectGrid protected_;
    RectGrid placed_;
    std::size_t placedCount_ = 0;
};

// Frame of a label that belongs to a point: near its anchor, clear of the cursor, of the protected
// rectangles and of labels placed earlier when any such place exists, always inside bounds when it fits.
Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const PointLabelObstacles& obstacles,
                     Size size, Point anchor, const Rect& bounds);
Rect placePointLabel(LabelKind kind, std::optional<Point> cursor, const std::vector<Rect>& placed,
                     const std::vector<Rect>& protectedRects, Size size, Point anchor, const Rect& bounds);

}  // namespace kalbex
