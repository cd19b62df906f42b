#include "overlay/qt/DimensionLabelView.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPixmap>
#include <cmath>

#include "overlay/qt/ViewFlip.h"

namespace kalbex {

namespace {

constexpr double capsuleRadius = 10;

}  // namespace

QFont dimensionLabelFont() {
    QFont font;
    font.setPixelSize(10);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QtTextMeasuring::QtTextMeasuring() : font_(dimensionLabelFont()) {
    lineHeight_ = QFontMetricsF(font_).height();
}

Size QtTextMeasuring::naturalSize(std::string_view text) const {
    QFontMetricsF metrics(font_);
    QString s = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    return {metrics.horizontalAdvance(s), lineHeight_};
}

namespace {

// The badge of canvas pixels where the desktop has no icon of the design tool (it often runs in a
// browser or from an archive): a dark tile with the frame mark of a design canvas, drawn large enough
// for 2x screens.
QIcon canvasBadgeIcon() {
    constexpr int side = 56;
    QPixmap pixmap(side, side);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(255, 255, 255, 235), 3));
    painter.setBrush(QColor(30, 30, 30));
    painter.drawRoundedRect(QRectF(1.5, 1.5, side - 3, side - 3), 13, 13);
    painter.setPen(QPen(QColor(255, 255, 255), 5, Qt::SolidLine, Qt::RoundCap));
    for (double at : {20.0, 36.0}) {
        painter.drawLine(QPointF(at, 12), QPointF(at, 44));
        painter.drawLine(QPointF(12, at), QPointF(44, at));
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(24, 160, 251));
    painter.drawRect(QRectF(22.5, 22.5, 11, 11));
    painter.end();
    return QIcon(pixmap);
}

}  // namespace

const std::optional<QIcon>& DimensionLabelView::designToolIcon() {
    static const std::optional<QIcon> icon = []() -> std::optional<QIcon> {
        for (const QString& name : {QStringLiteral("figma"), QStringLiteral("figma-linux")}) {
            if (QIcon::hasThemeIcon(name)) {
                return QIcon::fromTheme(name);
            }
        }
        return canvasBadgeIcon();
    }();
    return icon;
}

DimensionLabelView::DimensionLabelView(QWidget* parent, std::optional<QIcon> icon)
    : QWidget(parent), icon_(icon ? std::move(icon) : designToolIcon()) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
}

Size DimensionLabelView::update(const std::string& text, bool dark, std::optional<MeasurementSource> source,
                                bool approximate) {
    const bool sourceIcon = source.has_value() && icon_.has_value();
    // Repainting a translucent label repaints the overlay beneath it, which places its labels again:
    // an unconditional repaint here would never let the overlay rest.
    bool changed = dark != dark_ || sourceIcon != hasSourceIcon_;
    if (text != rawText_) {
        rawText_ = text;
        text_ = QString::fromStdString(text);
        setAccessibleName(text_);
        ++textChanges_;
        changed = true;
    }
    dark_ = dark;
    hasSourceIcon_ = sourceIcon;
    const QString tip = QString::fromStdString(labelToolTip(source.has_value(), approximate));
    if (tip != toolTip()) {
        setToolTip(tip);
    }
    if (changed) {
        QWidget::update();
        if (repaintHook_ && !isHidden()) {
            repaintHook_();
        }
    }
    return labelSize(measuring_, rawText_, hasSourceIcon_);
}

void DimensionLabelView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double h = height();
    LabelParts parts = labelParts({double(width()), h}, hasSourceIcon_, measuring_.lineHeight());
    // The parts are laid out y up, like the overlay's drawing.
    const ViewFlip flip{h};

    // The glass material: a translucent capsule in the label's appearance.
    painter.setPen(Qt::NoPen);
    painter.setBrush(dark_ ? QColor(36, 36, 38, 214) : QColor(246, 246, 246, 224));
    painter.drawRoundedRect(flip.toQt(parts.glass), capsuleRadius, capsuleRadius);

    painter.setFont(dimensionLabelFont());
    painter.setPen(dark_ ? QColor(255, 255, 255, 230) : QColor(0, 0, 0, 217));
    painter.drawText(flip.toQt(parts.text), Qt::AlignCenter | Qt::TextSingleLine, text_);

    if (hasSourceIcon_) {
        icon_->paint(&painter, flip.toQt(parts.sourceIcon).toAlignedRect());
    }
}

}  // namespace kalbex
