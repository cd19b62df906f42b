/*
 * Draws a colour swatch and runs the popup in which a new colour is chosen. A click builds a frame
 * around an embedded QColorDialog and places it by the swatch. An accepted colour goes to the
 * onChosen_ callback and leaves color_ alone; the swatch changes when setColor is called.
 */
#include "app/qt/ColorWell.h"

#include <QColorDialog>
#include <QFrame>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>
#include <QVBoxLayout>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

ColorWell::ColorWell(QWidget* parent) : QAbstractButton(parent) {
    setFocusPolicy(Qt::TabFocus);
    setAttribute(Qt::WA_Hover);
    setFixedSize(sizeHint());
    connect(this, &QAbstractButton::clicked, this, [this] { openChooser(); });
}

ColorWell::~ColorWell() {
    // Deletes an open popup while onChosen_ and the guarded pointers still exist; as a child
    // widget it would otherwise go later, in the base destructor. The QPointer is null once the
    // popup has closed, and deleting null does nothing.
    delete chooserWindow_;
}

void ColorWell::setColor(const QColor& color) {
    if (color == color_) {
        return;
    }
    color_ = color;
    update();
}

void ColorWell::openChooser() {
    if (chooserWindow_) {
        return;
    }
    // A popup of its own inside the settings popup: a separate dialog window would take the
    // pointer away from the settings and close them.
    auto* window = new QFrame(this, Qt::Popup);
    window->setFrameShape(QFrame::StyledPanel);
    // Closing deletes the frame with its dialog, which clears both QPointers and lets openChooser
    // build a new popup from the current color_.
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setWindowTitle(QStringLiteral("Line color"));
    auto* layout = new QVBoxLayout(window);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* chooser = new QColorDialog(color_, window);
    // A dialog is a window by default; this turns it into a plain child that the frame's layout
    // can hold.
    chooser->setWindowFlags(Qt::Widget);
    chooser->setOptions(QColorDialog::DontUseNativeDialog);
    layout->addWidget(chooser);
    connect(chooser, &QColorDialog::colorSelected, this, [this](const QColor& chosen) {
        if (onChosen_) {
            onChosen_(chosen);
        }
    });
    // finished comes after both accepting and cancelling, so either one closes the popup.
    connect(chooser, &QDialog::finished, window, &QWidget::close);
    chooserWindow_ = window;
    chooser_ = chooser;

    window->adjustSize();
    // Lines up the right edges, 4 pixels below: a 44 wide swatch and a 500 wide popup give a local
    // x of -456.
    QPoint at = mapToGlobal(QPoint(width() - window->width(), height() + 4));
    if (const QScreen* screen = QGuiApplication::screenAt(mapToGlobal(rect().center()))) {
        const QRect area = screen->availableGeometry();
        // The inner max keeps the upper bound from dropping below the lower one, which std::clamp
        // forbids; a popup wider than the screen starts at its left edge.
        at.setX(std::clamp(at.x(), area.left(), std::max(area.left(), area.right() + 1 - window->width())));
        // Without room below, the popup goes above the swatch; the clamp after this still keeps
        // its top on the screen.
        if (at.y() + window->height() > area.bottom() + 1) {
            at.setY(mapToGlobal(QPoint(0, 0)).y() - 4 - window->height());
        }
        at.setY(std::clamp(at.y(), area.top(), std::max(area.top(), area.bottom() + 1 - window->height())));
    }
    window->move(at);
    window->show();
}

void ColorWell::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(
        QPen(hasFocus() ? settings::accent(*this) : settings::primary(*this, 0.22), hasFocus() ? 1.5 : 1));
    painter.setBrush(settings::primary(*this, underMouse() ? 0.1 : 0.05));
    painter.drawRoundedRect(frame, 6, 6);
    painter.setPen(QPen(QColor(0, 0, 0, 50), 1));
    painter.setBrush(color_);
    painter.drawRoundedRect(frame.adjusted(3.5, 3.5, -3.5, -3.5), 3.5, 3.5);
}

}  // namespace kalbex
