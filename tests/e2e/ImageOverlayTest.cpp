// Reference images: a mock-up pasted from the clipboard with the image tool, blended over the
// screen, dragged, kept (click-through) after the pass and deleted; a decompression bomb on the
// clipboard refused without the memory it claims.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

using namespace std::chrono_literals;

constexpr std::uint32_t backdropColor = 0x336699;
constexpr std::uint32_t mockUpColor = 0xFF2000;
// The mock-up at the default opacity of one half over the backdrop.
constexpr std::uint32_t blendedColor = 0x99434C;

// The image tool bound to I, which has no binding by default.
PreferenceValues withImageKey() {
    PreferenceValues values = seasoned();
    values.shortcuts["imageOverlay"] = KeyBinding{34, 0, "I"};
    return values;
}

// Puts a file on the clipboard as image/png and waits until the clipboard serves its bytes: xclip
// keeps serving them from the background, and may take the selection only after it returned.
void copyPng(const QString& path) {
    ASSERT_EQ(
        tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-i", path}).exitCode,
        0);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const std::string bytes = file.readAll().toStdString();
    ASSERT_TRUE(test::waitUntil([&] {
        return tool(QStringLiteral("xclip"), {"-selection", "clipboard", "-t", "image/png", "-o"}).output ==
               bytes;
    })) << "the clipboard does not serve the image";
}

// A field of /proc/PID/status in kB; -1 when absent.
long statusKilobytes(qint64 pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) {
            return std::atol(line.c_str() + field.size() + 1);
        }
    }
    return -1;
}

long residentKilobytes(qint64 pid) {
    return statusKilobytes(pid, "VmRSS");
}

// What the program holds of its own: resident memory less the pages of the program's and the
// libraries' files, which grow with the code and not with what a paste decodes.
long allocatedKilobytes(qint64 pid) {
    return statusKilobytes(pid, "RssAnon") + statusKilobytes(pid, "RssShmem");
}

// Whether a button press reached `window` since the last call.
bool pressReached(test::TestDesktop& desktop, xcb_window_t window) {
    return test::waitUntil(
        [&] {
            bool found = false;
            while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
                if ((event->response_type & 0x7F) == XCB_BUTTON_PRESS &&
                    reinterpret_cast<xcb_button_press_event_t*>(event)->event == window) {
                    found = true;
                }
                std::free(event);
            }
            return found;
        },
        20s);
}

