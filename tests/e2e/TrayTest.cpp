// The tray icon: a right click starts a pass, a left click shows and hides the settings.

#include <gtest/gtest.h>

#include <QRegularExpression>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

// The centre of the kalbex window that sits in the tray, absent before it is there.
std::optional<QPoint> trayIcon() {
    auto ids = tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--class", "kalbex"});
    for (const QString& id : QString::fromStdString(ids.output).split('\n', Qt::SkipEmptyParts)) {
        auto info = tool(QStringLiteral("xwininfo"), {"-id", id});
        QString text = QString::fromStdString(info.output);
        auto number = [&](const char* label) {
            auto match =
                QRegularExpression(QString::fromUtf8(label) + QStringLiteral(":\\s+(-?\\d+)")).match(text);
            return match.hasMatch() ? match.captured(1).toInt() : -1;
        };
        const int width = number("Width");
        const int height = number("Height");
        if (width > 0 && width <= 32 && height > 0 && height <= 32) {
            return QPoint(number("Absolute upper-left X") + width / 2,
                          number("Absolute upper-left Y") + height / 2);
        }
    }
    return std::nullopt;
}

bool settingsShown() {
    return tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Kalbex$"}).exitCode == 0;
}

TEST(Tray, LeftClickTogglesTheSettingsAndRightClickStartsAPass) {
    test::TestDesktop desktop;
    PreferenceValues values;
    values.onboardingComplete = true;
    Kalbex kalbex(values);
    ASSERT_TRUE(kalbex.waitUntilReady());
    std::optional<QPoint> icon;
    ASSERT_TRUE(test::waitUntil([&] { return (icon = trayIcon()).has_value(); }));
    EXPECT_FALSE(settingsShown()) << "nothing opens after the first launch";

    movePointer(icon->x(), icon->y());
    xdotool({"click", "1"});
    EXPECT_TRUE(test::waitUntil(settingsShown));
    xdotool({"click", "1"});
    EXPECT_TRUE(test::waitUntil([] { return !settingsShown(); }));

    xdotool({"click", "3"});
    EXPECT_TRUE(waitForPixel(desktop, icon->x() + 5, icon->y(), measurementColor)) << "no pass";
}

}  // namespace
}  // namespace kalbex::e2e
