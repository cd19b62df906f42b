/*
 * Turns the state of a measuring session into drawing primitives and labels for one display.
 * drawOverlay creates a Pass, whose run method clears the output and appends to it step by step.
 * The session works in global coordinates, and toView moves them to the display's own origin
 * before they are drawn. The order matters for labels: rectangle labels are collected and laid out
 * together first, then point labels are placed one by one around them. Labels share out_.labels,
 * out_.protectedRects and pointObstacles_.
 */
#include "overlay/DrawingPass.h"

#include <algorithm>
#include <cmath>
#include <string_view>

#include "core/MeasuredValue.h"

namespace kalbex {

namespace {

constexpr double areaFillAlpha = 0.045;
constexpr double previewGuideAlpha = 0.6;
constexpr double handleSide = 6;
constexpr double capHalf = 4;
constexpr double cursorArm = 8;
constexpr double sourceFrameRadius = 3;
constexpr SrgbColor clearColor{0, 0, 0, 0};
constexpr SrgbColor sourceFrameColor{1, 1, 1, 0.4};

SrgbColor withAlpha(SrgbColor c, double alpha) {
    c.alpha = alpha;
    return c;
}

// Truncated towards zero like a plain integer conversion, but without overflowing.
int pixelIndex(double v) {
    // Only NaN differs from itself. It would pass through the clamp, and converting it to int is
    // undefined.
    if (!(v == v)) {
        return 0;
    }
    return static_cast<int>(std::clamp(v, -1e9, 1e9));
}

// State for drawing one display once. It keeps references to the input and output, which must
// outlive it, and reads the settings it uses often up front.
class Pass {
  public:
    // Members are initialised in the order of their declaration: bounds_ is made from frame_ and
    // color_ from prefs_, so those must stay declared earlier. The hairline is one device pixel
    // expressed in points, for example 0.5 at a backing scale of 2.
    Pass(const OverlayDrawingInput& in, OverlayDrawing& out)
        : in_(in),
          out_(out),
          session_(in.session),
          prefs_(in.preferences),
          frame_(in.display.frame),
          bounds_(0, 0, frame_.width, frame_.height),
          hairline_(1 / in.display.backingScale()),
          color_(prefs_.color()),
          active_(session_.active()),
          tool_(session_.tool()) {
        Point c = session_.cursor();
        if (active_ && in_.display.contains(c)) {
            cursor_ = toView(c);
        }
    }

    // Emits everything in a fixed order: background, selections, draft, distance lines, guides,
    // spacing labels, tool marks. Each rectangle that labels must avoid is collected before the
    // first label is placed.
    void run() {
        out_.clear();
        std::vector<const Selection*> visible;
        for (const Selection& s : session_.selections()) {
            // Outside an active pass only pinned selections remain on screen.
            if (active_ || s.pinned) {
                visible.push_back(&s);
            }
        }
        // Selections outside this display are included as well; drawRectangle is what leaves them
        // undrawn.
        for (const Selection* s : visible) {
            out_.protectedRects.push_back(toView(s->rect));
        }
        const auto& draft = session_.draft();
        if (active_ && draft) {
            out_.protectedRects.push_back(toView(*draft));
        }

        // Copying transparent pixels erases what the view held before. Drawn with source-over, a
        // colour with alpha 0 would change nothing.
        add(draw::FillRect{bounds_, clearColor, Compositing::copy});

        const auto& selectedID = session_.selectedID();
        for (const Selection* s : visible) {
            bool selected = selectedID && *selectedID == s->id;
            // The selected rectangle gets a double line, even while zooming, but its handles are
            // left out with the zoom tool.
            drawRectangle(s->rect, selected ? 2 * hairline_ : hairline_,
                          active_ && tool_ != Tool::zoom && selected);
        }

        // The draft is drawn like an unselected selection, and its label joins the same layout as
        // theirs.
        if (active_ && draft && draft->intersects(frame_)) {
            Rect v = toView(*draft);
            add(draw::FillRect{v, withAlpha(color_, areaFillAlpha), Compositing::sourceOver});
            add(draw::StrokeRect{v, color_, hairline_});
            if (prefs_.showLabels) {
                rectangleLabel(*draft);
            }
        }

        // Rectangle labels were placed first, so they are labels 0 to n-1.
        std::vector<Rect> frames = SelectionLabelLayout::layout(out_.selectionLabelRequests, bounds_);
        // Frame i belongs to label i because placeLabel adds a request and a label together for
        // each rectangle. A point label placed before this loop would shift the indexes.
        for (std::size_t i = 0; i < frames.size(); ++i) {
            out_.labels[i].frame = frames[i];
        }

        // Labels from here on are point labels, which need the final frames assigned above as
        // obstacles.
        const auto& hover = session_.hover();
        if (active_ && hover && tool_ == Tool::distance) {
            distance(*hover);
        }

        // Guides do not depend on the pass being active, unlike the preview line below.
        for (const Guide& g : session_.guides()) {
            if (g.displayID == in_.display.id) {
                add(draw::StrokeLines{{fullLine(g.horizontal, g.position)}, color_, hairline_});
            }
        }

        // The preview has a position but no direction, so the tool decides: horizontal for the
        // horizontal guide tool, vertical otherwise.
        const auto preview = session_.previewGuide();
        if (active_ && in_.display.contains(session_.cursor()) && preview) {
            add(draw::StrokeLines{{fullLine(tool_ == Tool::horizontalGuide, *preview)},
                                  withAlpha(color_, previewGuideAlpha),
                                  hairline_});
        }

        if (prefs_.showLabels) {
            guideSpacing(true);
            guideSpacing(false);
        }

        toolMarks();
    }