class ImageOverlay : public ::testing::Test {
  protected:
    void SetUp() override {
        // A backdrop over the whole left display, taking button presses.
        backdrop = desktop.createWindow({0, 0, 1920, 1080}, backdropColor);
        const std::uint32_t mask = XCB_EVENT_MASK_BUTTON_PRESS;
        xcb_change_window_attributes(desktop.connection(), backdrop, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(desktop.connection());
        ASSERT_TRUE(waitForPixel(desktop, 960, 540, backdropColor));
    }
    void TearDown() override { desktop.destroyWindow(backdrop); }

    // Starts a pass at (x, y) and, unless it is already chosen, takes the image tool (choosing it
    // again would deselect the image).
    void startImagePass(int x, int y, bool chooseTool = true) {
        if (chooseTool) {
            ASSERT_TRUE(startPass(desktop, x, y));
            xdotool({"key", "i"});
        } else {
            // The image tool draws no cross: its toolbar tells that the pass began.
            movePointer(x, y);
            xdotool({"key", "shift+ctrl+d"});
        }
        // The image tool shows its toolbar.
        ASSERT_TRUE(test::waitUntil([] {
            return tool(QStringLiteral("xdotool"),
                        {"search", "--onlyvisible", "--name", "Kalbex image toolbar"})
                       .exitCode == 0;
        }));
    }

    test::TestDesktop desktop;
    xcb_window_t backdrop = 0;
    QTemporaryDir files;
};

TEST_F(ImageOverlay, PastedMockUpIsBlendedDraggedKeptAfterThePassAndDeleted) {
    QImage mockUp(200, 100, QImage::Format_RGB32);
    mockUp.fill(QColor::fromRgb(mockUpColor));
    const QString path = files.filePath(QStringLiteral("mock-up.png"));
    ASSERT_TRUE(mockUp.save(path));
    copyPng(path);

    Kalbex kalbex(withImageKey());
    ASSERT_TRUE(kalbex.waitUntilReady());
    startImagePass(300, 300);
    xdotool({"key", "ctrl+v"});

    // Centred in the left display's visible frame: around (960, 540).
    ASSERT_TRUE(waitForPixel(desktop, 960, 540, blendedColor)) << "no blended image";
    QImage shot = screenshot();
    int left = 960;
    while (left > 0 && similar(shot.pixel(left - 1, 540) & 0xFFFFFF, blendedColor)) {
        --left;
    }
    int top = 540;
    while (top > 0 && similar(shot.pixel(960, top - 1) & 0xFFFFFF, blendedColor)) {
        --top;
    }
    EXPECT_NEAR(left, 860, 2);
    EXPECT_TRUE(similar(shot.pixel(left + 199, top + 99) & 0xFFFFFF, blendedColor));
    EXPECT_TRUE(similar(shot.pixel(left + 201, top + 50) & 0xFFFFFF, backdropColor));
    EXPECT_TRUE(similar(shot.pixel(left + 100, top + 101) & 0xFFFFFF, backdropColor));

    // A drag by (150, 80) moves it there.
    xdotool({"mousemove", QString::number(left + 20), QString::number(top + 20), "mousedown", "1"});
    xdotool({"mousemove", QString::number(left + 90), QString::number(top + 60)});
    xdotool({"mousemove", QString::number(left + 170), QString::number(top + 100), "mouseup", "1"});
    ASSERT_TRUE(waitForPixel(desktop, left + 150 + 190, top + 80 + 90, blendedColor)) << "not dragged";
    EXPECT_TRUE(waitForPixel(desktop, left + 10, top + 10, backdropColor));
    left += 150;
    top += 80;

    // The toolbar stands under the image while the tool is active.
    const QPoint toolbar(left + 100, top + 100 + 4 + 30);
    EXPECT_TRUE(waitForPixel(desktop, toolbar.x(), toolbar.y(), backdropColor, false)) << "no toolbar";

    // After the pass it stays, and a click on it reaches the window below.
    xdotool({"key", "Escape"});
    ASSERT_TRUE(waitForPixel(desktop, toolbar.x(), toolbar.y(), backdropColor)) << "the toolbar stayed";
    while (xcb_generic_event_t* event = xcb_poll_for_event(desktop.connection())) {
        std::free(event);
    }
    xdotool({"mousemove", QString::number(left + 100), QString::number(top + 50), "click", "1"});
    EXPECT_TRUE(pressReached(desktop, backdrop)) << "the click did not go through the image";
    EXPECT_TRUE(similar(desktop.screenPixel(left + 100, top + 50), blendedColor)) << "the image is gone";

    // The next pass starts with the image tool again; Delete removes the image still selected.
    startImagePass(300, 300, false);
    xdotool({"key", "BackSpace"});
    EXPECT_TRUE(waitForPixel(desktop, left + 100, top + 50, backdropColor)) << "not deleted";
    xdotool({"key", "Escape"});
    EXPECT_TRUE(kalbex.running());
}

TEST_F(ImageOverlay, DecompressionBombOnTheClipboardIsRefusedWithinItsMemory) {
    // A real PNG whose header claims 100000 × 100000 pixels (40 GB decoded).
    QImage tiny(1, 1, QImage::Format_RGB32);
    tiny.fill(Qt::white);
    const QString path = files.filePath(QStringLiteral("bomb.png"));
    ASSERT_TRUE(tiny.save(path));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    const char size[] = {0, 1, char(0x86), char(0xA0)};
    bytes.replace(16, 4, size, 4);
    bytes.replace(20, 4, size, 4);
    file.seek(0);
    file.write(bytes);
    file.close();
    copyPng(path);

    Kalbex kalbex(withImageKey());
    ASSERT_TRUE(kalbex.waitUntilReady());
    startImagePass(300, 300);
    const long before = residentKilobytes(kalbex.pid());
    xdotool({"key", "ctrl+v"});
    ASSERT_TRUE(test::waitUntil([&] { return kalbex.output().contains("could not be decoded"); }, 20s))
        << "no refusal reported";
    const long after = residentKilobytes(kalbex.pid());
    const long allocated = allocatedKilobytes(kalbex.pid());
    std::printf("resident memory: %ld kB before the paste, %ld kB after, %ld kB of it allocated\n", before,
                after, allocated);
    EXPECT_LT(after - before, 64 * 1024);
    EXPECT_LT(allocated, 160 * 1024);
    EXPECT_TRUE(similar(desktop.screenPixel(960, 540), backdropColor)) << "something was shown";

    // The program goes on: a real image pastes after it.
    QImage mockUp(200, 100, QImage::Format_RGB32);
    mockUp.fill(QColor::fromRgb(mockUpColor));
    const QString good = files.filePath(QStringLiteral("mock-up.png"));
    ASSERT_TRUE(mockUp.save(good));
    copyPng(good);
    xdotool({"key", "ctrl+v"});
    EXPECT_TRUE(waitForPixel(desktop, 960, 540, blendedColor));
}

}  // namespace
}  // namespace kalbex::e2e
