// The design tool on Wayland: the compositor's window in front as a pass starts decides whether the
// pass turns to the tool's accessibility tree. This desktop has no accessibility bus, so the tree of a
// window taken for the tool stays unread and the program says why on standard error; any other window
// is measured without a word.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>
#include <cstdlib>
#include <string>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::run;
using test::type;
using test::WaylandKalbex;

using namespace std::chrono_literals;

// Another program's window with the app_id and title given, focused once shown.
class ForeignWindow {
  public:
    ForeignWindow(const QString& appID, const QString& title) {
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "wayland");
        process_.setProcessEnvironment(environment);
        process_.start(KALBEX_CLICK_LOG, {"--app-id", appID, "--title", title});
    }
    ~ForeignWindow() {
        process_.kill();
        process_.waitForFinished();
    }
    // Shown and focused by the compositor.
    bool focused(const QString& appID) {
        const QStringList focus = {"[app_id=\"" + appID + "\"]", "focus"};
        return test::waitUntil([&] { return run("swaymsg", focus).exitCode == 0; }, 20s);
    }

  private:
    QProcess process_;
};

QImage screenshot() {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", "HEADLESS-1", path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The measurement colour (or a blend of it) at the pixel or one beside it.
bool inked(const QImage& shot, QPoint at) {
    for (QPoint p : {at, at + QPoint(0, -1), at + QPoint(0, 1)}) {
        if (shot.rect().contains(p)) {
            const QRgb c = shot.pixel(p);
            if (qRed(c) > 0xB0 && qGreen(c) < 0xA0 && qBlue(c) < 0xA0) {
                return true;
            }
        }
    }
    return false;
}

std::size_t count(const std::string& text, const std::string& word) {
    std::size_t n = 0;
    for (auto at = text.find(word); at != std::string::npos; at = text.find(word, at + 1)) {
        ++n;
    }
    return n;
}

TEST(WaylandDesignTool, APassOverTheToolTurnsToItsTreeAndOneOverAnotherWindowDoesNot) {
    // No session bus, whatever desktop runs the test: the program's runtime folder is its own, and the
    // bus's address is not passed on.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    HeldKeyboard keyboard;
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());
    struct Case {
        const char* appID;
        const char* title;
        bool designTool;
    };
    const QPoint pointer(400, 400);
    const Case cases[] = {
        {"org.example.notes", "notes.txt", false},
        {"figma-linux", "Board \u2013 Figma", true},
        {"chromium", "Mail - Chromium", false},
        {"chromium", "Board \u2013 Figma - Chromium", true},
    };
    for (const Case& c : cases) {
        ForeignWindow window(c.appID, QString::fromUtf8(c.title));
        ASSERT_TRUE(window.focused(c.appID)) << c.title;
        ASSERT_TRUE(test::pointerAt(pointer));
        const std::size_t before = count(kalbex.output(), "accessibility");
        ASSERT_EQ(run("wl-copy", {"none yet"}).exitCode, 0);
        ASSERT_TRUE(kalbex.activate()) << c.title;
        // The pass is up, after its design-tool context, once the span through the pointer is drawn.
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return inked(screenshot(), {pointer.x() + 50, pointer.y()});
            },
            20s))
            << c.title;
        if (const char* folder = std::getenv("KALBEX_E2E_SHOTS"); folder && c.designTool) {
            screenshot().save(
                QDir(folder).filePath(QStringLiteral("wayland-design-tool-%1.png").arg(c.appID)));
        }
        type({"-M", "ctrl", "c", "-m", "ctrl"});
        std::string copied;
        test::waitUntil(
            [&] {
                copied = run("wl-paste", {"-n"}, 3s).output;
                return !copied.empty() && copied != "none yet";
            },
            10s);
        EXPECT_NE(copied.find(" pt"), std::string::npos)
            << c.title << ": screen units; copied '" << copied << "'";
        EXPECT_EQ(count(kalbex.output(), "accessibility") - before, c.designTool ? 1u : 0u)
            << c.title << "\n"
            << kalbex.output();
        type({"-k", "Escape"});
        ASSERT_TRUE(test::waitUntil(
            [&] {
                return !inked(screenshot(), {pointer.x() + 50, pointer.y()});
            },
            20s))
            << c.title << ": the pass did not end";
    }
}

}  // namespace
}  // namespace kalbex
