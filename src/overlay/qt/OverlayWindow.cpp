#include "overlay/qt/OverlayWindow.h"

#include <QTimer>
#include <QWindow>
#include <utility>

#include "panels/qt/ClickThrough.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

namespace {

// A compositor shows a paint within a frame or two; until then the old picture may be on screen.
constexpr int blankAfter = 100;  // ms

}  // namespace

OverlayWindow::OverlayWindow(const DisplayGeometry& geometry, std::weak_ptr<OverlayViewPort> controller,
                             OverlayViewHost host)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::NoDropShadowWindowHint) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setWindowTitle(QStringLiteral("Kalbex overlay"));
    overlay_ = new OverlayView(geometry, std::move(controller), std::move(host), this);
    QRect frame = QtCoordinates::current().toQt(geometry.frame).toAlignedRect();
    setGeometry(frame);
    overlay_->setGeometry(0, 0, frame.width(), frame.height());
    setFocusProxy(overlay_);
    overlay_->installEventFilter(this);
    blankDelay_ = new QTimer(this);
    blankDelay_->setSingleShot(true);
    blankDelay_->setInterval(blankAfter);
    connect(blankDelay_, &QTimer::timeout, this, [this] {
        if (blankReporting_ && overlay_->showsNothing()) {
            blankReported_ = true;
            blankReporting_(std::uint32_t(winId()), true);
        }
    });
    // The native window must exist before its input flags can be changed.
    winId();
}

OverlayWindow::~OverlayWindow() {
    setKey(false);
}

void OverlayWindow::setClickThrough(bool clickThrough, const InputPassThrough& native) {
    clickThrough_ = clickThrough;
    if (native) {
        if (nativeClickThrough_ != clickThrough) {
            native(std::uint32_t(winId()), clickThrough);
            nativeClickThrough_ = clickThrough;
        }
        return;
    }
    kalbex::setClickThrough(*this, clickThrough);
}

void OverlayWindow::setKey(bool key) {
    if (key == key_) {
        return;
    }
    key_ = key;
    if (key) {
        overlay_->grabKeyboard();
    } else {
        overlay_->releaseKeyboard();
    }
}

void OverlayWindow::forgetBlank() {
    blankDelay_->stop();
    if (blankReported_) {
        blankReported_ = false;
        blankReporting_(std::uint32_t(winId()), false);
    }
}

void OverlayWindow::afterNextPaint(std::function<void()> then) {
    afterPaint_.push_back(std::move(then));
}

bool OverlayWindow::eventFilter(QObject* watched, QEvent* event) {
    // The view looks the same with or without the focus: Qt would repaint all of it at each change.
    if (watched == overlay_ && (event->type() == QEvent::FocusIn || event->type() == QEvent::FocusOut)) {
        return true;
    }
    // Queued behind the paint itself and the flush of the window that follows it.
    if (watched == overlay_ && event->type() == QEvent::Paint && !afterPaint_.empty()) {
        QTimer::singleShot(0, this, [then = std::exchange(afterPaint_, {})] {
            for (const std::function<void()>& f : then) {
                f();
            }
        });
    }
    if (watched == overlay_ && event->type() == QEvent::Paint && blankReporting_) {
        // Taken back before what this paint draws can reach the screen; looked at again once the
        // paints have stopped for a while.
        forgetBlank();
        blankDelay_->start();
    }
    return QWidget::eventFilter(watched, event);
}

bool OverlayWindow::event(QEvent* event) {
    // A grab asked for before the window was viewable failed: ask again once it is shown.
    if (event->type() == QEvent::Show && key_) {
        overlay_->grabKeyboard();
    }
    // Every repaint of the window, its labels and lens included, comes through here first.
    if (event->type() == QEvent::UpdateRequest && blankReporting_) {
        forgetBlank();
    }
    return QWidget::event(event);
}

}  // namespace kalbex
