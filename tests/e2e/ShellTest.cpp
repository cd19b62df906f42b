// The program as a command: its options, one instance per display, and a clear end without X11.

#include <gtest/gtest.h>

#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include "e2e/E2eSupport.h"

namespace kalbex::e2e {
namespace {

const QString program = QStringLiteral(KALBEX_PROGRAM);

// Runs kalbex with `prefix` (shell words such as "DISPLAY=") before it; answers its exit status and
// what it wrote to standard output and error.
test::CommandResult kalbexCommand(const QStringList& arguments, const QString& prefix = {}) {
    QStringList words{QStringLiteral("-c"), prefix + QStringLiteral(" \"$0\" \"$@\" 2>&1"), program};
    return tool(QStringLiteral("sh"), words + arguments);
}

TEST(Shell, OptionsAnswerWithoutStartingAndNonsenseIsAUsageError) {
    struct Case {
        QStringList arguments;
        int status;
        const char* output;  // a pattern
    } cases[] = {
        {{"--help"}, 0, "^Usage: kalbex \\[--activate \\| --settings\\]"},
        {{"--version"}, 0, "^kalbex \\d+\\.\\d+\\.\\d+\\n$"},
        {{"--bogus"}, 2, "^kalbex: unknown option --bogus\\nUsage:"},
        {{"--activate", "--settings"}, 2, "^kalbex: --activate and --settings cannot be combined"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        const auto result = kalbexCommand(c.arguments);
        EXPECT_EQ(result.exitCode, c.status);
        EXPECT_TRUE(QRegularExpression(QString::fromUtf8(c.output))
                        .match(QString::fromStdString(result.output))
                        .hasMatch())
            << result.output;
    }
    // No tray icon appeared meanwhile.
    EXPECT_NE(tool(QStringLiteral("xdotool"), {"search", "--class", "kalbex"}).exitCode, 0);
}

TEST(Shell, WithoutAnXDisplayItSaysSoAndEnds) {
    const auto unset = kalbexCommand({}, QStringLiteral("DISPLAY="));
    EXPECT_EQ(unset.exitCode, 1);
    EXPECT_EQ(unset.output,
              "kalbex: no X11 display found; Kalbex needs an X11 session (DISPLAY is not set)\n");
    const auto wrong = kalbexCommand({}, QStringLiteral("DISPLAY=:999"));
    EXPECT_EQ(wrong.exitCode, 1);
    EXPECT_EQ(wrong.output, "kalbex: cannot open the X11 display :999; Kalbex needs an X11 session\n");
}

TEST(Shell, ALaterStartHandsItsCommandToTheRunningOne) {
    test::TestDesktop desktop;
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());

    // A plain second start shows the first one's settings and ends at once: it never gets as far as
    // a tray icon of its own.
    const auto second = kalbexCommand({});
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_TRUE(test::waitUntil([] {
        return tool(QStringLiteral("xdotool"), {"search", "--onlyvisible", "--name", "^Kalbex$"}).exitCode ==
               0;
    }));

    movePointer(700, 500);
    const auto activate = kalbexCommand({"--activate"});
    EXPECT_EQ(activate.exitCode, 0) << activate.output;
    EXPECT_TRUE(waitForPixel(desktop, 705, 500, measurementColor));
    EXPECT_TRUE(kalbex.running());
    // The same program again: the pass ends.
    const auto again = kalbexCommand({"--activate"});
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(waitForPixel(desktop, 705, 500, measurementColor, false));
}

// A session bus of the test's own, set in the environment the programs it starts inherit.
class SessionBus {
  public:
    SessionBus() {
        daemon_.start(QStringLiteral("dbus-daemon"), {"--session", "--nofork", "--print-address=1"});
        if (daemon_.waitForStarted() && daemon_.waitForReadyRead(10000)) {
            address_ = daemon_.readLine().trimmed();
            qputenv("DBUS_SESSION_BUS_ADDRESS", address_);
        }
    }
    ~SessionBus() {
        qunsetenv("DBUS_SESSION_BUS_ADDRESS");
        daemon_.kill();
        daemon_.waitForFinished();
    }
    bool up() const { return !address_.isEmpty(); }
    // The names on the bus that start with `prefix`.
    QStringList names(const QString& prefix) const {
        const auto listed =
            tool(QStringLiteral("dbus-send"), {"--session", "--print-reply", "--dest=org.freedesktop.DBus",
                                               "/org/freedesktop/DBus", "org.freedesktop.DBus.ListNames"});
        QStringList found;
        const QRegularExpression quoted(QStringLiteral("string \"([^\"]+)\""));
        for (auto match = quoted.globalMatch(QString::fromStdString(listed.output)); match.hasNext();) {
            if (const QString name = match.next().captured(1); name.startsWith(prefix)) {
                found << name;
            }
        }
        return found;
    }

