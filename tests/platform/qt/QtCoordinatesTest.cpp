#include "platform/qt/QtCoordinates.h"

#include <gtest/gtest.h>

#include "support/Printers.h"

namespace kalbex {
namespace {

// Primary 1920x1080 on the left, a second one to its right.
QtCoordinates sideBySide() {
    return QtCoordinates({{QRect(0, 0, 1920, 1080), 1}, {QRect(1920, 0, 1920, 1080), 1}});
}

// Primary at 2x (logical 960x540 at the X origin), a 1x screen at physical x = 1920: the logical
// space has a gap between them, as Qt lays it out.
QtCoordinates withDoubleScale() {
    return QtCoordinates({{QRect(0, 0, 960, 540), 2}, {QRect(1920, 0, 1920, 1080), 1}});
}

TEST(QtCoordinates, PointsFlipAroundThePrimaryScreen) {
    struct Case {
        QtCoordinates coordinates;
        QPointF qt;
        Point global;
    };
    Case cases[] = {
        {sideBySide(), {0, 0}, {0, 1080}},
        {sideBySide(), {10, 20}, {10, 1060}},
        {sideBySide(), {2000.5, 1079}, {2000.5, 1}},
        // Primary on the right: the left screen has negative x.
        {QtCoordinates({{QRect(1920, 0, 1920, 1080), 1}, {QRect(0, 0, 1920, 1080), 1}}),
         {100, 100},
         {-1820, 980}},
        // A secondary screen above a shorter primary: y above the primary's height.
        {QtCoordinates({{QRect(0, 1080, 1512, 982), 1}, {QRect(0, 0, 1920, 1080), 1}}),
         {100, 80},
         {100, 1982}},
        {withDoubleScale(), {480.5, 0.5}, {480.5, 539.5}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.coordinates.toGlobal(c.qt), c.global);
        EXPECT_EQ(c.coordinates.toQt(c.global), c.qt);
    }
}

TEST(QtCoordinates, RectanglesKeepTheirSizeAndFlipTheirOrigin) {
    QtCoordinates c = sideBySide();
    EXPECT_EQ(c.toGlobal(QRectF(100, 50, 200, 30)), Rect(100, 1000, 200, 30));
    EXPECT_EQ(c.toQt(Rect(100, 1000, 200, 30)), QRectF(100, 50, 200, 30));
    // A rectangle with a negative size is standardised first.
    EXPECT_EQ(c.toQt(Rect(300, 1030, -200, -30)), QRectF(100, 50, 200, 30));
}

TEST(QtCoordinates, DisplaysHaveConvertedFramesAndTruncatedPixelSizes) {
    QtCoordinates two = sideBySide();
    EXPECT_EQ(two.display(two.screens()[1], 7), (DisplayGeometry{7, Rect(1920, 0, 1920, 1080), 1920, 1080}));

    QtCoordinates scaled = withDoubleScale();
    EXPECT_EQ(scaled.display(scaled.screens()[0], 1), (DisplayGeometry{1, Rect(0, 0, 960, 540), 1920, 1080}));
    EXPECT_EQ(scaled.display(scaled.screens()[1], 2),
              (DisplayGeometry{2, Rect(1920, -540, 1920, 1080), 1920, 1080}));

    QtCoordinates fractional({{QRect(0, 0, 1511, 981), 1.25}});
    DisplayGeometry g = fractional.display(fractional.screens()[0], 3);
    EXPECT_EQ(g.pixelWidth, 1888);   // 1888.75
    EXPECT_EQ(g.pixelHeight, 1226);  // 1226.25
}

TEST(QtCoordinates, PhysicalPixelsFollowEachScreensScale) {
    QtCoordinates c = withDoubleScale();
    // Half a point on the 2x screen is one physical pixel.
    EXPECT_EQ(c.toPhysical({0.5, 539.5}), QPoint(1, 1));
    EXPECT_EQ(c.toPhysical({1, 539.5}), QPoint(2, 1));
    EXPECT_EQ(c.toPhysical({959.5, 0.5}), QPoint(1919, 1079));
    // The 1x screen keeps its physical position.
    EXPECT_EQ(c.toPhysical({1921, 540}), QPoint(1921, 0));
    EXPECT_EQ(c.fromPhysical(QPoint(1, 1)), Point(0.5, 539.5));
    EXPECT_EQ(c.fromPhysical(QPoint(1921, 0)), Point(1921, 540));

    QtCoordinates flat = sideBySide();
    EXPECT_EQ(flat.toPhysical({2000, 1}), QPoint(2000, 1079));
    EXPECT_EQ(flat.fromPhysical(QPoint(2000, 1079)), Point(2000, 1));
}

}  // namespace
}  // namespace kalbex
