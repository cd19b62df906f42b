// Painting a drawing pass's primitives, and the flip between the drawing's and Qt's coordinates.

#include "overlay/qt/OverlayPainter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>

#include "overlay/qt/ViewFlip.h"

namespace kalbex {
namespace {

TEST(ViewFlipTest, TheDrawingsBottomIsQtsBottom) {
    const ViewFlip flip{100};
    EXPECT_EQ(flip.toQt(Point(5, 0)), QPointF(5, 100));
    EXPECT_EQ(flip.toQt(Rect(10, 30, 20, 50)), QRectF(10, 20, 20, 50));
    EXPECT_EQ(flip.fromQt(QPointF(5, 100)), Point(5, 0));
    EXPECT_EQ(flip.fromQt(flip.toQt(Point(7.5, 33.25))), Point(7.5, 33.25));
}

// A 40 x 20 view that starts red; the drawing clears it, then strokes one line.
QImage paintOverRed(const QImage* background) {
    QImage image(40, 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::red);
    const std::vector<DrawPrimitive> drawing = {
        draw::FillRect{Rect(0, 0, 40, 20), SrgbColor{0, 0, 0, 0}, Compositing::copy},
        draw::StrokeLines{{LineSegment{Point(0, 5.5), Point(40, 5.5)}}, SrgbColor{0, 1, 0, 1}, 1},
    };
    QPainter painter(&image);
    OverlayPainter(painter, 20, background).paint(drawing);
    return image;
}

TEST(OverlayPainterTest, TheClearShowsTheFrozenBackgroundWhenThereIsOne) {
    QImage blue(40, 20, QImage::Format_RGB32);
    blue.fill(Qt::blue);
    struct Case {
        const char* name;
        const QImage* background;
        QColor cleared;
    } cases[] = {{"transparent", nullptr, QColor(0, 0, 0, 0)}, {"frozen", &blue, QColor(Qt::blue)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage image = paintOverRed(c.background);
        EXPECT_EQ(image.pixelColor(3, 3), c.cleared);
        // The line at local y 5.5 is the single Qt row 14.
        EXPECT_EQ(image.pixelColor(3, 14), QColor(Qt::green));
        EXPECT_EQ(image.pixelColor(3, 13), c.cleared);
        EXPECT_EQ(image.pixelColor(3, 15), c.cleared);
    }
}

// An image as rows of text: '#' where it shows anything, '.' where it is clear.
std::string picture(const QImage& image) {
    std::string text;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            text += qAlpha(image.pixel(x, y)) != 0 ? '#' : '.';
        }
        text += '\n';
    }
    return text;
}

// What the compositor shows of `buffer` on `physical` pixels: each one the buffer pixel under its
// centre, rounded down after `error` (the way it breaks a tie).
QImage shrunk(const QImage& buffer, QSize physical, double error) {
    QImage shown(physical, QImage::Format_ARGB32_Premultiplied);
    const double rx = double(buffer.width()) / physical.width();
    const double ry = double(buffer.height()) / physical.height();
    for (int y = 0; y < physical.height(); ++y) {
        for (int x = 0; x < physical.width(); ++x) {
            shown.setPixel(x, y,
                           buffer.pixel(int(std::floor((x + 0.5) * rx + error)),
                                        int(std::floor((y + 0.5) * ry + error))));
        }
    }
    return shown;
}

// Strokes of every kind in a view of `size` points at `scale`, at whole physical pixels: lines
// across the view through pixel centres, outlines on pixel boundaries.
std::vector<DrawPrimitive> strokes(double scale, QSizeF size) {
    auto at = [&](double pixels) { return pixels / scale; };
    const double hairline = 1 / scale;
    const SrgbColor red{1, 0, 0, 1};
    return {
        draw::StrokeLines{{LineSegment{Point(at(21.5), 0), Point(at(21.5), size.height())},
                           LineSegment{Point(0, at(30.5)), Point(size.width(), at(30.5))}},
                          red,
                          hairline},
        draw::StrokeRect{Rect(at(3), at(4), at(11), at(7)), red, hairline},
        draw::StrokeRect{Rect(at(40), at(5), at(9), at(13)), red, 2 * hairline},  // a selected one
        draw::Handle{Rect(at(60), at(40), at(5), at(5)), red, hairline},
    };
}

// On a fractionally scaled output every stroke shows on the physical pixels a 1x output shows it
// on: none dropped, none doubled, none moved. Both for a 2x buffer the compositor shrinks, whichever
// way it breaks ties, and for a buffer at the exact scale that it shows one to one.
TEST(OverlayPainterTest, OnAFractionalScaleStrokesShowOnTheirOwnPhysicalPixels) {
    for (auto [scale, bufferScale] :
         {std::pair{1.25, 2.0}, {1.5, 2.0}, {1.75, 2.0}, {1.25, 1.25}, {1.5, 1.5}}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale << ", buffer " << bufferScale);
        const QSize logical(64, 48);
        const QSize physical(int(std::lround(64 * scale)), int(std::lround(48 * scale)));
        QImage oneToOne(physical, QImage::Format_ARGB32_Premultiplied);
        oneToOne.fill(Qt::transparent);
        {
            QPainter painter(&oneToOne);
            OverlayPainter(painter, physical.height()).paint(strokes(1, physical));
        }
        QImage buffer((QSizeF(logical) * bufferScale).toSize(), QImage::Format_ARGB32_Premultiplied);
        buffer.setDevicePixelRatio(bufferScale);
        buffer.fill(Qt::transparent);
        const DownscaledBuffer downscaled{{physical.width(), buffer.width()},
                                          {physical.height(), buffer.height()},
                                          scale,
                                          scale,
                                          bufferScale};
        {
            QPainter painter(&buffer);
            OverlayPainter(painter, logical.height(), nullptr, &downscaled).paint(strokes(scale, logical));
        }
        const std::string expected = picture(oneToOne);
        ASSERT_NE(expected.find('#'), std::string::npos);
        for (double error : {-1e-3, 0.0, 1e-3}) {
            EXPECT_EQ(picture(shrunk(buffer, physical, error)), expected) << "tie error " << error;
        }
    }
}

}  // namespace
}  // namespace kalbex
