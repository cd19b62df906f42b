// The settings of the real kalbex on a Wayland desktop (sway): a window of their own that the
// compositor floats at the settings' size, whole after a change of section, brought back to the front
// when asked for again, gone without ending the program when closed; and a Shortcuts page that gives
// the line binding the shortcut in sway's configuration. Read from the compositor's tree, checked with
// grim and wl-paste.

#include <gtest/gtest.h>

#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QRect>
#include <QTemporaryDir>
#include <optional>
#include <string>

#include "e2e/wayland/support/WaylandKalbex.h"
#include "platform/wayland/support/WaylandTestDesktop.h"

namespace kalbex {
namespace {

using test::HeldKeyboard;
using test::pointerAt;
using test::pointerButton;
using test::run;
using test::WaylandKalbex;

using namespace std::chrono_literals;

const QString appId = QStringLiteral("io.github.kalbex.Kalbex");
constexpr int settingsWidth = 340;  // the settings' own width, in logical pixels
// Inside the window, from the top-left of its content: the Shortcuts tab, and the "Copy" button beside
// the sway line (right of the caption under "Start measuring").
constexpr QPoint shortcutsTab(216, 37);
constexpr QPoint copyButton(299, 118);

// A window as the compositor has it.
struct Window {
    QString type;   // "floating_con" for a floating window, "con" for a tiled one
    QRect content;  // the client's own area, in layout coordinates
    bool focused = false;
};

std::optional<Window> find(const QJsonObject& node, const QString& id) {
    if (node.value("app_id").toString() == id) {
        const QJsonObject rect = node.value("rect").toObject();
        const QJsonObject own = node.value("window_rect").toObject();
        return Window{node.value("type").toString(),
                      QRect(rect.value("x").toInt() + own.value("x").toInt(),
                            rect.value("y").toInt() + own.value("y").toInt(), own.value("width").toInt(),
                            own.value("height").toInt()),
                      node.value("focused").toBool()};
    }
    for (const char* children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue child : node.value(children).toArray()) {
            if (auto found = find(child.toObject(), id)) {
                return found;
            }
        }
    }
    return std::nullopt;
}

// The program's window with that application id, absent while it has none mapped.
std::optional<Window> window(const QString& id = appId) {
    const auto tree = run("swaymsg", {"-t", "get_tree"});
    if (tree.exitCode != 0) {
        return std::nullopt;
    }
    auto found = find(QJsonDocument::fromJson(QByteArray::fromStdString(tree.output)).object(), id);
    // Listed before its first frame with no size yet.
    return found && !found->content.isEmpty() ? found : std::nullopt;
}

QImage screenshot() {
    QTemporaryDir dir;
    const QString path = dir.filePath("shot.png");
    if (run("grim", {"-o", "HEADLESS-1", path}).exitCode != 0) {
        return {};
    }
    return QImage(path).convertToFormat(QImage::Format_RGB32);
}

// The window's area drawn by the settings right to its corners, not the black desktop showing
// through a window bigger than what it draws.
bool drawnWhole(const QImage& shot, QRect area) {
    const QRect inside = area.adjusted(3, 3, -3, -3);
    for (QPoint p : {inside.topLeft(), inside.topRight(), inside.bottomLeft(), inside.bottomRight()}) {
        if (!shot.rect().contains(p) || qGray(shot.pixel(p)) < 128) {
            return false;
        }
    }
    return true;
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

void keep(const QImage& shot, const char* name) {
    if (const char* folder = std::getenv("KALBEX_KEEP_SCREENSHOTS")) {
        shot.save(QString::fromLocal8Bit(folder) + "/" + name + ".png");
    }
}

void click(QPoint at) {
    ASSERT_TRUE(pointerAt(at));
    ASSERT_TRUE(pointerButton("button1", true));
    ASSERT_TRUE(pointerButton("button1", false));
}

TEST(WaylandSettings, TheSettingsAreAFloatingWindowOfTheirOwnThatStaysWholeAndGivesTheSwayBinding) {
    HeldKeyboard keyboard;
    // New windows open on the output under the pointer: the one at scale 1, which grim reads.
    ASSERT_TRUE(pointerAt({100, 100}));
    WaylandKalbex kalbex;
    ASSERT_TRUE(kalbex.waitUntilReady());

    ASSERT_TRUE(kalbex.startAgain("--settings"));
    // The compositor places a window again once it has decided its frame: the same place on two reads
    // in a row, drawn there.
    std::optional<Window> settings;
    QImage shot;
    ASSERT_TRUE(test::waitUntil(
        [&] {
            const std::optional<Window> now = window();
            const bool settled = now && settings && now->content == settings->content;
            settings = now;
            return settled && drawnWhole(shot = screenshot(), settings->content);
        },
        20s))
        << "no settings window drawn whole";
    EXPECT_EQ(settings->type.toStdString(), "floating_con") << "tiled, not at its own size";
    EXPECT_EQ(settings->content.width(), settingsWidth);
    EXPECT_TRUE(settings->focused);
    const QRect first = settings->content;
    keep(shot, "settings-window");

    // Another section: the window keeps its place and size, drawn whole.
    const QRect copyArea(first.topLeft() + copyButton - QPoint(15, 8), QSize(30, 16));
    click(first.topLeft() + shortcutsTab);
    EXPECT_TRUE(test::waitUntil([&] { return changed(shot, screenshot(), copyArea) > 0.1; }, 20s))
        << "the Shortcuts page never showed";
    // The Shortcuts page gives the line for sway's configuration, which its "Copy" button copies.
    const std::string before = run("wl-paste", {"-n"}, 3s).output;
    click(first.topLeft() + copyButton);
    std::string copied;
    EXPECT_TRUE(test::waitUntil(
        [&] {
            copied = run("wl-paste", {"-n"}, 3s).output;
            return copied != before;
        },
        20s))
        << "no line copied";
    EXPECT_EQ(copied, "bindsym Shift+Ctrl+d exec kalbex --activate");
    settings = window();
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->content, first) << "the window moved or changed its size";
    EXPECT_EQ(settings->type.toStdString(), "floating_con");
    EXPECT_TRUE(drawnWhole(shot = screenshot(), first)) << "the window is not drawn to its corners";
    keep(shot, "settings-shortcuts");

    // Another program's window takes the focus; asking for the settings again brings them back to it.
    QProcess other;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("QT_QPA_PLATFORM", "wayland");
    other.setProcessEnvironment(environment);
    other.start(KALBEX_CLICK_LOG, {});
    ASSERT_TRUE(test::waitUntil(
        [&] {
            settings = window();
            return settings && !settings->focused;
        },
        20s))
        << "the other window never took the focus";
    ASSERT_TRUE(kalbex.startAgain("--settings"));
    EXPECT_TRUE(test::waitUntil(
        [&] {
            settings = window();
            return settings && settings->focused;
        },
        20s))
        << "the settings stayed behind";
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->content.size(), first.size());
    EXPECT_EQ(settings->type.toStdString(), "floating_con");
    other.kill();
    other.waitForFinished();

    // Closed by the compositor: the program keeps running, and opens them again when asked.
    ASSERT_TRUE(test::swaymsg({QStringLiteral("[app_id=\"%1\"]").arg(appId), "kill"}));
    EXPECT_TRUE(test::waitUntil([] { return !window(); }, 20s)) << "the window stayed";
    // A later start that found no program to hand its argument to would run on instead of ending.
    ASSERT_TRUE(kalbex.startAgain("--settings")) << "closing the settings ended the program";
    EXPECT_TRUE(test::waitUntil([&] { return (settings = window()).has_value(); }, 20s));
    ASSERT_TRUE(settings);
    EXPECT_EQ(settings->content.size(), first.size());
    EXPECT_TRUE(kalbex.running());
}

}  // namespace
}  // namespace kalbex