  private:
    template <typename P>
    void add(P&& primitive) {
        out_.primitives.emplace_back(std::forward<P>(primitive));
    }

    Point toView(Point p) const { return {p.x - frame_.minX(), p.y - frame_.minY()}; }
    Rect toView(const Rect& r) const { return r.offsetBy(-frame_.minX(), -frame_.minY()); }

    // The position is a global y for a horizontal line and a global x for a vertical one; the line
    // spans the whole view.
    LineSegment fullLine(bool horizontal, double position) const {
        if (horizontal) {
            double y = position - frame_.minY();
            return {{0, y}, {bounds_.width, y}};
        }
        double x = position - frame_.minX();
        return {{x, 0}, {x, bounds_.height}};
    }

    void drawRectangle(const Rect& global, double lineWidth, bool handles) {
        if (!global.intersects(frame_)) {
            return;
        }
        Rect v = toView(global);
        add(draw::FillRect{v, withAlpha(color_, areaFillAlpha), Compositing::sourceOver});
        add(draw::StrokeRect{v, color_, lineWidth});
        if (handles) {
            const Point corners[] = {
                {v.minX(), v.minY()}, {v.maxX(), v.minY()}, {v.minX(), v.maxY()}, {v.maxX(), v.maxY()}};
            for (Point c : corners) {
                add(draw::Handle{
                    {c.x - handleSide / 2, c.y - handleSide / 2, handleSide, handleSide}, color_, 1});
            }
        }
        if (prefs_.showLabels) {
            rectangleLabel(global);
        }
    }

    // The empty anchor is never read, since the layout chooses the frames of rectangle labels. The
    // middle of the edge at maxY is where the background is sampled for contrast.
    void rectangleLabel(const Rect& global) {
        std::string text = in_.controller.dimensionText(in_.display, global, std::nullopt);
        placeLabel(std::move(text), LabelKind::horizontal, true, global, {}, {global.midX(), global.maxY()});
    }

    // Takes the measured rectangle because a canvas that applies to it makes the unit pixels,
    // whatever unit the preferences name.
    std::string_view suffix(const Rect& measured) const {
        if (!prefs_.showUnits) {
            return {};
        }
        const auto& canvas = session_.canvas();
        if (canvas && canvas->appliesTo(measured)) {
            return pixelSuffix;
        }
        return prefs_.units == PixelUnits::backing ? pixelSuffix : pointSuffix;
    }

    Size measured(const Rect& r) const {
        return measuredSize(in_.display, prefs_.units == PixelUnits::backing, session_.canvas(), r);
    }

    // Draws two lines that cross at the cursor and span the hovered rectangle, each closed by
    // short caps at the rectangle's edges. Nothing appears when the cursor is on another display.
    void distance(const Rect& hover) {
        Point c = session_.cursor();
        if (!in_.display.contains(c) || !hover.intersects(frame_)) {
            return;
        }
        Rect r = toView(hover);
        Point v = toView(c);
        add(draw::StrokeLines{{
                                  {{r.minX(), v.y}, {r.maxX(), v.y}},
                                  {{v.x, r.minY()}, {v.x, r.maxY()}},
                                  {{r.minX(), v.y - capHalf}, {r.minX(), v.y + capHalf}},
                                  {{r.maxX(), v.y - capHalf}, {r.maxX(), v.y + capHalf}},
                                  {{v.x - capHalf, r.minY()}, {v.x + capHalf, r.minY()}},
                                  {{v.x - capHalf, r.maxY()}, {v.x + capHalf, r.maxY()}},
                              },
                              color_,
                              hairline_});
        if (!prefs_.showLabels) {
            return;
        }
        // A span without height stands for the horizontal distance, so only its width is read; the
        // vertical span below works the other way round. Spans stay global, while the anchors are
        // in view coordinates.
        Rect widthSpan(hover.minX(), c.y, hover.width, 0);
        placeLabel(formatMeasurement(measured(widthSpan).width) + std::string(suffix(widthSpan)),
                   LabelKind::horizontal, false, widthSpan, {r.midX(), v.y}, c);
        Rect heightSpan(c.x, hover.minY(), 0, hover.height);
        placeLabel(formatMeasurement(measured(heightSpan).height) + std::string(suffix(heightSpan)),
                   LabelKind::vertical, false, heightSpan, {v.x, r.midY()}, c);
    }

