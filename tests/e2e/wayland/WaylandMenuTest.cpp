// The overlay's context menu in the real kalbex on a Wayland desktop (sway): drawn in the overlay's
// own surface, opened with the compositor's pointer, driven with keys through wtype, checked with grim
// and wl-paste.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <string>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "preferences/PreferenceValues.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::pointerAt;
using test::run;
using test::type;
using test::WaylandKalbex;

using namespace std::chrono_literals;

constexpr QSize outputPixels(1920, 1080);  // HEADLESS-1, at scale 1
constexpr QRgb backgroundColor = 0xFFE8E8E8;
constexpr QRgb boxColor = 0xFF3366CC;
constexpr QRect box(700, 400, 200, 80);

std::string clipboard() {
    return run("wl-paste", {"-n"}, 3s).output;
}

QImage screenshot() {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", "HEADLESS-1", path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The share of the pixels of `area` that differ between two shots.
double changed(const QImage& a, const QImage& b, QRect area) {
    if (a.isNull() || b.isNull()) {
        return 0;
    }
    int n = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            n += a.pixel(x, y) != b.pixel(x, y);
        }
    }
    return double(n) / (area.width() * area.height());
}

// Text drawn in `area`: pixels much darker than the lightest one there.
bool hasText(const QImage& shot, QRect area) {
    int lightest = 0;
    int darkest = 255;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const int gray = qGray(shot.pixel(x, y));
            lightest = std::max(lightest, gray);
            darkest = std::min(darkest, gray);
        }
    }
    return lightest - darkest > 100;
}

// Whether a row shows the measurement colour anywhere: the crosshair of a running pass.
bool inkedRow(const QImage& shot, int row) {
    for (int x = 0; x < shot.width(); ++x) {
        const QRgb c = shot.pixel(x, row);
        if (qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0) {
            return true;
        }
    }
    return false;
}

TEST(WaylandMenu, ASecondaryClickOnASelectionOpensTheMenuAndItsKeysCopyTheSize) {
    QImage background(outputPixels, QImage::Format_RGB32);
    background.fill(backgroundColor);
    QPainter(&background).fillRect(box, QColor::fromRgb(boxColor));
    ASSERT_TRUE(test::showBackground("HEADLESS-1", background));
    ASSERT_TRUE(test::waitUntil([&] { return screenshot().pixel(box.center()) == boxColor; }, 20s));
    HeldKeyboard keyboard;
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());
    ASSERT_TRUE(pointerAt({300, 900}));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(test::waitUntil([] { return inkedRow(screenshot(), 900); }, 20s)) << "no pass drawn";

    // The box under the pointer kept as a selection ("p" pins what is measured).
    const QPoint at = box.center();
    ASSERT_TRUE(pointerAt(at));
    ASSERT_TRUE(test::waitUntil([] { return inkedRow(screenshot(), box.center().y()); }, 20s));
    type({"p"});
    ASSERT_TRUE(test::waitUntil([] { return inkedRow(screenshot(), box.top() + 10); }, 20s))
        << "nothing kept";
    const std::string before = clipboard();

    // Below and right of the pointer, clear of the pointer's own image.
    const QRect menuArea(at + QPoint(30, 8), QSize(80, 60));
    test::waitUntil([] { return false; }, 500ms);
    const QImage closed = screenshot();
    ASSERT_TRUE(test::pointerButton("button3", true));
    ASSERT_TRUE(test::pointerButton("button3", false));
    QImage open;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            open = screenshot();
            return changed(closed, open, menuArea) > 0.5 && hasText(open, menuArea);
        },
        10s))
        << "no menu drawn";
    if (const char* keep = std::getenv("KALBEX_KEEP_SCREENSHOT")) {
        open.save(QString::fromLocal8Bit(keep));
    }

    type({"-k", "Down", "-k", "Return"});
    std::string copied;
    test::waitUntil(
        [&] {
            copied = clipboard();
            return !copied.empty() && copied != before;
        },
        10s);
    EXPECT_EQ(copied, "200 × 80 pt");
    EXPECT_TRUE(test::waitUntil([&] { return changed(closed, screenshot(), menuArea) < 0.05; }, 10s))
        << "the menu stayed drawn";
    type({"-k", "Escape"});
}

}  // namespace
}  // namespace kalbex
