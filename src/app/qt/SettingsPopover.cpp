#include "app/qt/SettingsPopover.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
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

// The popup's thin border; the window form has the compositor's frame instead.
int borderOf(SettingsForm form) {
    return form == SettingsForm::popupBesideTray ? 1 : 0;
}

// What shows the view: a frameless popup with a thin border, or a titled window. Either tells when
// it hides.
class SettingsHost : public QWidget {
  public:
    SettingsHost(SettingsForm form, std::function<void()> hidden)
        : QWidget(nullptr,
                  form == SettingsForm::popupBesideTray ? Qt::Popup | Qt::FramelessWindowHint : Qt::Window),
          form_(form),
          hidden_(std::move(hidden)) {
        if (form == SettingsForm::popupBesideTray) {
            setWindowTitle(QStringLiteral("Kalbex"));
            setObjectName(QStringLiteral("settings.popover"));
            // A click outside only closes the popup: a click on the tray icon must not open it again.
            setAttribute(Qt::WA_NoMouseReplay);
        } else {
            // Qt adds the program's name: "Settings — Kalbex".
            setWindowTitle(QStringLiteral("Settings"));
            setObjectName(QStringLiteral("settings.window"));
        }
    }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.fillRect(rect(), palette().color(QPalette::Window));
        if (form_ == SettingsForm::popupBesideTray) {
            painter.setPen(settings::primary(*this, 0.22));
            painter.drawRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        }
    }
    // Qt closes a popup on Escape by itself; the window closes the same way.
    void keyPressEvent(QKeyEvent* event) override {
        if (form_ == SettingsForm::window && event->key() == Qt::Key_Escape &&
            event->modifiers() == Qt::NoModifier) {
            close();
            return;
        }
        QWidget::keyPressEvent(event);
    }
    void hideEvent(QHideEvent* event) override {
        QWidget::hideEvent(event);
        hidden_();
    }

  private:
    SettingsForm form_;
    std::function<void()> hidden_;
};

}  // namespace

SettingsPopover::SettingsPopover(std::shared_ptr<SoftwareUpdating> updater,
                                 std::shared_ptr<AlignmentFeedbackProviding> toleranceFeedback,
                                 ShortcutRecorder::KeyTranslator virtualKey, SettingsForm form)
    : form_(form),
      updater_(std::move(updater)),
      toleranceFeedback_(std::move(toleranceFeedback)),
      virtualKey_(std::move(virtualKey)),
      window_(std::make_unique<SettingsHost>(form, [this] {
          if (!remapping_) {
              discardView();
          }
      })) {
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
    // The window needs no icon to open by.
    return form_ == SettingsForm::window || anchor_ != nullptr;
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
        parts.compositorBinding = compositors_;
        parts.clipboard = clipboard_;
        view_ = new SettingsView(controller.weakSettingsPort(), std::move(parts), window_.get());
        view_->move(borderOf(form_), borderOf(form_));
        view_->setOnLayoutChanged([this] { place(); });
    }
    place();
    view_->show();
    if (form_ == SettingsForm::window && window_->isVisible() && !window_->isActiveWindow()) {
        // A compositor may only mark a window that asks for the focus as wanting attention, but it
        // gives the focus to a window as it appears: shown afresh, on the workspace in front.
        remapping_ = true;
        window_->hide();
        remapping_ = false;
    }
    window_->show();
    if (form_ == SettingsForm::popupBesideTray) {
        follow_.start();
    }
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
    if (form_ == SettingsForm::window) {
        fitWindow();
        return;
    }
    const int border = borderOf(form_);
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

void SettingsPopover::fitWindow() {
    view_->resize(settings::viewWidth, view_->preferredHeight());
    // A fixed size (minimum = maximum) also tells a tiling compositor to float the window.
    window_->setFixedSize(settings::viewWidth, view_->tallestHeight());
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
