// Reference images on a Wayland desktop (sway, two outputs, the second at scale 2): a mock-up pasted
// from the clipboard with the image tool, blended over a window of another program, dragged with its
// toolbar, kept after the pass while clicks go through it to the window, and deleted in a later pass.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdlib>
#include <string>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"
#include "preferences/PreferenceValues.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::run;
using test::type;
using test::WaylandKalbex;

using namespace std::chrono_literals;

constexpr QSize outputPixels(1920, 1080);
constexpr QRgb backgroundColor = 0xFF336699;
constexpr QRgb windowColor = 0xFF777777;  // the click log's grey
constexpr QRgb mockUpColor = 0xFFFF2000;
// The mock-up at the default opacity of one half over the window.
constexpr QRgb blendedColor = qRgb((0xFF + 0x77) / 2, (0x20 + 0x77) / 2, (0x00 + 0x77) / 2);
// The click log's window, floating over the middle of the first output, where a pasted image goes.
constexpr QRect windowFrame(560, 340, 800, 400);
// A 200 × 100 point image centred on the first output (1920 × 1080, scale 1).
constexpr QRect pastedFrame(860, 490, 200, 100);

bool similar(QRgb a, QRgb b, int tolerance = 4) {
    return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
           std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// Every screenshot the test looked at is kept where KALBEX_SHOTS names a folder.
QImage screenshot(const char* name = nullptr) {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", "HEADLESS-1", path}).exitCode != 0) {
        return {};
    }
    QImage shot = QImage(path).convertToFormat(QImage::Format_RGB32);
    if (const char* folder = std::getenv("KALBEX_SHOTS"); folder && name) {
        shot.save(QString::fromUtf8(folder) + "/" + name + ".png");
    }
    return shot;
}

bool waitForPixel(QPoint at, QRgb color, bool is = true) {
    return test::waitUntil([&] { return similar(screenshot().pixel(at), color) == is; }, 20s);
}

bool click() {
    return test::pointerButton("button1", true) && test::pointerButton("button1", false);
}

// The image tool bound to I, which has no binding by default.
PreferenceValues withImageKey() {
    PreferenceValues values = WaylandKalbex::preferences(PixelUnits::logical);
    values.shortcuts["imageOverlay"] = KeyBinding{34, 0, "I"};
    return values;
}

// A PNG on the clipboard, served by wl-copy, once the clipboard lists it.
void copyPng(const QImage& image) {
    QTemporaryDir dir;
    const QString path = dir.filePath("mock-up.png");
    ASSERT_TRUE(image.save(path));
    QProcess copy;
    copy.setStandardInputFile(path);
    copy.start("wl-copy", {"-t", "image/png"});
    ASSERT_TRUE(copy.waitForFinished(10000));
    ASSERT_TRUE(
        test::waitUntil([] { return run("wl-paste", {"-l"}, 3s).output.find("image/png") == 0; }, 10s))
        << "the clipboard does not offer the image";
}

class WaylandImages : public testing::Test {
  protected:
    void SetUp() override {
        QImage background(outputPixels, QImage::Format_RGB32);
        background.fill(backgroundColor);
        ASSERT_TRUE(test::showBackground("HEADLESS-1", background));
        ASSERT_TRUE(waitForPixel({100, 100}, backgroundColor));

        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "wayland");
        window.setProcessEnvironment(environment);
        window.start(KALBEX_CLICK_LOG, {});
        ASSERT_TRUE(logged("ready"));
        const QStringList placement = {"[app_id=\"kalbex-click-log\"]",
                                       "floating",
                                       "enable,",
                                       "border",
                                       "none,",
                                       "resize",
                                       "set",
                                       QString::number(windowFrame.width()),
                                       QString::number(windowFrame.height()) + ",",
                                       "move",
                                       "position",
                                       QString::number(windowFrame.x()),
                                       QString::number(windowFrame.y())};
        ASSERT_TRUE(test::waitUntil([&] { return run("swaymsg", placement).exitCode == 0; }, 20s));
        ASSERT_TRUE(waitForPixel(windowFrame.center(), windowColor)) << "the window is not shown";
    }
    void TearDown() override {
        window.kill();
        window.waitForFinished();
    }

    bool logged(const char* what) {
        return test::waitUntil(
            [&] {
                log += window.readAllStandardOutput().toStdString();
                return log.find(what) != std::string::npos;
            },
            20s);
    }

    HeldKeyboard keyboard;
    QProcess window;
    std::string log;
};

