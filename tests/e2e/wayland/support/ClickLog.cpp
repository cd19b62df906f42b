// A window of another program for the Wayland tests: grey, prints "ready" once shown, "press X Y"
// for every button press and "key TEXT" for every key press it receives, then keeps running until
// it is ended.

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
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
    // The compositor's app_id, by which the test places the window.
    QGuiApplication::setDesktopFileName(QStringLiteral("kalbex-click-log"));
    ClickLog window;
    window.setStyleSheet(QStringLiteral("background: #777777"));
    window.resize(300, 200);
    window.show();
    return QApplication::exec();
}
