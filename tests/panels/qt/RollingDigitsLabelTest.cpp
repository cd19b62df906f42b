/*
 * Checks the rolling label by comparing whole renderings at chosen moments. A fixture owns the
 * label and the clock it reads, so a test moves time by adding to a number and needs no waiting.
 * Reference pictures come from fresh labels given a single text, which stand still. A roll needs
 * two texts in a row: the second setText starts it from the first.
 */
#include "panels/qt/RollingDigitsLabel.h"

#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QImage>

namespace kalbex {
namespace {

// Labels on a manual clock, drawn into images of one size so renderings compare pixel for pixel.
struct Fixture {
    double now = 100;
    RollingDigitsLabel label;
    explicit Fixture(bool reduceMotion = false) {
        // Font, size and point size are fixed because the renderings are compared for exact
        // equality.
        label.setFont(QFont(QStringLiteral("DejaVu Sans"), 11));
        label.resize(60, 24);
        label.setReduceMotion(reduceMotion);
        // The clock reads the member through this, so a fixture must stay where it was built and
        // not be copied.
        label.setClock([this] { return now; });
    }
};

QImage render(RollingDigitsLabel& label) {
    QImage image(label.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    // With DrawChildren alone the window background is not painted, and the white fill stays
    // behind the digits.
    label.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

QImage still(const QString& text) {
    Fixture f;
    f.label.setText(text);
    return render(f.label);
}

TEST(RollingDigitsLabel, DejaVuIsInstalledSoDigitsAreDrawnAtAll) {
    EXPECT_TRUE(QFontDatabase::families().contains(QStringLiteral("DejaVu Sans")));
    EXPECT_NE(still(QStringLiteral("10%")), still(QStringLiteral("11%")));
}

TEST(RollingDigitsLabel, RollsFromTheOldTextToTheNewOne) {
    Fixture f;
    f.label.setText(QStringLiteral("10%"));
    f.label.setText(QStringLiteral("11%"));
    EXPECT_TRUE(f.label.isRolling());
    EXPECT_EQ(f.label.accessibleName(), QStringLiteral("11%"));

    EXPECT_EQ(render(f.label), still(QStringLiteral("10%")));  // the roll starts from the old text
    // Half the duration lies between both texts, so the picture must match neither. The full
    // duration added afterwards brings the clock to 1.5 durations, well past the end.
    f.now += NumericLabelTransition::duration / 2;
    QImage middle = render(f.label);
    EXPECT_NE(middle, still(QStringLiteral("10%")));
    EXPECT_NE(middle, still(QStringLiteral("11%")));
    f.now += NumericLabelTransition::duration;
    EXPECT_FALSE(f.label.isRolling());
    EXPECT_EQ(render(f.label), still(QStringLiteral("11%")));
}

TEST(RollingDigitsLabel, WithReducedMotionTheNewTextIsThereAtOnce) {
    Fixture f(true);
    f.label.setText(QStringLiteral("10%"));
    f.label.setText(QStringLiteral("11%"));
    EXPECT_FALSE(f.label.isRolling());
    EXPECT_EQ(render(f.label), still(QStringLiteral("11%")));
}

}  // namespace
}  // namespace kalbex
