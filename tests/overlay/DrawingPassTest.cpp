/*
 * Checks what drawOverlay makes of a measurement session: which primitives it lists, in what
 * order, and where the labels go. The fixture holds the session, preferences, zoom state and a
 * fake controller; a test changes them, and draw() hands them over together, so each drawing
 * reflects all changes so far. Small helpers reduce the result to tokens, texts or primitives of
 * one type. Text has a fixed width per character, so frames can be worked out by hand, while the
 * crowded scene is compared with a literal form of the placing rule. The label style and the
 * painted bounds are also tested directly.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "FakeOverlayQueries.h"
#include "LiteralPointLabel.h"
#include "overlay/DrawingPass.h"
#include "support/Printers.h"

using namespace kalbex;

namespace {

// Six points per character (not per UTF-8 byte), twelve high.
class FixedWidthText : public TextMeasuring {
  public:
    Size naturalSize(std::string_view text) const override {
        double characters = 0;
        for (char c : text) {
            // Bytes of the form 10xxxxxx continue a UTF-8 character and count nothing. "200×100"
            // is 8 bytes but 7 characters, as × takes two.
            characters += (static_cast<unsigned char>(c) & 0xC0) == 0x80 ? 0 : 1;
        }
        // The extra 0.2 makes every width fractional, so a label that failed to round up would
        // show: six characters measure 36.2, become 37, and with 13 of padding give a label 50
        // wide.
        return {6.0 * characters + 0.2, 12};
    }
};

// Two points per backing pixel: hairline 0.5.
const DisplayGeometry mainDisplay{1, {0, 0, 1000, 800}, 2000, 1600};
// Starts where the main display ends, so a global x of 1100 is 100 here.
const DisplayGeometry rightDisplay{2, {1000, 0, 1000, 800}, 2000, 1600};

// One short token per primitive, so tests can read the painting order at a glance.
std::string describe(const DrawPrimitive& p) {
    // The order of the primitives is the painting order, and widths are part of the token, so a
    // selected outline reads differently from an unselected one. A type without a branch gives an
    // empty string.
    std::ostringstream os;
    if (auto* f = std::get_if<draw::FillRect>(&p)) {
        // Compositing by copy replaces what is already there, even with transparency, which is how
        // the old picture is wiped.
        os << (f->operation == Compositing::copy ? "clear" : "fill");
    } else if (auto* s = std::get_if<draw::StrokeRect>(&p)) {
        os << (s->cornerRadius > 0 ? "rounded " : "outline ") << s->width;
    } else if (std::holds_alternative<draw::Handle>(p)) {
        os << "handle";
    } else if (auto* l = std::get_if<draw::StrokeLines>(&p)) {
        os << "lines " << l->segments.size();
    }
    return os.str();
}

std::vector<std::string> kinds(const OverlayDrawing& d) {
    std::vector<std::string> out;
    for (const auto& p : d.primitives) {
        out.push_back(describe(p));
    }
    return out;
}

std::vector<std::string> texts(const OverlayDrawing& d) {
    std::vector<std::string> out;
    for (const auto& l : d.labels) {
        out.push_back(l.text);
    }
    return out;
}

// Copies the primitives of one type in painting order. As they are copies, the result stays valid
// when the drawing passed in is a temporary.
template <typename T>
std::vector<T> only(const OverlayDrawing& d) {
    std::vector<T> out;
    for (const auto& p : d.primitives) {
        if (auto* t = std::get_if<T>(&p)) {
            out.push_back(*t);
        }
    }
    return out;
}

class DrawingPass : public ::testing::Test {
  protected:
    MeasurementSession session;
    PreferenceValues prefs;
    ZoomSession zoom;
    fakes::FakeOverlayQueries controller;
    FixedWidthText text;
    // Not owned. A test that sets it must keep the buffer alive until its last draw().
    const PixelBuffer* capture = nullptr;
    bool darkAppearance = false;
    bool iconAvailable = true;

    // The input is put together anew on each call, so a test can change any member between two
    // drawings.
    OverlayDrawing draw(const DisplayGeometry& display = mainDisplay) {
        return drawOverlay(
            {session, prefs, zoom, display, capture, controller, text, darkAppearance, iconAvailable});
    }

    void start(Tool tool, Point cursor) {
        session.setActive(true);
        session.setTool(tool);
        session.setCursor(cursor);
    }
};

}  // namespace

TEST_F(DrawingPass, InactiveDrawsOnlyPinnedSelectionsAndKeepsTheirLabels) {
    session.addSelection({600, 500, 100, 50}, false);
    session.addSelection({400, 300, 200, 100}, true);  // pinned and selected
    session.setDraft(Rect(50, 50, 40, 40));
    session.setHover(Rect(100, 100, 200, 100));
    session.setPreviewGuide(250);
    session.setTool(Tool::horizontalGuide);
    session.setCursor({150, 130});

    OverlayDrawing d = draw();
    // Only the pinned selection is left, without handles. Its outline is 1 point wide because it
    // is also the selected one: two backing pixels of 0.5.
    EXPECT_EQ(kinds(d), (std::vector<std::string>{"clear", "fill", "outline 1"}));
    EXPECT_EQ(texts(d), std::vector<std::string>{"200×100"});
    EXPECT_EQ(d.protectedRects, std::vector<Rect>{Rect(400, 300, 200, 100)});
    EXPECT_FALSE(d.updateZoomLens);

    // The same state during a pass: everything, in painting order. The unselected outline is one
    // backing pixel, the selected one two.
    session.setActive(true);
    d = draw();
    // In order: the wipe, the unselected rectangle, the selected one with its four handles, the
    // draft, the preview guide and the cursor's cross. The hover is set too but adds nothing under
    // a guide tool.
    EXPECT_EQ(kinds(d), (std::vector<std::string>{"clear", "fill", "outline 0.5", "fill", "outline 1",
                                                  "handle", "handle", "handle", "handle", "fill",
                                                  "outline 0.5", "lines 1", "lines 2"}));
    EXPECT_EQ(texts(d), (std::vector<std::string>{"100×50", "200×100", "40×40"}));
    // The two selections and the draft; the hover is not among them.
    EXPECT_EQ(d.protectedRects.size(), 3u);
}

TEST_F(DrawingPass, SelectedRectangleGetsHandlesCentredOnItsCorners) {
    start(Tool::area, {900, 700});
    prefs.showCursor = false;
    session.addSelection({400, 300, 200, 100}, false);
    OverlayDrawing d = draw();
    auto handles = only<draw::Handle>(d);
    ASSERT_EQ(handles.size(), 4u);
    // A 6 × 6 handle centred on a corner starts 3 points before it: 400 - 3 = 397 and 300 - 3 =
    // 297. The two corners at the lower y come first.
    EXPECT_EQ(handles[0].rect, Rect(397, 297, 6, 6));
    EXPECT_EQ(handles[1].rect, Rect(597, 297, 6, 6));
    EXPECT_EQ(handles[2].rect, Rect(397, 397, 6, 6));
    EXPECT_EQ(handles[3].rect, Rect(597, 397, 6, 6));
    EXPECT_EQ(handles[0].width, 1);

    auto fills = only<draw::FillRect>(d);
    // The first fill is the one that wipes the display, so the selection's own is at index 1.
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].color, (SrgbColor{0.99, 0.27, 0.3, 0.045}));
    EXPECT_EQ(fills[1].operation, Compositing::sourceOver);

    // Centred 8 points above the rectangle by the selection layout.
    ASSERT_EQ(d.labels.size(), 1u);
    // "200×100" measures 42.2, rounds up to 43 and gains 13, so the label is 56 wide. Centred on x
    // = 500 it starts at 472, and 8 above the top edge at 400 is 408.
    EXPECT_EQ(d.labels[0].frame, Rect(472, 408, 56, 20));
    EXPECT_TRUE(d.labels[0].forRectangle);

    session.setTool(Tool::zoom);
    EXPECT_TRUE(only<draw::Handle>(draw()).empty());
}

TEST_F(DrawingPass, MeasurementCrossingTwoDisplaysIsDrawnOnBoth) {
    // Both are pinned, so they are drawn although no pass has been started. This one covers x 900
    // to 1100, across the border at 1000.
    session.addSelection({900, 100, 200, 50}, true);
    session.addSelection({1500, 100, 50, 50}, true);  // right display only
    auto left = only<draw::StrokeRect>(draw(mainDisplay));
    auto right = only<draw::StrokeRect>(draw(rightDisplay));
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].rect, Rect(900, 100, 200, 50));
    ASSERT_EQ(right.size(), 2u);
    // The rectangle is moved into the display's own coordinates, 900 - 1000 = -100, and kept whole
    // instead of being cut at the edge.
    EXPECT_EQ(right[0].rect, Rect(-100, 100, 200, 50));
    EXPECT_EQ(right[1].rect, Rect(500, 100, 50, 50));
}

TEST_F(DrawingPass, DistanceLinesAndTheirLabels) {
    start(Tool::distance, {150, 130});
    prefs.showCursor = false;
    session.setHover(Rect(100, 100, 200, 100));
    OverlayDrawing d = draw();

    auto lines = only<draw::StrokeLines>(d);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].width, 0.5);
    // The first two segments cross at the cursor and span the hovered rectangle from side to side.
    // The other four are the end ticks, reaching 4 points to either side of the line they close.
    EXPECT_EQ(lines[0].segments, (std::vector<LineSegment>{
                                     {{100, 130}, {300, 130}},
                                     {{150, 100}, {150, 200}},
                                     {{100, 126}, {100, 134}},
                                     {{300, 126}, {300, 134}},
                                     {{146, 100}, {154, 100}},
                                     {{146, 200}, {154, 200}},
                                 }));

    ASSERT_EQ(d.labels.size(), 2u);
    EXPECT_EQ(d.labels[0].text, "200 pt");
    EXPECT_EQ(d.labels[0].kind, LabelKind::horizontal);
    // The anchor is the middle of the horizontal line, (200, 130). A label 50 wide starts 25 to
    // its left and 5 above it.
    EXPECT_EQ(d.labels[0].frame, Rect(175, 135, 50, 20));
    EXPECT_EQ(d.labels[1].text, "100 pt");
    EXPECT_EQ(d.labels[1].kind, LabelKind::vertical);
    // Its preferred place beside the anchor touches the cursor square: one ring step up instead.
    EXPECT_EQ(d.labels[1].frame, Rect(155, 165, 50, 20));
}

TEST_F(DrawingPass, UnitSuffixes) {
    start(Tool::distance, {150, 130});
    session.setHover(Rect(100, 100, 200, 100));
    session.addGuide(true, 1, 400);
    session.addGuide(true, 1, 430);
    struct Case {
        const char* name;
        PixelUnits units;
        bool showUnits;
        std::optional<CanvasTransform> canvas;
        std::vector<std::string> expected;
    } cases[] = {
        {"points", PixelUnits::logical, true, {}, {"200 pt", "100 pt", "30 pt"}},
        {"backing pixels", PixelUnits::backing, true, {}, {"400 px", "200 px", "60 px"}},
        {"units off", PixelUnits::logical, false, {}, {"200", "100", "30"}},
        // The canvas covers the hover but not the guides.
        {"design canvas",
         PixelUnits::logical,
         true,
         CanvasTransform{{0, 0, 400, 300}, 2, {}, false, {}, {}},
         {"100 px", "50 px", "30 pt"}},
    };
    // One session serves all cases, so each sets units, suffix and canvas again; an empty canvas
    // removes the one before. With two pixels a point, 200 points become 400 px, and the canvas
    // scale of 2 turns them into 100 px.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        prefs.units = c.units;
        prefs.showUnits = c.showUnits;
        session.setCanvas(c.canvas);
        EXPECT_EQ(texts(draw()), c.expected);
    }
}

TEST_F(DrawingPass, GuidesAndSpacingLabelsBetweenSortedNeighbours) {
    // Added out of order on purpose: pairing guides as they were added would measure 200 points
    // between the first two. No pass is started, and the guides are still expected.
    session.addGuide(true, 1, 100);
    session.addGuide(true, 1, 300);
    session.addGuide(true, 1, 200);
    session.addGuide(true, 2, 250);  // other display
    session.addGuide(false, 1, 40);
    OverlayDrawing d = draw();

    auto lines = only<draw::StrokeLines>(d);
    // Three horizontal guides and one vertical; the guide of display 2 is left out.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].segments[0], (LineSegment{{0, 100}, {1000, 100}}));
    EXPECT_EQ(lines[3].segments[0], (LineSegment{{40, 0}, {40, 800}}));

    // One vertical guide alone gives no label; the horizontal pairs are (100, 200) and (200, 300).
    ASSERT_EQ(d.labels.size(), 2u);
    EXPECT_EQ(d.labels[0].text, "100 pt");
    // Spacing labels of horizontal guides are anchored 65 points from the right edge, at 1000 - 65
    // = 935, halfway between the pair. Half the width of 50 to the left gives 910, and 5 above 150
    // gives 155.
    EXPECT_EQ(d.labels[0].frame, Rect(910, 155, 50, 20));  // anchor (935, 150)
    EXPECT_EQ(d.labels[1].frame, Rect(910, 255, 50, 20));

    session.addGuide(false, 1, 100);
    d = draw();
    ASSERT_EQ(d.labels.size(), 3u);
    EXPECT_EQ(d.labels[2].text, "60 pt");
    // "60 pt" is 44 wide, so it starts 22 left of the middle between 40 and 100. These labels are
    // anchored 50 points below the top, at 800 - 50 = 750.
    EXPECT_EQ(d.labels[2].frame, Rect(48, 755, 44, 20));  // anchor (70, 750)

    prefs.showLabels = false;
    EXPECT_TRUE(draw().labels.empty());
}

TEST_F(DrawingPass, PreviewGuideOnlyWhileThePointerIsOnThisDisplay) {
    start(Tool::verticalGuide, {500, 400});
    // Turns off the cursor's cross, which would otherwise be a second set of lines.
    prefs.showCursor = false;
    session.setPreviewGuide(320);
    auto lines = only<draw::StrokeLines>(draw());
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].segments[0], (LineSegment{{320, 0}, {320, 800}}));
    EXPECT_EQ(lines[0].color.alpha, 0.6);
    // The preview is only a position, with no display attached. The pointer decides where it
    // belongs; without that test the same line would appear on every display.
    EXPECT_TRUE(only<draw::StrokeLines>(draw(rightDisplay)).empty());
}

TEST_F(DrawingPass, ToolMarksAndThePalette) {
    start(Tool::crosshair, {500.5, 400});
    OverlayDrawing d = draw();
    auto lines = only<draw::StrokeLines>(d);
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].segments,
              (std::vector<LineSegment>{{{0, 400}, {1000, 400}}, {{500.5, 0}, {500.5, 800}}}));
    // The second set is the small cross, 8 points to each side of the cursor, drawn over the lines
    // that span the display.
    EXPECT_EQ(lines[1].segments,
              (std::vector<LineSegment>{{{492.5, 400}, {508.5, 400}}, {{500.5, 392}, {500.5, 408}}}));
    EXPECT_FALSE(d.updateZoomLens);

    controller.hovered = true;
    EXPECT_TRUE(only<draw::StrokeLines>(draw()).empty());
    // Put back, so that the missing cross below is due to the tool and not to the palette.
    controller.hovered = false;
    session.setTool(Tool::imageOverlay);
    EXPECT_TRUE(only<draw::StrokeLines>(draw()).empty()) << "the image tool draws no cross";
    controller.hovered = true;

    // The zoom source frame: hidden over the palette unless frozen; the lens is asked for either way.
    session.setTool(Tool::zoom);
    // Only 10 points from the left edge, so that the source frame has to be cut.
    zoom.anchor = Point{10, 400};
    zoom.displayID = 1;
    d = draw();
    EXPECT_TRUE(only<draw::StrokeRect>(d).empty());
    EXPECT_TRUE(d.updateZoomLens);
    zoom.frozen = true;
    auto frames = only<draw::StrokeRect>(draw());
    ASSERT_EQ(frames.size(), 1u);
    // Uncut, the frame is 60 × 60 around the anchor and would start at x = -20; what remains on
    // the display is x 0 to 40.
    EXPECT_EQ(frames[0].rect, Rect(0, 370, 40, 60));  // cut at the display's edge
    EXPECT_EQ(frames[0].cornerRadius, 3);
    EXPECT_EQ(frames[0].color, (SrgbColor{1, 1, 1, 0.4}));
    EXPECT_EQ(frames[0].width, 0.5);
    // The zoom belongs to display 1, so the other display shows no frame even while it is frozen.
    EXPECT_TRUE(only<draw::StrokeRect>(draw(rightDisplay)).empty());
}

TEST_F(DrawingPass, LabelStyleFollowsTheCapturedBackground) {
    // 2 x 1 points, 4 x 2 pixels: the left half white, the right half black.
    std::vector<std::uint8_t> bytes;
    for (int i = 0; i < 8; ++i) {
        std::uint8_t v = (i % 4) < 2 ? 255 : 0;
        bytes.insert(bytes.end(), {v, v, v, 255});
    }
    const PixelBuffer image(4, 2, bytes);
    const DisplayGeometry tiny{9, {10, 20, 2, 1}, 4, 2};
    // Where the capture decides, the appearance is set to the opposite of the expected answer, so
    // falling back to it by mistake would fail. The last two cases, with contrast off or no
    // capture, must follow the appearance.
    struct Case {
        Point sample;
        const PixelBuffer* capture;
        bool autoContrast;
        bool appearance;
        bool dark;
    } cases[] = {
        {{10.2, 20.5}, &image, true, false, true},   // column 0: bright, so dark labels
        {{11.6, 20.5}, &image, true, true, false},   // column 3: black
        {{10.99, 20.5}, &image, true, false, true},  // column 1.98 truncates to 1
        {{5, 100}, &image, true, false, true},       // outside: clamped onto the image
        {{10.2, 20.5}, &image, false, false, false}, {{10.2, 20.5}, nullptr, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.sample));
        EXPECT_EQ(darkLabelStyle(tiny, c.capture, c.autoContrast, c.appearance, c.sample), c.dark);
    }

    // Rectangle labels sample the top middle of their rectangle.
    session.addSelection({100, 700, 200, 50}, true);
    std::vector<std::uint8_t> screen(2000 * 1600 * 4, 0);
    for (int x = 390; x < 410; ++x) {
        // Points count upwards and pixel rows downwards: y = 750 is 50 points below the top, which
        // is row 100. The label samples x = 200, column 400, in the middle of the white strip.
        std::fill_n(screen.begin() + (100 * 2000 + x) * 4, 4, 255);  // pixel row of y = 750
    }
    const PixelBuffer capture(2000, 1600, std::move(screen));
    // The local buffer hides the member of the same name, hence this->. It lives to the end of the
    // test, past the last drawing.
    this->capture = &capture;
    EXPECT_TRUE(draw().labels.at(0).dark);
    session.addSelection({300, 700, 200, 50}, true);
    auto d = draw();
    // This rectangle's top middle is x = 400, column 800, where the capture is black.
    EXPECT_FALSE(d.labels.at(1).dark);
}

TEST_F(DrawingPass, DesignCanvasLabelsCarryTheirSourceAndBadge) {
    session.addSelection({100, 100, 100, 50}, true);
    session.addSelection({600, 100, 100, 50}, true);
    // The canvas ends at x = 500, so it holds the first rectangle and not the second, which starts
    // at 600.
    session.setCanvas(CanvasTransform{{0, 0, 500, 800}, 2, {}, true, MeasurementSource::figma, {}});
    OverlayDrawing d = draw();
    ASSERT_EQ(d.labels.size(), 2u);
    EXPECT_EQ(d.labels[0].source, MeasurementSource::figma);
    EXPECT_TRUE(d.labels[0].approximate);
    EXPECT_EQ(d.labels[0].size, Size(58, 24));  // "100×50": ceil(36.2) + 13 + 8
    EXPECT_FALSE(d.labels[1].source);
    EXPECT_EQ(d.labels[1].size, Size(50, 20));

    iconAvailable = false;  // no icon: no badge, but the source (and its tool tip) stay
    d = draw();
    EXPECT_EQ(d.labels[0].source, MeasurementSource::figma);
    // The badge accounts for 8 points of width and 4 of height, so the label goes from 58 × 24
    // back to 50 × 20.
    EXPECT_EQ(d.labels[0].size, Size(50, 20));
}

TEST_F(DrawingPass, ReusingTheOutputGivesTheSameResult) {
    start(Tool::distance, {150, 130});
    session.setHover(Rect(100, 100, 200, 100));
    session.addSelection({400, 300, 200, 100}, false);
    OverlayDrawing out;
    drawOverlay({session, prefs, zoom, mainDisplay, nullptr, controller, text, false, true}, out);
    // The second call has to replace what the first one left in the output; if it appended, every
    // primitive would appear twice. The remaining arguments equal the fixture's defaults, so the
    // result can be compared with draw().
    drawOverlay({session, prefs, zoom, mainDisplay, nullptr, controller, text, false, true}, out);
    OverlayDrawing fresh = draw();
    EXPECT_EQ(out.primitives, fresh.primitives);
    EXPECT_EQ(texts(out), texts(fresh));
    EXPECT_EQ(out.protectedRects, fresh.protectedRects);
}

TEST_F(DrawingPass, PointLabelsOfACrowdedPassEachTakeTheFirstFreePlace) {
    // 1.5 backing pixels per point: edges on thirds of a point. Hundreds of rectangles on the left
    // two thirds, guides on both axes and a hover: each point label must sit where the rule puts
    // it given the labels before it, the spacing labels on the right crowding one another.
    const DisplayGeometry display{1, {0, 0, 1280, 800}, 1920, 1200};
    // A fixed seed repeats the scene from run to run. The expected places are computed from the
    // scene, not written down as numbers.
    std::mt19937 random(5);
    // Draws a whole backing pixel and converts it to points, so an edge at pixel 43 lies at
    // 28.666… and rounding errors get their chance to matter.
    auto at = [&](double lo, double hi) {
        return std::uniform_int_distribution<int>(static_cast<int>(lo * 1.5),
                                                  static_cast<int>(hi * 1.5))(random) /
               1.5;
    };
    const Point cursor{at(500, 700), at(300, 500)};
    start(Tool::distance, cursor);
    for (int i = 0; i < 300; ++i) {
        // Two in three are pinned. Some start up to 40 points outside the display.
        session.addSelection({at(-40, 800), at(-40, 780), at(1, 200), at(1, 120)}, i % 3 != 0);
    }
    std::vector<double> rows;
    std::vector<double> columns;
    for (int i = 0; i < 16; ++i) {
        // Keeps the position the session returns, not the one asked for, since the drawing works
        // from the stored guide.
        rows.push_back(session.addGuide(true, 1, at(0, 800)).guide.position);
        columns.push_back(session.addGuide(false, 1, at(0, 1280)).guide.position);
    }
    // The hover always surrounds the cursor: even when it starts 300 points to the left, its least
    // width of 340 leaves 40 on the right, and 220 - 200 leaves 20 above.
    const Rect hover(cursor.x - at(20, 300), cursor.y - at(20, 200), at(340, 600), at(220, 400));
    session.setHover(hover);

    struct Expected {
        LabelKind kind;
        Point anchor;
    };
    // Listed in the order the labels are placed, which matters because each one avoids those
    // before it: the two distances first, then the gaps between rows, then those between columns.
    std::vector<Expected> expected{{LabelKind::horizontal, {hover.midX(), cursor.y}},
                                   {LabelKind::vertical, {cursor.x, hover.midY()}}};
    std::sort(rows.begin(), rows.end());
    std::sort(columns.begin(), columns.end());
    // Guides at the same position count once, as no label is expected for a gap of zero.
    // std::unique drops only adjacent equals, so the sorting has to come first.
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    columns.erase(std::unique(columns.begin(), columns.end()), columns.end());
    for (std::size_t i = 1; i < rows.size(); ++i) {
        expected.push_back({LabelKind::horizontal, {1280 - 65, (rows[i - 1] + rows[i]) / 2}});
    }
    for (std::size_t i = 1; i < columns.size(); ++i) {
        expected.push_back({LabelKind::horizontal, {(columns[i - 1] + columns[i]) / 2, 800 - 50}});
    }

    OverlayDrawing d = draw(display);
    // The selections' labels come first and follow another layout. Their frames are taken as they
    // are, and serve only as obstacles for the point labels.
    const std::size_t first = d.selectionLabelRequests.size();
    ASSERT_EQ(d.labels.size(), first + expected.size());
    std::vector<Rect> placed;
    for (std::size_t i = 0; i < first; ++i) {
        placed.push_back(d.labels[i].frame);
    }
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const LabelRequest& label = d.labels[first + i];
        SCOPED_TRACE(::testing::Message() << "point label " << i << " " << label.text);
        EXPECT_EQ(label.kind, expected[i].kind);
        EXPECT_EQ(label.frame, literal::placePointLabel(expected[i].kind, cursor, placed, d.protectedRects,
                                                        label.size, expected[i].anchor, {0, 0, 1280, 800}));
        // Adds the frame actually drawn, so one misplaced label does not by itself make the later
        // expectations wrong.
        placed.push_back(label.frame);
    }
}

TEST(PaintedBounds, CoverEachPrimitiveAndHalfItsStroke) {
    const SrgbColor red{1, 0, 0, 1};
    // Every box grows by half the stroke on each side: a width of 2 turns 10, 20, 30, 40 into 9,
    // 19, 32, 42. The handle has a negative size and is first turned round to cover x 46 to 50 and
    // y 56 to 60, then grows by 0.5. Lines give one box per segment, longer than the segment by
    // half a stroke at both ends.
    struct Case {
        DrawPrimitive primitive;
        std::vector<Rect> bounds;
    } cases[] = {
        {draw::FillRect{{10, 20, 30, 40}, red}, {{10, 20, 30, 40}}},
        {draw::StrokeRect{{10, 20, 30, 40}, red, 2}, {{9, 19, 32, 42}}},
        {draw::Handle{{50, 60, -4, -4}, red, 1}, {{45.5, 55.5, 5, 5}}},
        // A segment drawn right to left and a vertical one: boxes of the stroke around each.
        {draw::StrokeLines{{{{100, 5}, {20, 5}}, {{7, 0}, {7, 50}}}, red, 0.5},
         {{19.75, 4.75, 80.5, 0.5}, {6.75, -0.25, 0.5, 50.5}}},
    };
    for (const Case& c : cases) {
        // Starts with a rectangle already in the list, to show that the call appends and does not
        // clear it.
        std::vector<Rect> out{{1, 2, 3, 4}};
        appendPaintedBounds(c.primitive, out);
        std::vector<Rect> expected{{1, 2, 3, 4}};  // what was there stays
        expected.insert(expected.end(), c.bounds.begin(), c.bounds.end());
        EXPECT_EQ(out, expected) << describe(c.primitive);
    }
}
