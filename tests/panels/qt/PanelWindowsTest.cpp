// The palette and tolerance windows on the offscreen platform: what they show and what they say.

#include <gtest/gtest.h>

#include <QAccessible>
#include <QImage>
#include <QLocale>
#include <QMouseEvent>

#include "panels/qt/StandardPresentationAnimator.h"
#include "panels/qt/TolerancePanelWindow.h"
#include "panels/qt/ToolPaletteWindow.h"

namespace kalbex {
namespace {

// The first environment member is value-initialised, the second callback answers the argument, and
// the third answers false. The lambda copies the flag, because the environment outlives this call.
FloatingPanel::Environment plain(bool compositing = true) {
    return {{}, [compositing] { return compositing; }, [] { return false; }};
}

QImage render(FloatingPanel& panel) {
    // Reveal is set to 1 before the drawing, so renderings of different panels are taken in the
    // same state. QWidget::render also paints a widget that was never shown, so these tests need
    // no visible window. The white fill gives translucent glass a fixed ground to blend over.
    panel.setReveal(1);
    QImage image(panel.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    panel.render(&image);
    return image;
}

// How much darker than the glass a slot's empty corner is: the highlight shows there.
int darkness(const QImage& image, const QRect& slot) {
    // Sampled in the slot's middle column, three rows below its top edge. Lightness runs from 0 to
    // 255, so white gives 0 and black gives 255.
    const QColor c = image.pixelColor(slot.center().x(), slot.top() + 3);
    return 255 - c.lightness();
}

// One tip for each of the palette's slots, numbered like the buttons, so that a tip shown on the
// wrong button is noticed: button 5 must say "tip 5".
std::array<std::string, 7> tips() {
    std::array<std::string, 7> t;
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = "tip " + std::to_string(i);
    }
    return t;
}

TEST(ToolPaletteWindow, HighlightsTheCurrentToolAndSpeaksForEachButton) {
    StandardPresentationAnimator animator;
    ToolPaletteWindow palette(animator, plain());
    palette.setTools(Tool::zoom, tips());
    QImage image = render(palette);
    // A widget's geometry is relative to its parent, yet it is used here as image coordinates.
    // That holds as long as the buttons' parent has its origin at the panel's own corner.
    const auto slot = [&](int i) { return palette.buttons()[std::size_t(i)]->geometry(); };
    // The margin of 20 lightness levels keeps small shading differences from passing as a
    // highlight. Slots 0 and 6 both lack it, so they must match exactly.
    EXPECT_GT(darkness(image, slot(5)), darkness(image, slot(0)) + 20);
    EXPECT_EQ(darkness(image, slot(0)), darkness(image, slot(6)));

    PaletteButton* zoom = palette.buttons()[5];
    EXPECT_TRUE(zoom->isChecked());
    EXPECT_FALSE(palette.buttons()[0]->isChecked());
    EXPECT_EQ(zoom->accessibleName(), QStringLiteral("Zoom"));
    EXPECT_EQ(zoom->objectName(), QStringLiteral("tool.zoom"));
    EXPECT_EQ(zoom->toolTip(), QStringLiteral("tip 5"));
    // Qt caches and owns the interface, so the test must not delete it.
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(palette.buttons()[2]);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::RadioButton);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("H-guide"));
    // The accessible value carries the checked state as text: "0" here for an unchecked button,
    // "1" below for the current tool.
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("0"));
    EXPECT_EQ(QAccessible::queryAccessibleInterface(zoom)->text(QAccessible::Value), QStringLiteral("1"));

    // Switching without an animation (no previous highlight is needed for the first): at once.
    palette.setTools(Tool::distance, tips());
    // Read straight after setTools, with no event loop run in between, so the checked state has to
    // change within the call itself.
    EXPECT_TRUE(palette.buttons()[0]->isChecked());
    EXPECT_FALSE(zoom->isChecked());
}

TEST(ToolPaletteWindow, AClickAsksForTheToolAndLeavesTheHighlightToTheAnswer) {
    StandardPresentationAnimator animator;
    ToolPaletteWindow palette(animator, plain());
    palette.setTools(Tool::distance, tips());
    std::vector<Tool> asked;
    // The callback holds a reference to the local vector and has to be in place before the click.
    palette.select = [&](Tool t) { asked.push_back(t); };
    // click() emits its signals before it returns, so the request can be checked on the next line
    // without waiting.
    palette.buttons()[1]->click();
    EXPECT_EQ(asked, std::vector<Tool>{Tool::area});
    EXPECT_FALSE(palette.buttons()[1]->isChecked()) << "the controller has not switched yet";
    EXPECT_TRUE(palette.buttons()[0]->isChecked());
}

