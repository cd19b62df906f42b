/*
 * Shows one value as a label, a percentage and a bar on glass, and presents the whole to assistive
 * technology as a single slider. setTolerance() is the way in: it stores the value, hands the text
 * to the digits label, and on a change asks for a repaint and announces it. The constructor and
 * paintContent() both take their positions from rowRect(), which keeps the child label in line
 * with what is painted around it. Input goes out through the adjust and hover callbacks and
 * doesn't alter the value here.
 */
#include "panels/qt/TolerancePanelWindow.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QEnterEvent>
#include <QPainter>
#include <cmath>

#include "panels/TolerancePanel.h"
#include "panels/qt/GlassPanel.h"

namespace kalbex {

namespace {

constexpr double inset = 8;
constexpr double paddingX = 14;
constexpr double paddingY = 10;
constexpr double barHeight = 11;
constexpr double spacing = 5;

// Shared by the painted word and the digits label so that both halves of the row match.
QFont rowFont() {
    QFont font;
    font.setPixelSize(11);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

class ToleranceAccessible : public QAccessibleWidget {
  public:
    explicit ToleranceAccessible(TolerancePanelWindow* panel)
        : QAccessibleWidget(panel, QAccessible::Slider) {}
    // The cast holds because the factory below creates this interface for a TolerancePanelWindow
    // only.
    TolerancePanelWindow* panel() const { return static_cast<TolerancePanelWindow*>(widget()); }

    // One element: the parts inside speak through it.
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }

    QString text(QAccessible::Text t) const override {
        switch (t) {
            case QAccessible::Name:
                return QStringLiteral("Edge tolerance");
            case QAccessible::Value:
                return panel()->valueText();
            default:
                return QAccessibleWidget::text(t);
        }
    }
    QStringList actionNames() const override { return {increaseAction(), decreaseAction()}; }
    // Passes the step on and leaves the value alone; the slider reads differently only after
    // setTolerance() is called. Without a callback the action does nothing.
    void doAction(const QString& name) override {
        if (!panel()->adjust) {
            return;
        }
        if (name == increaseAction()) {
            panel()->adjust(1);
        } else if (name == decreaseAction()) {
            panel()->adjust(-1);
        }
    }
};

// Qt offers objects of other classes here as well; null leaves them to the other factories.
QAccessibleInterface* toleranceAccessibleFactory(const QString&, QObject* object) {
    if (auto* panel = qobject_cast<TolerancePanelWindow*>(object)) {
        return new ToleranceAccessible(panel);
    }
    return nullptr;
}

}  // namespace

QString percentText(double fraction, const QLocale& locale) {
    // Halves round away from zero: 0.125 becomes 12.5 and is written as 13.
    const QString number = locale.toString(std::lround(fraction * 100));
    const QString sign = locale.percent();
    // Where the sign goes, after the common locale data; the rest of the world writes "60%".
    switch (locale.language()) {
        case QLocale::Turkish:
        case QLocale::Basque:
            return sign + number;
        // A narrow no-break space for French and a no-break space for the next group, so that the
        // number and its sign can't be split across lines.
        case QLocale::French:
            return number + QChar(0x202F) + sign;
        case QLocale::German:
        case QLocale::Spanish:
        case QLocale::Swedish:
        case QLocale::NorwegianBokmal:
        case QLocale::Finnish:
        case QLocale::Danish:
        case QLocale::Czech:
        case QLocale::Slovak:
        case QLocale::Russian:
        case QLocale::Ukrainian:
            return number + QChar(0x00A0) + sign;
        default:
            return number + sign;
    }
}

TolerancePanelWindow::TolerancePanelWindow(StandardPresentationAnimator& animator, Environment environment)
    : FloatingPanel(QSize(int(TolerancePanelLayout::width), int(TolerancePanelLayout::height)), animator,
                    std::move(environment)),
      digits_(new RollingDigitsLabel(this)) {
    // A static initialiser runs once in the process, at the first panel, however many are created.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(toleranceAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setWindowTitle(QStringLiteral("Kalbex tolerance"));
    digits_->setFont(rowFont());
    digits_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Lets the pointer through to the window, so the digits don't take its mouse events.
    digits_->setAttribute(Qt::WA_TransparentForMouseEvents);
    const QRectF row = rowRect();
    // The last 60 units of the row, widened outwards to whole pixels because a widget can't have a
    // fractional geometry.
    digits_->setGeometry(QRectF(row.right() - 60, row.top(), 60, row.height()).toAlignedRect());
}

QRectF TolerancePanelWindow::glassRect() const {
    return QRectF(QPointF(), QSizeF(size())).adjusted(inset, inset, -inset, -inset);
}

double TolerancePanelWindow::glassRadius() const {
    // Half the height makes the two ends full semicircles.
    return glassRect().height() / 2;
}

QRectF TolerancePanelWindow::rowRect() const {
    const QRectF content = glassRect().adjusted(paddingX, paddingY, -paddingX, -paddingY);
    // What the bar and the gap leave over. Inset takes 16 of the window's height, padding 20, the
    // gap 5 and the bar 11, so the row gets the height less 52.
    const double rowHeight = content.height() - spacing - barHeight;
    return {content.left(), content.top(), content.width(), rowHeight};
}

// The label's settings are refreshed on each call, even for an equal value, since reduced motion
// or the dark look may have changed in between. tolerance_ starts at -1, so a first value from 0
// up counts as a change.
void TolerancePanelWindow::setTolerance(double tolerance) {
    const bool changed = tolerance != tolerance_;
    tolerance_ = tolerance;
    // Set before the text, because setText() decides whether to roll.
    digits_->setReduceMotion(reduceMotion());
    digits_->setColor(glassForeground(dark()));
    digits_->setText(percentText(tolerance, QLocale()));
    if (changed) {
        update();
        // Sent after setText() so that it carries the new text. A step from 0.601 to 0.604 is
        // announced too, though both read as 60 percent.
        QAccessibleValueChangeEvent event(this, digits_->text());
        QAccessible::updateAccessibility(&event);
    }
}

// Paints everything but the percentage, which digits_ draws as one of the paintingChildren().
void TolerancePanelWindow::paintContent(QPainter& painter) {
    const bool isDark = dark();
    paintGlass(painter, glassRect(), glassRadius(), translucent(), isDark);
    const QColor foreground = glassForeground(isDark);
    const QRectF row = rowRect();
    painter.setFont(rowFont());
    painter.setPen(foreground);
    painter.drawText(row, Qt::AlignLeft | Qt::AlignVCenter, QStringLiteral("Tolerance"));

    // The bottom of a QRectF is its true edge, so the track starts exactly one gap below the row
    // and ends at the padding.
    const QRectF track(row.left(), row.bottom() + spacing, row.width(), barHeight);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    QColor trackFill = foreground;
    trackFill.setAlphaF(0.1f);
    painter.setBrush(trackFill);
    painter.drawRoundedRect(track, barHeight / 2, barHeight / 2);
    const double fraction = TolerancePanelLayout::barFraction(tolerance_);
    if (fraction > 0) {
        QRectF filled = track;
        filled.setWidth(track.width() * fraction);
        painter.setBrush(isDark ? Qt::white : Qt::black);
        // A fill narrower than the bar is high gets a smaller horizontal radius: 4 wide gives 2
        // instead of 5.5, so the corners still fit.
        painter.drawRoundedRect(filled, std::min(barHeight, filled.width()) / 2, barHeight / 2);
    }
}

void TolerancePanelWindow::enterEvent(QEnterEvent* event) {
    FloatingPanel::enterEvent(event);
    if (hover && acceptsMouse()) {
        hover(true);
    }
}

void TolerancePanelWindow::leaveEvent(QEvent* event) {
    FloatingPanel::leaveEvent(event);
    // Unlike entering, leaving is reported without asking acceptsMouse(), so a hover ends even if
    // the panel stopped taking the mouse meanwhile. The receiver may therefore get false without a
    // true before it.
    if (hover) {
        hover(false);
    }
}

void TolerancePanelWindow::changeEvent(QEvent* event) {
    FloatingPanel::changeEvent(event);
    if (event->type() == QEvent::PaletteChange) {
        // The label keeps the colour it was given, while paintContent() looks up its own each
        // time.
        digits_->setColor(glassForeground(dark()));
    }
}

}  // namespace kalbex
