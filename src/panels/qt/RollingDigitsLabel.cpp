/*
 * Draws a line of text whose changed characters roll from old to new. setText() hands the text to
 * the transition, which decides whether to roll; a frame timer then requests repaints, and
 * paintEvent() asks the transition for the slots at the current time. A slot pairs an outgoing
 * with an incoming character, either of which may be absent. Progress comes from the clock, not
 * from counting ticks, so a late frame doesn't slow the roll.
 */
#include "panels/qt/RollingDigitsLabel.h"

#include <QFontMetricsF>
#include <QPainter>
#include <chrono>
#include <cmath>
#include <utility>

namespace kalbex {

namespace {

// A steady clock, so that setting the system time can't make a roll jump.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QString glyph(char32_t c) {
    return QString::fromUcs4(&c, 1);
}

}  // namespace

RollingDigitsLabel::RollingDigitsLabel(QWidget* parent)
    : QWidget(parent), color_(palette().color(QPalette::WindowText)), clock_(steadySeconds) {
    setAttribute(Qt::WA_TranslucentBackground);
    // About one frame of a 60 Hz display; the timer runs only while a roll does.
    frameTimer_.setInterval(16);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        // The tick that finds the roll over still repaints below, which leaves the final text
        // settled on screen.
        if (!isRolling()) {
            frameTimer_.stop();
        }
        update();
    });
}

void RollingDigitsLabel::setText(const QString& text) {
    if (text == text_) {
        return;
    }
    text_ = text;
    // Passed as UTF-32 so that a character outside the basic plane stays one unit instead of
    // splitting into a surrogate pair.
    bool rolls = transition_.show(text.toStdU32String(), clock_());
    setAccessibleName(text);
    updateGeometry();
    if (rolls) {
        frameTimer_.start();
    }
    update();
}

void RollingDigitsLabel::setReduceMotion(bool reduceMotion) {
    transition_.setReduceMotion(reduceMotion);
    update();
}

void RollingDigitsLabel::setColor(const QColor& color) {
    color_ = color;
    update();
}

void RollingDigitsLabel::setAlignment(Qt::Alignment alignment) {
    alignment_ = alignment;
    update();
}

// Starting a roll and reading its progress both use this clock, so replacing it in mid-roll is
// sound only if the new one counts seconds from the same origin.
void RollingDigitsLabel::setClock(std::function<double()> clock) {
    clock_ = std::move(clock);
}

bool RollingDigitsLabel::isRolling() const {
    return transition_.isRolling(clock_());
}

// Measures the new text even while a roll is still passing through other widths; rounding up keeps
// a fractional width from being cut.
QSize RollingDigitsLabel::sizeHint() const {
    QFontMetricsF metrics(font());
    return QSize(static_cast<int>(std::ceil(metrics.horizontalAdvance(text_))),
                 static_cast<int>(std::ceil(metrics.height())));
}

void RollingDigitsLabel::paintEvent(QPaintEvent*) {
    // Taken once, so that widths, offsets and opacities in this paint all belong to the same
    // instant.
    auto frame = transition_.frame(clock_());
    QFontMetricsF metrics(font());
    double rise = frame.rise;
    auto advance = [&](const std::optional<char32_t>& c) {
        return c ? metrics.horizontalAdvance(glyph(*c)) : 0.0;
    };

    // A changing slot widens or narrows from the old character's advance to the new one's.
    std::vector<double> widths;
    widths.reserve(frame.slots.size());
    double total = 0;
    for (const auto& slot : frame.slots) {
        // From an advance of 5 to one of 9 at rise 0.25, the slot is 0.75 * 5 + 0.25 * 9 = 6 wide.
        // An absent character counts as 0, so added slots open and removed ones close gradually.
        double w = slot.outgoing == slot.incoming
                       ? advance(slot.incoming)
                       : (1 - rise) * advance(slot.outgoing) + rise * advance(slot.incoming);
        widths.push_back(w);
        total += w;
    }

    double x = 0;
    if (alignment_ & Qt::AlignRight) {
        // Based on the current total, so right-aligned text keeps its right edge still while slots
        // change width.
        x = width() - total;
    } else if (alignment_ & Qt::AlignHCenter) {
        x = (width() - total) / 2;
    }
    double lineHeight = metrics.height();
    // Centres the line vertically: height 30, line height 20 and ascent 16 put the baseline at 5 +
    // 16 = 21.
    double baseline = (height() - lineHeight) / 2 + metrics.ascent();

    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    painter.setFont(font());
    painter.setPen(color_);
    // Rolling characters travel up to a full line height and are cut off at the label's edges.
    painter.setClipRect(rect());
    for (size_t i = 0; i < frame.slots.size(); ++i) {
        const auto& slot = frame.slots[i];
        if (slot.outgoing == slot.incoming) {
            painter.setOpacity(1);
            painter.drawText(QPointF(x, baseline), glyph(*slot.incoming));
        } else {
            // Counting up: the old character leaves upwards, the new one comes up from below.
            if (slot.outgoing) {
                painter.setOpacity(1 - rise);
                // With rise 0.25 and a line height of 20, the old character is 5 above the
                // baseline at opacity 0.75, and the new one 15 below it at 0.25.
                painter.drawText(QPointF(x, baseline - rise * lineHeight), glyph(*slot.outgoing));
            }
            if (slot.incoming) {
                painter.setOpacity(rise);
                painter.drawText(QPointF(x, baseline + (1 - rise) * lineHeight), glyph(*slot.incoming));
            }
        }
        x += widths[i];
    }
}

}  // namespace kalbex
