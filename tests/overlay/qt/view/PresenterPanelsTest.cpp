// The presenter's tool palette and tolerance panel over a controller with fake services.

#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QLocale>
#include <QScreen>

#include "controller/ControllerFixture.h"
#include "overlay/qt/QtFloatingPanels.h"
#include "overlay/qt/QtOverlayPresenter.h"

namespace kalbex {
namespace {

class PresenterPanelsTest : public fakes::ControllerTest {
  protected:
    QtOverlayPresenter presenter{{}, [] { return true; }};
};

TEST_F(PresenterPanelsTest, NothingToHideOrSuppressBeforeThePanelsWereShown) {
    presenter.hidePalette();
    presenter.setPaletteSuppressed(true);
    presenter.setPaletteSuppressed(false);
    presenter.hideTolerancePanel();
    EXPECT_EQ(presenter.panels().paletteWindow(), nullptr);
    EXPECT_EQ(presenter.panels().toleranceWindow(), nullptr);
    EXPECT_EQ(presenter.paletteFrame(), Rect());
}

TEST_F(PresenterPanelsTest, ThePaletteShowsTheCurrentToolAndItsClicksSwitchTools) {
    activatePass();
    presenter.present({fakes::left}, *controller);
    presenter.showPalette(*controller);
    ToolPaletteWindow* palette = presenter.panels().paletteWindow();
    ASSERT_NE(palette, nullptr);
    EXPECT_TRUE(palette->isVisible());
    // Bottom centre of the (only) screen's usable area, 20 points up.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_EQ(palette->geometry(),
              QRect(screen.center().x() + 1 - 251, screen.bottom() + 1 - 20 - 72, 502, 72));
    EXPECT_EQ(presenter.paletteFrame().width, 502);
    EXPECT_TRUE(palette->buttons()[0]->isChecked());
    EXPECT_EQ(palette->buttons()[0]->toolTip(),
              QStringLiteral("Distance · D · Hold Space to hide the palette"));

    palette->buttons()[1]->click();
    EXPECT_EQ(session().tool(), Tool::area);
    presenter.refresh();
    EXPECT_TRUE(palette->buttons()[1]->isChecked());
    EXPECT_FALSE(palette->buttons()[0]->isChecked());
}

TEST_F(PresenterPanelsTest, TheTolerancePanelSitsAboveThePaletteWithTheValue) {
    QLocale::setDefault(QLocale::c());
    activatePass();
    presenter.present({fakes::left}, *controller);
    presenter.showPalette(*controller);
    presenter.showTolerancePanel(*controller);
    TolerancePanelWindow* panel = presenter.panels().toleranceWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->geometry().bottom() + 1 + 12, presenter.panels().paletteWindow()->geometry().top());
    EXPECT_EQ(panel->valueText(), QStringLiteral("10%"));
    controller->preferences().update([](PreferenceValues& v) { v.tolerance = 0.2; });
    presenter.showTolerancePanel(*controller);
    EXPECT_EQ(panel->valueText(), QStringLiteral("20%"));
}

}  // namespace
}  // namespace kalbex
