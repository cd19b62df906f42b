// The real kalbex on the Wayland test desktop with its second output at fractional scales. sway 1.7
// offers no fractional-scale protocol: the overlay's buffer has the next whole scale and the
// compositor shrinks it by nearest sampling, which drops buffer pixels. A one-pixel line must still
// show on exactly one physical pixel wherever it is.

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <cmath>
#include <vector>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::run;
using test::type;
using test::WaylandKalbex;

using namespace std::chrono_literals;

constexpr int secondOutputX = 1920;  // the left edge of HEADLESS-2 in the layout

QImage screenshot() {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", "HEADLESS-2", path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

bool measurementColour(QRgb c) {
    return qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0;
}

// The pixels of a row (or a column) drawn in the measurement colour, or any blend of it.
std::vector<int> inked(const QImage& shot, int index, bool row) {
    std::vector<int> found;
    if (shot.isNull()) {
        return found;
    }
    const int length = row ? shot.width() : shot.height();
    for (int i = 0; i < length; ++i) {
        if (measurementColour(row ? shot.pixel(i, index) : shot.pixel(index, i))) {
            found.push_back(i);
        }
    }
    return found;
}

// HEADLESS-2's logical width once sway reports the scale, 0 until then.
int logicalWidthAt(double scale) {
    const QJsonArray outputs =
        QJsonDocument::fromJson(QByteArray::fromStdString(run("swaymsg", {"-r", "-t", "get_outputs"}).output))
            .array();
    for (const QJsonValue& output : outputs) {
        const QJsonObject o = output.toObject();
        if (o["name"].toString() == "HEADLESS-2" && std::abs(o["scale"].toDouble() - scale) < 1e-9) {
            return o["rect"].toObject()["width"].toInt();
        }
    }
    return 0;
}

// Started with the crosshair (X) and moved by arrows: after each press one screenshot column shows
// the vertical line and one row the horizontal one, a pixel further right each time. A line the
// compositor dropped shows no column; one drawn over two buffer pixels it keeps, two.
TEST(WaylandScale, TheCrosshairIsOnePhysicalPixelWideAtEveryArrowPress) {
    HeldKeyboard keyboard;
    for (double scale : {1.5, 1.25, 1.75}) {
        SCOPED_TRACE(testing::Message() << "scale " << scale);
        ASSERT_TRUE(test::swaymsg({"output", "HEADLESS-2", "scale", QString::number(scale)}));
        int logicalWidth = 0;
        ASSERT_TRUE(test::waitUntil([&] { return (logicalWidth = logicalWidthAt(scale)) > 0; }, 10s));
        const double pixelsPerPoint = 1920.0 / logicalWidth;

        WaylandKalbex kalbex(PixelUnits::logical);
        ASSERT_TRUE(kalbex.waitUntilReady());
        ASSERT_TRUE(test::pointerAt({secondOutputX + 100, 450}));
        ASSERT_TRUE(kalbex.activate());
        // The vertical line crosses row 100, far above the pointer; the horizontal one column 1500.
        const QPoint pointer(181, 201);
        ASSERT_TRUE(test::pointerAt({secondOutputX + pointer.x(), pointer.y()}));
        type({"x"});
        constexpr int row = 100;
        constexpr int column = 1500;
        std::vector<int> columns;
        std::vector<int> rows;
        auto shows = [&](int x) {
            return test::waitUntil(
                [&] {
                    const QImage shot = screenshot();
                    columns = inked(shot, row, true);
                    rows = inked(shot, column, false);
                    return columns == std::vector<int>{x} && rows.size() == 1;
                },
                10s);
        };
        // Where the pointer is, at the resolution of a physical pixel.
        const int start = int(std::lround(pointer.x() * pixelsPerPoint));
        ASSERT_TRUE(shows(start)) << "columns " << testing::PrintToString(columns) << ", rows "
                                  << testing::PrintToString(rows);
        const int lineRow = rows.front();
        EXPECT_NEAR(lineRow, pointer.y() * pixelsPerPoint, 1);
        for (int press = 1; press <= 5; ++press) {
            type({"-k", "Right"});
            EXPECT_TRUE(shows(start + press))
                << "after " << press << " presses: columns " << testing::PrintToString(columns) << ", rows "
                << testing::PrintToString(rows);
            EXPECT_EQ(rows, std::vector<int>{lineRow});
        }
        type({"-k", "Escape"});
        EXPECT_TRUE(test::waitUntil([&] { return inked(screenshot(), row, true).empty(); }, 10s))
            << "the pass did not end";
    }
}

}  // namespace
}  // namespace kalbex