    // Labels the gap between each pair of neighbouring guides of one direction on this display.
    // Guides at 300, 100 and 180 are sorted to 100, 180 and 300 and give gaps of 80 and 120. Fewer
    // than two guides give no label, and two at the same position give a label for zero.
    void guideSpacing(bool horizontal) {
        std::vector<double> positions;
        for (const Guide& g : session_.guides()) {
            if (g.displayID == in_.display.id && g.horizontal == horizontal) {
                positions.push_back(g.position);
            }
        }
        std::sort(positions.begin(), positions.end());
        for (std::size_t i = 1; i < positions.size(); ++i) {
            double a = positions[i - 1];
            double b = positions[i];
            // The span runs across the gap through the middle of the display and has no extent in
            // the other direction.
            Rect span = horizontal ? Rect(frame_.midX(), a, 0, b - a) : Rect(a, frame_.midY(), b - a, 0);
            Size size = measured(span);
            // Labels for horizontal guides line up near the right edge of the view, those for
            // vertical guides near the edge at the view's full height.
            Point anchor = horizontal ? Point{bounds_.width - 65, (a + b) / 2 - frame_.minY()}
                                      : Point{(a + b) / 2 - frame_.minX(), bounds_.height - 50};
            placeLabel(formatMeasurement(horizontal ? size.height : size.width) + std::string(suffix(span)),
                       LabelKind::horizontal, false, span, anchor, span.center());
        }
    }

    // Draws what follows the pointer and tells the host through updateZoomLens whether the lens
    // needs updating. The zoom tool returns early, so it never gets a cursor cross.
    void toolMarks() {
        const bool hovered = in_.controller.paletteHovered();
        if (tool_ == Tool::zoom) {
            // A frozen square stays visible while the pointer is over the palette; a moving one is
            // hidden there.
            if (active_ && (in_.zoom.frozen || !hovered)) {
                // The square can reach past the display, so only its part inside the frame is
                // outlined.
                if (auto square = in_.zoom.sourceSquare(in_.display); square && square->intersects(frame_)) {
                    add(draw::StrokeRect{toView(square->intersection(frame_)), sourceFrameColor, hairline_,
                                         sourceFrameRadius});
                }
            }
            out_.updateZoomLens = true;
            return;
        }
        out_.updateZoomLens = false;
        // The image tool measures nothing and the overlays let the pointer through to the images: a
        // cross would stay where the tool was chosen.
        if (!active_ || hovered || !cursor_ || tool_ == Tool::imageOverlay) {
            return;
        }
        Point c = *cursor_;
        if (tool_ == Tool::crosshair) {
            add(draw::StrokeLines{
                {{{0, c.y}, {bounds_.width, c.y}}, {{c.x, 0}, {c.x, bounds_.height}}}, color_, hairline_});
        }
        if (prefs_.showCursor) {
            add(draw::StrokeLines{{{{c.x - cursorArm, c.y}, {c.x + cursorArm, c.y}},
                                   {{c.x, c.y - cursorArm}, {c.x, c.y + cursorArm}}},
                                  color_,
                                  hairline_});
        }
    }

