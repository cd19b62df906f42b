// A window of another program for the Wayland tests: grey, prints "ready" once shown, "press X Y"
// for every button press and "key TEXT" for every key press it receives, then keeps running until
// it is ended.
// kalbex-click-log [--app-id NAME] [--title TITLE]: the compositor's app_id (kalbex-click-log) and
// the window's title, for a window that passes for another program.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStringList>
#include <QWidget>
#include <cstdio>

namespace {

class ClickLog : public QWidget {
  protected:
    void showEvent(QShowEvent*) override {
        std::printf("ready\n");
        std::fflush(stdout);
    }
    void keyPressEvent(QKeyEvent* event) override {
        std::printf("key %s\n", event->text().toUtf8().constData());
        std::fflush(stdout);
    }
    void mousePressEvent(QMouseEvent* event) override {
        std::printf("press %d %d\n", int(event->position().x()), int(event->position().y()));
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    auto option = [&](const char* name, const char* fallback) {
        const qsizetype at = arguments.indexOf(QString::fromLatin1(name));
        return at >= 0 && at + 1 < arguments.size() ? arguments[at + 1] : QString::fromLatin1(fallback);
    };
    // The compositor's app_id, by which the test places the window.
    QGuiApplication::setDesktopFileName(option("--app-id", "kalbex-click-log"));
    ClickLog window;
    window.setWindowTitle(option("--title", "kalbex-click-log"));
    window.setStyleSheet(QStringLiteral("background: #777777"));
    window.resize(300, 200);
    window.show();
    return QApplication::exec();
}
