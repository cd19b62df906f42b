// Painting a drawing pass's primitives, and the flip between the drawing's and Qt's coordinates.

#include "overlay/qt/OverlayPainter.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace kalbex
