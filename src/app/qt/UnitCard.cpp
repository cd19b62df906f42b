/*
 * Draws a checkable card: a framed preview, painted by the callback given at construction, with a
 * title below. The preview keeps a fixed aspect, so the card's height follows from its width, and
 * the size hints and the painting share frameHeight to agree on it.
 */
#include "app/qt/UnitCard.h"

#include <QPainter>
#include <QPainterPath>

#include "app/qt/SettingsStyle.h"

namespace kalbex {

namespace {
constexpr double pictureAspect = 88.0 / 140.0;  // height over width of the preview pictures
constexpr int frameInset = 6;                   // the accent stroke (3) and the padding (3)
constexpr int spacing = 8;

// Only the picture scales; the inset is constant. A width of 80 leaves 68 for the picture, whose
// height rounds to 43, so the frame is 55 high.
int frameHeight(int width) {
    return int(std::lround((width - 2 * frameInset) * pictureAspect)) + 2 * frameInset;
}
}  // namespace

UnitCard::UnitCard(const QString& title, Picture picture, QWidget* parent)
    : QAbstractButton(parent), picture_(std::move(picture)) {
    setText(title);
    setCheckable(true);
    setFocusPolicy(Qt::TabFocus);
    setFont(settings::font(12));
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAccessibleName(title);
}

int UnitCard::heightForWidth(int width) const {
    return frameHeight(width) + spacing + fontMetrics().height();
}

QSize UnitCard::sizeHint() const {
    // Two cards with a gap of 12 fill the section's width.
    const int width = (settings::contentWidth - 12) / 2;
    return {width, heightForWidth(width)};
}

QSize UnitCard::minimumSizeHint() const {
    return {80, heightForWidth(80)};
}

void UnitCard::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF frame(0, 0, width(), frameHeight(width()));
    // The accent stroke, just inside the frame's edge.
    if (isChecked() || hasFocus()) {
        QColor stroke = settings::accent(*this);
        // Focus without selection gets a fainter stroke, so it is not mistaken for the checked
        // card.
        if (!isChecked()) {
            stroke.setAlphaF(0.45f);
        }
        painter.setPen(QPen(stroke, 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(frame.adjusted(1.5, 1.5, -1.5, -1.5), 13.5, 13.5);
    }
    const QRectF picture = frame.adjusted(frameInset, frameInset, -frameInset, -frameInset);
    QPainterPath clip;
    clip.addRoundedRect(picture, 12, 12);
    // The clip rounds the picture's corners and must be undone afterwards, or it would cut off the
    // title.
    painter.save();
    painter.setClipPath(clip);
    picture_(painter, picture);
    painter.restore();
    painter.setPen(QPen(settings::primary(*this, 0.12), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(picture.adjusted(0.5, 0.5, -0.5, -0.5), 11.5, 11.5);

    QFont title = font();
    title.setWeight(isChecked() ? QFont::DemiBold : QFont::Normal);
    painter.setFont(title);
    painter.setPen(isChecked() ? settings::primary(*this) : settings::secondary(*this));
    const QRectF text(0, frame.bottom() + spacing, width(), QFontMetrics(title).height());
    // Elided with the metrics of the weight actually drawn, as the semi-bold title can be wider.
    painter.drawText(text, Qt::AlignCenter,
                     QFontMetrics(title).elidedText(this->text(), Qt::ElideRight, width()));
}

}  // namespace kalbex
