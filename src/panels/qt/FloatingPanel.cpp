/*
 * Implements the panel surface as a frameless Qt window whose content fades in and out through the
 * `reveal` property. setRevealed() asks the animator for a target, the animated value arrives in
 * setReveal(), and paintEvent() draws that stage. At the ends the content is painted directly or
 * not at all; in between it goes through an offscreen image that also takes in the child widgets.
 * Without a compositor a window mask and an all-or-nothing picture replace the blending.
 */
#include "panels/qt/FloatingPanel.h"

#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <QWindow>
#include <algorithm>
#include <cmath>

#include "panels/qt/ClickThrough.h"
#include "panels/qt/StandardPresentationAnimator.h"

namespace kalbex {

FloatingPanel::FloatingPanel(QSize size, StandardPresentationAnimator& animator, Environment environment)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::X11BypassWindowManagerHint | Qt::WindowDoesNotAcceptFocus |
                           Qt::NoDropShadowWindowHint),
      animator_(animator),
      environment_(std::move(environment)) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setMouseTracking(true);
    resize(size);
    // Forces the native window into existence now, so that setClickThrough() finds a window handle
    // even before the first show.
    winId();
}

// Without a callback, compositing is assumed; reduceMotion() goes the other way and takes a
// missing callback as full motion.
bool FloatingPanel::translucent() const {
    return !environment_.compositing || environment_.compositing();
}

bool FloatingPanel::reduceMotion() const {
    return environment_.reduceMotion && environment_.reduceMotion();
}

bool FloatingPanel::dark() const {
    return palette().color(QPalette::Window).lightness() < 128;
}

void FloatingPanel::place(const Rect& frame) {
    if (environment_.toQt) {
        QRect target = environment_.toQt(frame);
        if (geometry() != target) {
            setGeometry(target);
        }
    }
}

void FloatingPanel::setAcceptsMouse(bool accepts) {
    acceptsMouse_ = accepts;
    setClickThrough(*this, !accepts);
}

void FloatingPanel::orderFront() {
    // Done at each showing, before the window is mapped, because compositing may have changed
    // since the last one.
    updateShape();
    if (isHidden()) {
        show();
    }
    raise();
    // Paints at once, where update() would wait for the event loop.
    repaint();
}

void FloatingPanel::orderOut() {
    hide();
}

void FloatingPanel::setRevealed(bool revealed) {
    animator_.change(this, "reveal", revealed ? 1.0 : 0.0);
}

void FloatingPanel::setReveal(double reveal) {
    reveal_ = std::clamp(reveal, 0.0, 1.0);
    // With a compositor the children stay hidden until reveal is 1, because paintEvent() draws
    // them into the faded picture and they would otherwise appear twice, once at full strength.
    // Without one they appear as soon as reveal exceeds 0, together with the content.
    const bool childrenShown = reveal_ >= 1 || (!translucent() && reveal_ > 0);
    for (QWidget* child : paintingChildren()) {
        child->setVisible(childrenShown);
    }
    update();
}

void FloatingPanel::updateShape() {
    // Without a compositor the corners would be black: the window takes the glass's shape instead.
    if (translucent()) {
        clearMask();
        return;
    }
    QPainterPath path;
    path.addRoundedRect(glassRect(), glassRadius(), glassRadius());
    setMask(QRegion(path.toFillPolygon().toPolygon()));
}

void FloatingPanel::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode overwrites the old pixels with transparent ones; drawing transparent in the
    // normal mode would leave them as they were.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!translucent()) {
        // Nothing blends: the content is there or not.
        if (reveal_ > 0) {
            paintContent(painter);
        }
        return;
    }
    if (reveal_ >= 1) {
        paintContent(painter);
        return;
    }
    if (reveal_ <= 0) {
        return;
    }
    // Between the two: the content drawn once, then faded, and unless motion is reduced, shrunk
    // towards 0.97 and blurred up to 8 points (a downscaled copy drawn back smoothly).
    const qreal ratio = devicePixelRatioF();
    // The image is kept between frames and reallocated only when the window size or the screen's
    // pixel ratio changes.
    if (content_.size() != size() * ratio) {
        content_ = QImage(size() * ratio, QImage::Format_ARGB32_Premultiplied);
        content_.setDevicePixelRatio(ratio);
    }
    content_.fill(Qt::transparent);
    {
        QPainter p(&content_);
        paintContent(p);
        for (QWidget* child : paintingChildren()) {
            child->render(&p, child->pos(), QRegion(), QWidget::DrawChildren);
        }
    }
    painter.setOpacity(reveal_);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    QImage shown = content_;
    if (!reduceMotion()) {
        // At reveal 0.5 the blur is 4 and shrink is 3, so the picture is reduced to a third and
        // enlarged again. Above about 0.94 the blur falls under 0.5 and the step is skipped.
        const double blur = 8 * (1 - reveal_);
        if (blur >= 0.5) {
            const double shrink = 1 + blur / 2;
            shown = content_
                        .scaled(std::max(1, int(content_.width() / shrink)),
                                std::max(1, int(content_.height() / shrink)), Qt::IgnoreAspectRatio,
                                Qt::SmoothTransformation)
                        .scaled(content_.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            shown.setDevicePixelRatio(ratio);
        }
        const double scale = 0.97 + 0.03 * reveal_;
        // Moves the origin to the centre so the content shrinks towards the middle, not the
        // top-left corner; at reveal 0.5 the scale is 0.985.
        painter.translate(width() / 2.0, height() / 2.0);
        painter.scale(scale, scale);
        painter.translate(-width() / 2.0, -height() / 2.0);
    }
    painter.drawImage(QPointF(0, 0), shown);
}

}  // namespace kalbex