  private:
    QProcess daemon_;
    QByteArray address_;
};

TEST(Shell, OnTheSessionBusTheDisplaysNameTakesTheCommands) {
    SessionBus bus;
    ASSERT_TRUE(bus.up());
    test::TestDesktop desktop;
    Kalbex kalbex(seasoned());
    ASSERT_TRUE(kalbex.waitUntilReady());
    QStringList names;
    ASSERT_TRUE(test::waitUntil(
        [&] { return !(names = bus.names(QStringLiteral("io.github.kalbex.Kalbex.x11_"))).isEmpty(); }));
    ASSERT_EQ(names.size(), 1);

    // Desktops that own every shortcut can bind the bus call itself.
    movePointer(700, 500);
    const auto called =
        tool(QStringLiteral("dbus-send"),
             {"--session", "--print-reply", "--dest=" + names.front(), "/io/github/kalbex/Kalbex",
              "io.github.kalbex.Kalbex1.Command", "string:activate"});
    EXPECT_EQ(called.exitCode, 0) << called.output;
    EXPECT_NE(called.output.find("string \"ok\""), std::string::npos) << called.output;
    EXPECT_TRUE(waitForPixel(desktop, 705, 500, measurementColor));

    // A later start finds the first on the bus even where its runtime folder is another one, so
    // the lock there could not tell.
    QTemporaryDir otherRuntime;
    const auto again = kalbexCommand({"--activate"}, "XDG_RUNTIME_DIR=" + otherRuntime.path());
    EXPECT_EQ(again.exitCode, 0) << again.output;
    EXPECT_TRUE(waitForPixel(desktop, 705, 500, measurementColor, false));
    EXPECT_TRUE(kalbex.running());

    const auto unknown =
        tool(QStringLiteral("dbus-send"),
             {"--session", "--print-reply", "--dest=" + names.front(), "/io/github/kalbex/Kalbex",
              "io.github.kalbex.Kalbex1.Command", "string:format-disk"});
    EXPECT_NE(unknown.output.find("string \"unknown\""), std::string::npos) << unknown.output;
}

// Started from the application menu, a refusal on standard error reaches nobody: the desktop's
// notification service is told too.
TEST(Shell, ARefusalIsAlsoADesktopNotification) {
    SessionBus bus;
    ASSERT_TRUE(bus.up());
    QProcess monitor;
    monitor.start(QStringLiteral("dbus-monitor"),
                  {"--session", "interface='org.freedesktop.Notifications',member='Notify'"});
    ASSERT_TRUE(monitor.waitForStarted());
    QByteArray seen;
    // The monitor names itself once it listens.
    ASSERT_TRUE(test::waitUntil([&] { return (seen += monitor.readAll()).contains("NameAcquired"); }));

    const auto refused = kalbexCommand({}, QStringLiteral("DISPLAY= WAYLAND_DISPLAY="));
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_TRUE(test::waitUntil([&] {
        seen += monitor.readAll();
        return seen.contains("member=Notify") && seen.contains("No X11 display found");
    })) << seen.toStdString();
    EXPECT_TRUE(seen.contains("Kalbex cannot start")) << seen.toStdString();
    monitor.kill();
    monitor.waitForFinished();
}

}  // namespace
}  // namespace kalbex::e2e
