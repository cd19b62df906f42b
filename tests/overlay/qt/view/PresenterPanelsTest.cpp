// The presenter's tool palette and tolerance panel over a controller with fake services.

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QGuiApplication>
#include <QLocale>
#include <QPaintEvent>
#include <QScreen>
#include <QTimer>
#include <optional>

#include "controller/ControllerFixture.h"
#include "overlay/qt/FloatingPanels.h"
#include "overlay/qt/OverlayWindow.h"
#include "overlay/qt/QtOverlayPresenter.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {
namespace {

// Runs the presenter against a controller built on the base fixture and reads the panels back
// through presenter.panels(). A pass is activated and its overlays presented before a panel is
// shown. The palette's window may come later than the call that asks for it, so the timing test
// turns the event loop until it appears. The presenter is a fixture member, so each test starts
// with one that has shown no panel.
class PresenterPanelsTest : public fakes::ControllerTest {
  protected:
    QtOverlayPresenter presenter{{}, [] { return true; }};
};

TEST_F(PresenterPanelsTest, NothingToHideOrSuppressBeforeThePanelsWereShown) {
    // Nothing has been presented yet, so these calls must cope with missing windows. The null
    // checks below also show that hiding and suppressing do not create one.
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
    // QRect's right and bottom edges lie one short of the true edge, hence each + 1. On an 800 by
    // 600 area at the origin, x is 399 + 1 - 251 = 149 and y is 599 + 1 - 20 - 72 = 508.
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

// Shown and animated at once, the palette would hold up the first paint of the overlay under the
// pointer, which is what the user waits for: it follows that paint.
TEST_F(PresenterPanelsTest, ThePaletteWaitsForTheFirstPaintOfTheOverlayUnderThePointer) {
    activatePass();
    QCursor::setPos(QtCoordinates::current().toQt(fakes::left.frame).toAlignedRect().center());
    // Any paint of an overlay view, from before the overlay exists, and whether one came before the
    // palette showed.
    struct PaintSeen : QObject {
        bool painted = false;
        // Empty until a palette is shown, then fixed at what the first show found. Later shows
        // leave it alone.
        std::optional<bool> paletteAfterPaint;
        bool eventFilter(QObject* watched, QEvent* event) override {
            painted = painted || (event->type() == QEvent::Paint && dynamic_cast<OverlayView*>(watched));
            if (event->type() == QEvent::Show && dynamic_cast<ToolPaletteWindow*>(watched) &&
                !paletteAfterPaint) {
                paletteAfterPaint = painted;
            }
            return false;
        }
    } seen;
    // Installed before present(), so that a paint during that call is counted too.
    QCoreApplication::instance()->installEventFilter(&seen);
    presenter.present({fakes::left}, *controller);
    ASSERT_EQ(presenter.windows().size(), 1u);
    presenter.showPalette(*controller);
    ToolPaletteWindow* palette = presenter.panels().paletteWindow();
    EXPECT_TRUE(palette == nullptr || !palette->isVisible());

    QElapsedTimer clock;
    clock.start();
    // The window may not exist yet, so the pointer is fetched again on each turn. The short loops
    // let paints and timers run.
    while (!((palette = presenter.panels().paletteWindow()) && palette->isVisible()) &&
           clock.elapsed() < 2000) {
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    ASSERT_TRUE(palette && palette->isVisible());
    // Fails for an empty value as well as for false.
    EXPECT_EQ(seen.paletteAfterPaint, std::optional<bool>(true))
        << "the palette came before the overlay's paint";
    QCoreApplication::instance()->removeEventFilter(&seen);

    // Dismissed before the overlay painted, the pass shows no palette afterwards.
    controller->deactivate();
    presenter.hidePalette();
    activatePass();
    presenter.present({fakes::left}, *controller);
    presenter.showPalette(*controller);
    presenter.hidePalette();
    controller->deactivate();
    QEventLoop loop;
    // An absence can be seen only by waiting: a palette still pending would have these 600 ms to
    // appear.
    QTimer::singleShot(600, &loop, &QEventLoop::quit);
    loop.exec();
    EXPECT_FALSE(presenter.panels().paletteWindow()->isVisible());
}

TEST_F(PresenterPanelsTest, TheTolerancePanelSitsAboveThePaletteWithTheValue) {
    // Fixes the percent format, which would otherwise follow the machine's locale.
    QLocale::setDefault(QLocale::c());
    activatePass();
    presenter.present({fakes::left}, *controller);
    presenter.showPalette(*controller);
    presenter.showTolerancePanel(*controller);
    TolerancePanelWindow* panel = presenter.panels().toleranceWindow();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    // With the palette's top at 508, the panel's bottom() must be 495, leaving 12 free rows.
    EXPECT_EQ(panel->geometry().bottom() + 1 + 12, presenter.panels().paletteWindow()->geometry().top());
    EXPECT_EQ(panel->valueText(), QStringLiteral("10%"));
    controller->preferences().update([](PreferenceValues& v) { v.tolerance = 0.2; });
    // Showing the panel again while it is open must update the same window, since the old pointer
    // is read.
    presenter.showTolerancePanel(*controller);
    EXPECT_EQ(panel->valueText(), QStringLiteral("20%"));
}

}  // namespace
}  // namespace kalbex
