// The presenter's overlays and Qt's open popups: showing a window closes Qt's popup, so an overlay
// held back while the displays are being covered waits for an overlay's context menu to close.

#include <gtest/gtest.h>

#include <QCursor>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QPointer>
#include <QTimer>

#include "controller/ControllerFixture.h"
#include "overlay/qt/OverlayWindow.h"
#include "overlay/qt/QtOverlayPresenter.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {
namespace {

void spin(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class PresenterPopupTest : public fakes::ControllerTest {
  protected:
    QtOverlayPresenter presenter{{}, [] { return true; }};
};

TEST_F(PresenterPopupTest, TheOverlayHeldBackWaitsForTheFirstOnesContextMenu) {
    activatePass();
    // The pointer on the left display: its overlay goes first, the right one a moment later.
    QCursor::setPos(QtCoordinates::current().toQt(fakes::left.frame).toAlignedRect().center());
    presenter.present({fakes::left, fakes::right}, *controller);
    ASSERT_EQ(presenter.windows().size(), 2u);
    OverlayWindow* first = presenter.windows()[0];
    OverlayWindow* second = presenter.windows()[1];
    if (first->isHidden()) {
        std::swap(first, second);
    }
    ASSERT_TRUE(second->isHidden()) << "both overlays went at once";

    QPointer<QMenu> menu = new QMenu(&first->overlay());
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->addAction(QStringLiteral("Dismiss"));
    menu->popup(first->QWidget::geometry().center());
    ASSERT_TRUE(menu->isVisible());

    // Well past the time the held-back overlay waits for the first one's paint.
    spin(500);
    EXPECT_TRUE(menu && menu->isVisible()) << "showing the other overlay closed the menu";
    EXPECT_TRUE(second->isHidden());

    menu->close();
    QElapsedTimer clock;
    clock.start();
    while (second->isHidden() && clock.elapsed() < 2000) {
        spin(20);
    }
    EXPECT_TRUE(second->isVisible());
}

}  // namespace
}  // namespace kalbex
