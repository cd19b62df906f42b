// The zoom lens view on the offscreen platform: exact magnified pixels, its place, its controls.

#include <gtest/gtest.h>

#include <QImage>
#include <QWidget>

#include "overlay/qt/ZoomLensView.h"

namespace kalbex {
namespace {

// A checkerboard of single backing pixels: black where x + y is odd.
PixelBuffer checkerboard(int width, int height) {
    std::vector<std::uint8_t> bytes(std::size_t(width) * height * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint8_t v = (x + y) % 2 ? 0 : 255;
            std::uint8_t* p = &bytes[(std::size_t(y) * width + x) * 4];
            p[0] = p[1] = p[2] = v;
            p[3] = 255;
        }
    }
    return PixelBuffer(width, height, std::move(bytes), true);
}

struct Lens {
    QWidget overlay;
    ZoomLensView* lens;
    double now = 50;
    explicit Lens(const DisplayGeometry& display) : lens(new ZoomLensView(&overlay)) {
        overlay.resize(int(display.frame.width), int(display.frame.height));
        lens->setClock([this] { return now; });
    }
    QImage render() {
        QImage image(lens->size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        lens->render(&image);
        return image;
    }
};

ZoomSession following(Point anchor, std::uint32_t display, int level) {
    ZoomSession zoom;
    zoom.anchor = anchor;
    zoom.displayID = display;
    zoom.setLevel(level);
    return zoom;
}

// The runs of equal pixels along row (or column) `line` of `image` from `from` to `to`: every one
// must be pure black or white (no smoothing) and, but for the two cut at the ends, `side` long.
void expectSquares(const QImage& image, bool column, int line, int from, int to, int side) {
    int run = 0;
    int runs = 0;
    auto at = [&](int i) { return column ? image.pixel(line, i) : image.pixel(i, line); };
    QRgb previous = at(from);
    for (int x = from; x <= to; ++x) {
        const QRgb c = at(x);
        ASSERT_TRUE(c == qRgb(0, 0, 0) || c == qRgb(255, 255, 255)) << "smoothed at " << x << " of " << line;
        if (c == previous) {
            ++run;
            continue;
        }
        if (runs++ > 0) {
            EXPECT_EQ(run, side) << "run ending at " << x << " of " << line;
        }
        run = 1;
        previous = c;
    }
    EXPECT_GE(runs, 3);
}

TEST(ZoomLensView, MagnifiesEachBackingPixelIntoASharpSquare) {
    struct Case {
        double scale;
        int level;
        int side;  // of a backing pixel in the lens, in points
    };
    for (const Case& c : {Case{1, 1, 4}, Case{1, 3, 16}, Case{2, 3, 8}, Case{2, 0, 1}}) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " level " << c.level);
        const DisplayGeometry display{7, Rect(0, 0, 600, 800), int(600 * c.scale), int(800 * c.scale)};
        Lens lens(display);
        lens.lens->present(following({300, 400}, 7, c.level), display,
                           checkerboard(display.pixelWidth, display.pixelHeight));
        ASSERT_FALSE(lens.lens->isHidden());
        EXPECT_EQ(lens.lens->geometry(), QRect(324, 424, 240, 292));  // right of and below the pointer
        QImage image = lens.render();
        // Rows and columns of the region away from its rounded corners and the centre mark.
        expectSquares(image, false, 60, 40, 200, c.side);
        expectSquares(image, true, 60, 40, 200, c.side);
    }
}

TEST(ZoomLensView, ShowsOnlyForItsDisplayAndForgetsWhatItShowedWhenDismissed) {
    const DisplayGeometry display{7, Rect(0, 0, 600, 800), 600, 800};
    Lens lens(display);
    lens.lens->present(following({300, 250}, 8, 1), display, checkerboard(600, 800));
    EXPECT_TRUE(lens.lens->isHidden());
    lens.lens->present(following({590, 10}, 7, 1), display, checkerboard(600, 800));
    EXPECT_FALSE(lens.lens->isHidden());
    // At the right and bottom edges it goes left of and above the pointer.
    EXPECT_EQ(lens.lens->geometry(), QRect(590 - 24 - 240, 800 - 10 - 24 - 292, 240, 292));
    EXPECT_EQ(lens.lens->accessibleName(), QStringLiteral("Zoom, 4 times, live"));
    lens.lens->dismiss();
    EXPECT_TRUE(lens.lens->isHidden());
    EXPECT_FALSE(lens.lens->image().has_value());
}

TEST(ZoomLensView, TheWheelAndTheLabelAnimateOnlyAfterTheirFirstPresentation) {
    const DisplayGeometry display{7, Rect(0, 0, 600, 800), 600, 800};
    Lens lens(display);
    const PixelBuffer image = checkerboard(600, 800);
    ZoomSession zoom = following({300, 250}, 7, 1);
    lens.lens->present(zoom, display, image);
    EXPECT_FALSE(lens.lens->isAnimating());
    EXPECT_EQ(lens.lens->wheelSelection(), 1);

    zoom.setLevel(3);
    zoom.frozen = true;
    lens.lens->present(zoom, display, image);
    EXPECT_TRUE(lens.lens->isAnimating());
    QImage start = lens.render();
    lens.now += 0.1;
    const double wheel = lens.lens->wheelSelection();
    EXPECT_GT(wheel, 1);
    EXPECT_LT(wheel, 3);
    EXPECT_NE(lens.render(), start);
    lens.now += 0.11;
    EXPECT_FALSE(lens.lens->isAnimating());
    EXPECT_EQ(lens.lens->wheelSelection(), 3);
    EXPECT_EQ(lens.lens->modeFrozen(), 1);
    EXPECT_EQ(lens.lens->accessibleName(), QStringLiteral("Zoom, 16 times, frozen"));

    // After a dismissal the next presentation jumps.
    lens.lens->dismiss();
    zoom.setLevel(0);
    zoom.frozen = false;
    lens.lens->present(zoom, display, image);
    EXPECT_FALSE(lens.lens->isAnimating());
    EXPECT_EQ(lens.lens->wheelSelection(), 0);

    // With reduced motion the wheel jumps; the label still fades.
    lens.lens->setReduceMotion([] { return true; });
    zoom.setLevel(2);
    zoom.frozen = true;
    lens.lens->present(zoom, display, image);
    EXPECT_EQ(lens.lens->wheelSelection(), 2);
    EXPECT_LT(lens.lens->modeFrozen(), 1);
}

}  // namespace
}  // namespace kalbex
