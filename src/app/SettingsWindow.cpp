/*
 * Shows a few lines of text in one small tool window that is built once and reused. Each call to
 * show rebuilds the text from the controller, fits the window to it and places it by the tray icon
 * when its position is known. Closing only hides the window.
 */
#include "app/SettingsWindow.h"

#include <QGuiApplication>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QVBoxLayout>

#include "controller/AppController.h"

namespace kalbex {

SettingsWindow::SettingsWindow() : window_(std::make_unique<QWidget>(nullptr, Qt::Tool)) {
    window_->setWindowTitle(QStringLiteral("Kalbex"));
    window_->setObjectName(QStringLiteral("settings.window"));
    auto* layout = new QVBoxLayout(window_.get());
    // The window owns the label as its Qt parent, so the plain pointer is valid as long as the
    // window is.
    label_ = new QLabel(window_.get());
    label_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label_->setWordWrap(true);
    label_->setMinimumWidth(280);
    layout->addWidget(label_);
}

SettingsWindow::~SettingsWindow() = default;

bool SettingsWindow::isShown() const {
    return window_->isVisible();
}

void SettingsWindow::show(AppController& controller) {
    QStringList lines;
    const auto& shortcuts = controller.preferences().values().shortcuts;
    if (auto it = shortcuts.find(rawValue(Action::activate)); it != shortcuts.end()) {
        lines << QStringLiteral("Start measuring: %1")
                     .arg(QString::fromStdString(linuxDisplayText(it->second)));
    }
    if (const auto& message = controller.session().message()) {
        lines << QString::fromStdString(*message);
    }
    if (const auto& error = controller.preferences().error()) {
        lines << QString::fromStdString(*error);
    }
    label_->setText(lines.join(QStringLiteral("\n")));
    // Must come before the placement, which reads the window's width and height.
    window_->adjustSize();
    if (anchor_) {
        QRect icon = anchor_->geometry();
        if (icon.isValid()) {
            QRect area = QGuiApplication::screenAt(icon.center())
                             ? QGuiApplication::screenAt(icon.center())->availableGeometry()
                             : QRect();
            // Centred above the icon with a gap of 4. An icon centred at x 1891 and a window 300
            // wide give 1741; if the area's right edge is 1919, the clamp pulls that back to 1619.
            QPoint origin(icon.center().x() - window_->width() / 2, icon.top() - window_->height() - 4);
            if (area.isValid()) {
                // The inner maximum keeps the upper limit from falling below the lower one, which
                // std::clamp does not allow; a window wider than the area starts at its left edge.
                origin.setX(std::clamp(origin.x(), area.left(),
                                       std::max(area.left(), area.right() - window_->width())));
                // No room above, as with a panel at the top of the screen, so the window goes
                // below the icon.
                if (origin.y() < area.top()) {
                    origin.setY(icon.bottom() + 4);
                }
            }
            window_->move(origin);
        }
    }
    window_->show();
    window_->raise();
    window_->activateWindow();
}

void SettingsWindow::close() {
    window_->hide();
}

QString SettingsWindow::text() const {
    return label_->text();
}

}  // namespace kalbex