    // Adds one label in three steps: style and source, then size, then frame. The source must be
    // known before the size, because its badge makes the label larger. `measuredRect` and `sample`
    // are global, `anchor` is in view coordinates.
    void placeLabel(std::string text, LabelKind kind, bool forRectangle, const Rect& measuredRect,
                    Point anchor, Point sample) {
        LabelRequest label;
        label.text = std::move(text);
        label.kind = kind;
        label.forRectangle = forRectangle;
        label.dark =
            darkLabelStyle(in_.display, in_.capture, prefs_.autoContrast, in_.darkAppearance, sample);
        const auto& canvas = session_.canvas();
        if (canvas && canvas->appliesTo(measuredRect)) {
            label.source = canvas->source;
            label.approximate = canvas->approximate;
        }
        // Without an available icon the label keeps its source but reserves no room for a badge.
        label.hasSourceIcon = label.source.has_value() && in_.sourceIconAvailable;
        label.size = labelSize(in_.text, label.text, label.hasSourceIcon);
        if (forRectangle) {
            out_.selectionLabelRequests.push_back({toView(measuredRect), label.size});
            // A provisional frame at the origin; run replaces it once the layout has seen all the
            // requests.
            label.frame = {0, 0, label.size.width, label.size.height};
        } else {
            // Point labels come after the rectangle labels have their frames; every label before
            // this one is an obstacle.
            if (!pointObstacles_) {
                // Built on the first point label, when the protected rectangles and rectangle
                // label frames are final. The extra 16 is only a hint for the number of labels
                // still to come.
                pointObstacles_.emplace(out_.protectedRects, bounds_, out_.labels.size() + 16);
                for (const LabelRequest& l : out_.labels) {
                    pointObstacles_->addPlaced(l.frame);
                }
            }
            label.frame = placePointLabel(kind, cursor_, *pointObstacles_, label.size, anchor, bounds_);
            // Adding the frame at once makes the next point label avoid this one.
            pointObstacles_->addPlaced(label.frame);
        }
        out_.labels.push_back(std::move(label));
    }

    const OverlayDrawingInput& in_;
    OverlayDrawing& out_;
    const MeasurementSession& session_;
    const PreferenceValues& prefs_;
    const Rect frame_;
    const Rect bounds_;
    const double hairline_;
    const SrgbColor color_;
    const bool active_;
    const Tool tool_;
    std::optional<Point> cursor_;  // view coordinates, only while active and on this display
    // Stays empty until the first point label is placed.
    std::optional<PointLabelObstacles> pointObstacles_;
};

}  // namespace

// Run at the start of each pass, so a drawing that is used again carries nothing over from the
// previous one.
void OverlayDrawing::clear() {
    primitives.clear();
    labels.clear();
    protectedRects.clear();
    selectionLabelRequests.clear();
    updateZoomLens = false;
}

// Appends the area each part of a primitive paints, with strokes reaching half their width beyond
// the geometry. Lines give one rectangle per segment, so a cross does not claim the whole area
// between its arms.
void appendPaintedBounds(const DrawPrimitive& primitive, std::vector<Rect>& out) {
    auto grown = [&out](Rect r, double stroke) {
        const double d = stroke / 2;
        // A segment drawn backwards has a negative extent and must be turned round before it
        // grows. From (10, 5) to (4, 5) with width 1 it becomes x 4, width 6, and then x 3.5, y
        // 4.5, 7 × 1.
        r = r.standardized();
        out.push_back({r.x - d, r.y - d, r.width + 2 * d, r.height + 2 * d});
    };
    std::visit(
        [&](const auto& p) {
            using P = std::decay_t<decltype(p)>;
            if constexpr (std::is_same_v<P, draw::FillRect>) {
                grown(p.rect, 0);
            } else if constexpr (std::is_same_v<P, draw::StrokeLines>) {
                for (const LineSegment& s : p.segments) {
                    grown({s.from.x, s.from.y, s.to.x - s.from.x, s.to.y - s.from.y}, p.width);
                }
            } else {
                // Other primitives need both a rect and a width; a new kind without them will not
                // compile until it gets its own branch.
                grown(p.rect, p.width);
            }
        },
        primitive);
}

// Chooses by the captured pixel under the global point: a luminance of 0.7 gives the dark style,
// 0.5 or less the light one. Without a capture, or with automatic contrast off, the appearance
// setting decides.
bool darkLabelStyle(const DisplayGeometry& display, const PixelBuffer* capture, bool autoContrast,
                    bool darkAppearance, Point point) {
    if (!autoContrast || capture == nullptr) {
        return darkAppearance;
    }
    const Point pixel = display.pointToPixel(point);
    int column = pixelIndex(pixel.x);
    int row = pixelIndex(pixel.y);
    return capture->luminance(column, row) > 0.5;
}

void drawOverlay(const OverlayDrawingInput& in, OverlayDrawing& out) {
    Pass(in, out).run();
}

// Returns a new drawing each time; the overload above fills one the caller already has.
OverlayDrawing drawOverlay(const OverlayDrawingInput& in) {
    OverlayDrawing out;
    drawOverlay(in, out);
    return out;
}

}  // namespace kalbex