TEST_F(WaylandImages, PastedMockUpIsBlendedDraggedKeptClickThroughAfterThePassAndDeleted) {
    QImage mockUp(200, 100, QImage::Format_RGB32);
    mockUp.fill(mockUpColor);
    copyPng(mockUp);

    WaylandKalbex kalbex(withImageKey());
    ASSERT_TRUE(kalbex.waitUntilReady());
    const QPoint start(300, 200);
    ASSERT_TRUE(test::pointerAt(start));
    ASSERT_TRUE(kalbex.activate());
    // The pass draws its cross at the pointer.
    ASSERT_TRUE(waitForPixel(start - QPoint(5, 0), backgroundColor, false)) << "no pass";
    type({"i"});
    type({"-M", "ctrl", "v", "-m", "ctrl"});

    // Centred on the first output, at half opacity over the window.
    ASSERT_TRUE(waitForPixel(pastedFrame.center(), blendedColor)) << "no blended image";
    QImage shot = screenshot("pasted");
    EXPECT_TRUE(similar(shot.pixel(pastedFrame.topLeft()), blendedColor));
    EXPECT_TRUE(similar(shot.pixel(pastedFrame.bottomRight()), blendedColor));
    EXPECT_TRUE(similar(shot.pixel(pastedFrame.topLeft() - QPoint(1, 1)), windowColor));
    EXPECT_TRUE(similar(shot.pixel(pastedFrame.bottomRight() + QPoint(1, 1)), windowColor));
    // The toolbar stands 4 points below it, centred.
    const QPoint toolbar(pastedFrame.center().x() - 150, pastedFrame.bottom() + 1 + 4 + 30);
    EXPECT_FALSE(similar(shot.pixel(toolbar), windowColor)) << "no toolbar";
    // The image tool draws no cross where the pass began.
    EXPECT_TRUE(similar(shot.pixel(start - QPoint(5, 0)), backgroundColor))
        << "a cross stays where the pass began";

    // A drag by (150, -120) moves the image, and the toolbar with it.
    const QPoint grip = pastedFrame.topLeft() + QPoint(20, 20);
    ASSERT_TRUE(test::pointerAt(grip));
    ASSERT_TRUE(test::pointerButton("button1", true));
    for (int step = 1; step <= 10; ++step) {
        ASSERT_TRUE(test::pointerAt(grip + QPoint(15 * step, -12 * step)));
    }
    ASSERT_TRUE(test::pointerButton("button1", false));
    const QRect dragged = pastedFrame.translated(150, -120);
    ASSERT_TRUE(waitForPixel(dragged.bottomRight(), blendedColor)) << "not dragged";
    shot = screenshot("dragged");
    EXPECT_TRUE(similar(shot.pixel(dragged.topLeft()), blendedColor));
    EXPECT_TRUE(similar(shot.pixel(dragged.topLeft() - QPoint(1, 1)), windowColor));
    EXPECT_TRUE(similar(shot.pixel(pastedFrame.bottomLeft()), windowColor))
        << "the image is still where it was";
    EXPECT_FALSE(similar(shot.pixel(toolbar + QPoint(150, -120)), windowColor))
        << "the toolbar did not follow";
    EXPECT_TRUE(similar(shot.pixel(toolbar), windowColor)) << "the toolbar stayed behind";

    // After the pass the image stays without its toolbar, and a click on it reaches the window.
    type({"-k", "Escape"});
    ASSERT_TRUE(waitForPixel(toolbar + QPoint(150, -120), windowColor)) << "the toolbar stayed";
    shot = screenshot("after-pass");
    EXPECT_TRUE(similar(shot.pixel(dragged.center()), blendedColor)) << "the image went with the pass";
    log.clear();
    ASSERT_TRUE(test::pointerAt(dragged.center()));
    ASSERT_TRUE(click());
    EXPECT_TRUE(logged("press")) << "the click did not go through the image";
    const QPoint local = dragged.center() - windowFrame.topLeft();
    EXPECT_NE(log.find("press " + std::to_string(local.x()) + " " + std::to_string(local.y())),
              std::string::npos)
        << log;

    // The next pass starts with the image tool again; Backspace deletes the image still selected.
    ASSERT_TRUE(test::pointerAt(start));
    ASSERT_TRUE(kalbex.activate());
    ASSERT_TRUE(waitForPixel(toolbar + QPoint(150, -120), windowColor, false))
        << "no toolbar in the next pass";
    type({"-k", "BackSpace"});
    EXPECT_TRUE(waitForPixel(dragged.center(), windowColor)) << "not deleted";
    type({"-k", "Escape"});
    EXPECT_EQ(kalbex.process().state(), QProcess::Running);
}

}  // namespace
}  // namespace kalbex