TEST(ToolPaletteWindow, WithoutACompositorTheGlassIsOpaqueAndShapedToItsCorners) {
    StandardPresentationAnimator animator;
    ToolPaletteWindow palette(animator, plain(false));
    palette.setTools(Tool::distance, tips());
    // The mask is read after orderFront, with the environment already reporting that there is no
    // compositing.
    palette.orderFront();
    EXPECT_FALSE(palette.mask().isEmpty());
    EXPECT_FALSE(palette.mask().contains(QPoint(9, 9)));  // the rounded corner is cut away
    EXPECT_TRUE(palette.mask().contains(QPoint(251, 36)));
    QImage image(palette.size(), QImage::Format_ARGB32_Premultiplied);
    // A transparent ground instead of the white one that render() uses: over white even clear
    // glass would end with alpha 255, and the opacity check below would prove nothing.
    image.fill(Qt::transparent);
    palette.setReveal(1);
    palette.render(&image);
    EXPECT_EQ(image.pixelColor(11, 36).alpha(), 255);
    palette.orderOut();
}

TEST(TolerancePanelWindow, ThePercentageIsWrittenTheLocalesWay) {
    struct Case {
        QLocale locale;
        double value;
        QString text;
    };
    // The cases cover where the sign stands and what separates it: Turkish puts it in front,
    // German sets a no-break space before it. The Egyptian text is put together from QLocale's own
    // digits and sign, so it follows the installed Qt's locale data.
    for (const Case& c : {Case{QLocale::c(), 0.6, "60%"}, Case{QLocale(QLocale::English), 0.01, "1%"},
                          Case{QLocale(QLocale::German), 0.25, QStringLiteral("25\u00a0%")},
                          Case{QLocale(QLocale::Turkish), 0.1, "%10"},
                          Case{QLocale(QLocale::Arabic, QLocale::Egypt), 0.3,
                               QLocale(QLocale::Arabic, QLocale::Egypt).toString(30) +
                                   QLocale(QLocale::Arabic, QLocale::Egypt).percent()}}) {
        EXPECT_EQ(percentText(c.value, c.locale), c.text) << c.locale.name().toStdString();
    }
}

TEST(TolerancePanelWindow, IsOneAdjustableElementThatStepsTheTolerance) {
    // Fixes the text to "25%" whatever the machine's language. It comes before the panel is built,
    // and the setting is process-wide, so it stays in force after this test ends.
    QLocale::setDefault(QLocale::c());
    StandardPresentationAnimator animator;
    TolerancePanelWindow panel(animator, plain());
    panel.setTolerance(0.25);
    EXPECT_EQ(panel.valueText(), QStringLiteral("25%"));
    std::vector<int> steps;
    panel.adjust = [&](int n) { steps.push_back(n); };
    QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(&panel);
    ASSERT_NE(accessible, nullptr);
    EXPECT_EQ(accessible->role(), QAccessible::Slider);
    EXPECT_EQ(accessible->text(QAccessible::Name), QStringLiteral("Edge tolerance"));
    EXPECT_EQ(accessible->text(QAccessible::Value), QStringLiteral("25%"));
    // No children: a screen reader meets the whole panel as a single slider and not as separate
    // labels and a bar.
    EXPECT_EQ(accessible->childCount(), 0);
    QAccessibleActionInterface* actions = accessible->actionInterface();
    ASSERT_NE(actions, nullptr);
    // An increase reports 1 and a decrease reports -1. The panel passes on a number of steps, and
    // turning a step into a new tolerance is left to whoever sets the callback.
    actions->doAction(QAccessibleActionInterface::increaseAction());
    actions->doAction(QAccessibleActionInterface::decreaseAction());
    EXPECT_EQ(steps, (std::vector<int>{1, -1}));
}

TEST(TolerancePanelWindow, TheBarFillsInProportionToSixtyPercent) {
    StandardPresentationAnimator animator;
    TolerancePanelWindow panel(animator, plain());
    auto filledWidth = [&](double tolerance) {
        panel.setTolerance(tolerance);
        QImage image = render(panel);
        // The bar's middle row: the fill is black on the light glass.
        const int y = 68 - 8 - 10 - 6;
        // The row sampled is y = 68 - 8 - 10 - 6 = 44, so a change to the panel's height or to the
        // bar's place has to be followed in that sum.
        int filled = 0;
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            // A pixel counts as filled when it is opaque and darker than lightness 60. Blended
            // pixels at the rounded ends may miss that limit, hence the slack of 2 in the checks.
            filled += c.alpha() == 255 && c.lightness() < 60 ? 1 : 0;
        }
        return filled;
    };
    const int full = filledWidth(0.6);
    // The full bar is 296 - 16 - 28 = 252 pixels wide at 0.6, the tolerance that fills it. At 0.3
    // the fill is 0.3 / 0.6 of that, about 126.
    EXPECT_NEAR(full, 296 - 16 - 28, 2);
    EXPECT_NEAR(filledWidth(0.3), full / 2, 2);
}

}  // namespace
}  // namespace kalbex
