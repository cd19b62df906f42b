#include "app/qt/SettingsPopover.h"

#include <QApplication>
#include <QCursor>
#include <QPainter>
#include <QScreen>
#include <QSystemTrayIcon>

#include "app/qt/PopoverPlacement.h"
#include "app/qt/SettingsStyle.h"
#include "app/qt/SettingsView.h"
#include "controller/Presenting.h"

#ifndef KALBEX_VERSION
#define KALBEX_VERSION ""
#endif

namespace kalbex {

namespace {

constexpr int border = 1;

// The popup itself: a frameless window with a thin border that tells when it hides.
class PopoverWindow : public QWidget {
  public:
    explicit PopoverWindow(std::function<void()> hidden)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint), hidden_(std::move(hidden)) {
        setWindowTitle(QStringLiteral("Kalbex"));
        setObjectName(QStringLiteral("settings.popover"));
        // A click outside only closes the popup: a click on the tray icon must not open it again.
        setAttribute(Qt::WA_NoMouseReplay);
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        painter.setPen(settings::primary(*this, 0.22));
        painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        hidden_();
    }

  private:
    std::function<void()> hidden_;
};

}  // namespace

SettingsPopover::SettingsPopover(std::shared_ptr<SoftwareUpdating> updater,
                                 std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback,
                                 ShortcutRecorder::KeyTranslator virtualKey)
    : updater_(std::move(updater)),
      toleranceFeedback_(std::move(toleranceFeedback)),
      virtualKey_(std::move(virtualKey)),
      window_(std::make_unique<PopoverWindow>([this] { discardView(); })) {
    // A tray embeds its icon a moment after it is shown, so at launch the settings can open before
    // the icon is where it will stay; panels move too. While open, the popup follows the icon.
    follow_.setInterval(200);
    QObject::connect(&follow_, &QTimer::timeout, [this] {
        if (anchor_ && anchor_->geometry() != placedBy_) {
            place();
        }
    });
}

SettingsPopover::~SettingsPopover() {
    // The window (and the view in it) goes first: hiding it calls back into this object.
    window_.reset();
}

bool SettingsPopover::hasAnchor() const {
    return anchor_ != nullptr;
}

bool SettingsPopover::isShown() const {
    return window_->isVisible();
}

void SettingsPopover::show(SettingsPort& controller) {
    if (!hasAnchor()) {
        return;
    }
    if (!view_) {
        SettingsViewParts parts;
        parts.updater = updater_;
        parts.toleranceFeedback = toleranceFeedback_;
        parts.virtualKey = virtualKey_;
        parts.autostart = autostart_;
        parts.program = program_;
        parts.version = QStringLiteral(KALBEX_VERSION);
        parts.closeSettings = [this] { close(); };
        parts.quit = [] { QApplication::quit(); };
        view_ = new SettingsView(controller.weakSettingsPort(), std::move(parts), window_.get());
        view_->move(border, border);
        view_->setOnLayoutChanged([this] { place(); });
    }
    place();
    view_->show();
    window_->show();
    follow_.start();
    window_->raise();
    window_->activateWindow();
    view_->setFocus(Qt::PopupFocusReason);
}

void SettingsPopover::close() {
    window_->hide();
}

void SettingsPopover::place() {
    if (!view_) {
        return;
    }
    const QSize viewSize(settings::viewWidth, view_->preferredHeight());
    view_->resize(viewSize);
    const QSize size = viewSize + QSize(2 * border, 2 * border);
    window_->resize(size);

    const QRect icon = anchor_ ? anchor_->geometry() : QRect();
    placedBy_ = icon;
    const QScreen* screen = icon.isValid() ? QGuiApplication::screenAt(icon.center()) : nullptr;
    if (!screen) {
        screen = QGuiApplication::screenAt(QCursor::pos());
    }
    if (!screen) {
        screen = QGuiApplication::primaryScreen();
    }
    if (!screen) {
        return;
    }
    window_->move(popoverPosition(icon, screen->geometry(), screen->availableGeometry(), size));
}

void SettingsPopover::discardView() {
    follow_.stop();
    if (view_) {
        // Deleted later: the popup may be hiding from inside one of the view's own handlers.
        view_->hide();
        view_->deleteLater();
        view_ = nullptr;
    }
}

}  // namespace kalbex
