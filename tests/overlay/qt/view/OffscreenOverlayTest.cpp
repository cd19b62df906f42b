// The overlay view hosted without a Qt window: the regions it reports, its rendering against what a
// window shows, and input given in its own logical coordinates.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QPainter>
#include <QScreen>

#include "controller/ControllerFixture.h"
#include "core/KeyTable.h"
#include "overlay/qt/OffscreenOverlay.h"
#include "overlay/qt/OverlayWindow.h"
#include "overlay/qt/QtOverlayPresenter.h"

namespace kalbex {
namespace {

using fakes::left;
using fakes::right;

// Turns the event loop for at least `ms` milliseconds, so timers due in that time run.
// processEvents comes back at once when nothing is queued, so this polls rather than sleeps.
void runEvents(int ms) {
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

// A surface's buffer: the whole display in physical pixels, as a compositor would keep it.
QImage buffer(const OffscreenOverlay& overlay, double scale) {
    // The size is in physical pixels, while the ratio set below lets a painter go on in logical
    // coordinates: a view of 200 x 100 at scale 2 would get 400 x 200 pixels.
    QImage image((QSizeF(overlay.size()) * scale).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::transparent);
    return image;
}

// Paints what is damaged, as frame callbacks would, until the view rests (the lens animates a
// while).
void paintDamage(OffscreenOverlay& overlay, QImage& image) {
    // Each round lasts 16 ms or more, so a view that never rests fails after 200 rounds, a little
    // over three seconds at the least, instead of hanging the test.
    for (int i = 0; i < 200; ++i) {
        if (overlay.hasDamage()) {
            // The damage is taken before the painting starts, so whatever the painting itself asks
            // for is left to the next round.
            overlay.render(image, overlay.takeDamage());
        }
        runEvents(16);
        if (!overlay.hasDamage()) {
            // One quiet frame is not yet rest: a timer slower than a frame may still ask for a
            // paint, so the view gets 50 ms more to do so.
            runEvents(50);
            if (!overlay.hasDamage()) {
                return;
            }
        }
    }
    ADD_FAILURE() << "the view keeps asking to be painted";
}

// Over black, as the offscreen platform composes a window's grab.
QImage overBlack(const QImage& image) {
    QImage out(image.size(), QImage::Format_ARGB32);
    out.fill(Qt::black);
    QImage plain = image;
    // With its ratio kept, a 2x image would be drawn at half its size. At ratio 1 each pixel lands
    // on its own, and setting it on a copy leaves the caller's image as it was.
    plain.setDevicePixelRatio(1);
    QPainter painter(&out);
    painter.drawImage(0, 0, plain);
    return out;
}

int differingPixels(const QImage& a, const QImage& b) {
    if (a.size() != b.size()) {
        // Different sizes give a count no comparison yields, so a check for 0 fails and no pixel
        // is read out of range.
        return -1;
    }
    int n = 0;
    for (int y = 0; y < a.height(); ++y) {
        for (int x = 0; x < a.width(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return n;
}

class OffscreenOverlayTest : public fakes::ControllerTest {};

// After every change, the surface painted only where the host was told must show exactly what a
// fresh paint of everything shows, labels and lens included, and at 1x exactly what a window's
// backing store shows (the offscreen platform has no 2x screen to compare with).
TEST_F(OffscreenOverlayTest, PaintingOnlyTheReportedRegionsShowsWhatAWindowShows) {
    struct Display {
        const DisplayGeometry& geometry;
        double scale;
    };
    for (const Display& display : {Display{left, 1}, Display{right, 2}}) {
        SCOPED_TRACE(display.scale);
        fresh();
        activatePass();
        QtOverlayPresenter presenter;
        presenter.present({left, right}, *controller);
        OverlayWindow* window = presenter.windows()[display.scale == 1 ? 0 : 1];
        // Counts the calls by which the overlay tells its host that there is something to paint.
        int told = 0;
        OffscreenOverlay overlay(display.geometry, controller, {{}, keytable::virtualKey, {}}, {},
                                 [&told] { ++told; });
        // The reference has no one to tell: it is repainted whole after each step, so its picture
        // does not depend on the regions reported.
        OffscreenOverlay reference(display.geometry, controller, {{}, keytable::virtualKey, {}}, {}, {});
        QImage surface = buffer(overlay, display.scale);
        // The first full paint is done here, so what the steps find damaged comes from their own
        // changes.
        paintDamage(overlay, surface);
        const QSizeF size = overlay.size();
        struct Step {
            const char* what;
            std::function<void()> act;
        };
        const std::vector<Step> steps = {
            {"pointer inside the block",
             [&] {
                 overlay.pointerMoved({size.width() / 2, size.height() / 2}, {}, {});
             }},
            {"pointer moved a little",
             [&] {
                 overlay.pointerMoved({size.width() / 2 + 3.5, size.height() / 2 - 2}, {}, {});
             }},
            {"area tool, dragged",
             [&] {
                 overlay.key(true, Qt::Key_A, {}, 38, QStringLiteral("a"), false);
                 // The fourth argument is the buttons held once the event has happened: the left
                 // one at the press and during the drag, none at the release.
                 overlay.pointerButton({10, 10}, Qt::LeftButton, true, Qt::LeftButton, {});
                 overlay.pointerMoved({size.width() - 20, size.height() - 15}, Qt::LeftButton, {});
                 overlay.pointerButton({size.width() - 20, size.height() - 15}, Qt::LeftButton, false, {},
                                       {});
             }},
            {"pointer to a corner",
             [&] {
                 overlay.pointerMoved({2, 2}, {}, {});
             }},
            {"selection cleared", [&] { session().setSelections({}); }},
            {"zoom lens", [&] { overlay.key(true, Qt::Key_Z, {}, 52, QStringLiteral("z"), false); }},
        };
        for (const Step& step : steps) {
            SCOPED_TRACE(step.what);
            const int before = told;
            step.act();
            // Detection results can change what is drawn, so they are in before any of the three
            // views is redrawn.
            finishDetections();
            overlay.view().redraw();
            window->overlay().redraw();
            // The whole region is taken in one go and painted first. The call after it then paints
            // what an animation adds.
            const QRegion damage = QRegion(overlay.takeDamage());
            EXPECT_GT(told, before) << "nothing reported";
            overlay.render(surface, damage);
            paintDamage(overlay, surface);
            reference.view().redraw();
            QImage everything = buffer(reference, display.scale);
            // Lets the reference's own animation end before the full paint, as the two pictures
            // can only match when both views rest.
            paintDamage(reference, everything);
            // The view paints with transparency, so painting over the earlier result would add up.
            // The buffer is emptied for one clean paint of everything.
            everything.fill(Qt::transparent);
            reference.render(everything, QRegion(reference.view().rect()));
            EXPECT_EQ(differingPixels(surface, everything), 0);
            if (display.scale == 1) {
                // The window paints from the event loop, not in step with the surface, and needs
                // some time before the grab.
                runEvents(120);
                const QImage shown = window->screen()
                                         ->grabWindow(window->winId())
                                         .toImage()
                                         .convertToFormat(QImage::Format_ARGB32);
                EXPECT_EQ(differingPixels(overBlack(surface), shown), 0);
            }
        }
    }
}

TEST_F(OffscreenOverlayTest, ASmallMoveReportsLessThanTheWholeView) {
    activatePass();
    OffscreenOverlay overlay(left, controller, {{}, keytable::virtualKey, {}}, {}, {});
    QImage surface = buffer(overlay, 1);
    overlay.pointerMoved({100, 50}, {}, {});
    finishDetections();
    overlay.view().redraw();
    // Painting here uses up the damage of the first paint and the first move, so only the
    // one-point move below is left to report.
    paintDamage(overlay, surface);
    overlay.pointerMoved({101, 50}, {}, {});
    finishDetections();
    overlay.view().redraw();
    const QRegion damage = overlay.takeDamage();
    EXPECT_FALSE(damage.isEmpty());
    EXPECT_NE(damage, QRegion(overlay.view().rect()));
}

TEST_F(OffscreenOverlayTest, InputInLogicalCoordinatesKeepsHalfPointsAndKeysReachTheController) {
    activatePass();
    OffscreenOverlay scaled(right, controller, {{}, keytable::virtualKey, {}}, {}, {});
    // A 2x output reports the pointer in steps of half a point: each names its own pixel.
    scaled.pointerMoved({10.5, 5.5}, {}, {});
    // The display's left edge is at 200 and its top at 50, with y going up: 200 + 10.5 = 210.5 and
    // 50 - 5.5 = 44.5.
    EXPECT_EQ(session().cursor(), Point(210.5, 44.5));
    scaled.pointerMoved({11, 5}, {}, {});
    EXPECT_EQ(session().cursor(), Point(211, 45));

    OffscreenOverlay overlay(left, controller, {{}, keytable::virtualKey, {}}, {}, {});
    session().addSelection(Rect(50, 30, 100, 50), false);
    overlay.key(true, Qt::Key_A, {}, 38, QStringLiteral("a"), false);
    EXPECT_EQ(session().tool(), Tool::area);
    // With Ctrl held the text is the control character, not "c", so the shortcut has to be found
    // without it.
    overlay.key(true, Qt::Key_C, Qt::ControlModifier, 54, QStringLiteral("\x03"), false);
    ASSERT_FALSE(world->clipboard->texts.empty());
    EXPECT_EQ(world->clipboard->texts.back(), "100 × 50 pt");
    overlay.key(true, Qt::Key_Escape, {}, 9, QStringLiteral("\x1b"), false);
    EXPECT_FALSE(session().active());
}

}  // namespace
}  // namespace kalbex
