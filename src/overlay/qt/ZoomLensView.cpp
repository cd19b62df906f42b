/*
 * Draws the zoom lens as a child widget of an overlay: a magnified part of the capture with a
 * centre mark, and below the painting code's control strip a mode text and a wheel of factors.
 * present() stores the session, display and image and sets two animated values, mode_ and wheel_,
 * on their way. A timer repaints while either moves, and painting reads them as they stand at that
 * moment. dismiss() hides the widget and drops the stored state, after which a paint only clears
 * the area.
 */
#include "overlay/qt/ZoomLensView.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <chrono>
#include <cmath>

#include "overlay/ZoomLensGeometry.h"
#include "overlay/qt/ViewFlip.h"

namespace kalbex {

namespace {

// A steady clock does not jump when the system time is set, so a running animation neither skips
// nor stalls.
double steadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

QFont controlFont() {
    QFont font;
    font.setPixelSize(16);
    font.setWeight(QFont::Medium);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

bool isDark(const QWidget& w) {
    return w.palette().color(QPalette::Window).lightness() < 128;
}

QColor foreground(bool dark) {
    return dark ? QColor(245, 245, 247) : QColor(28, 28, 30);
}

// The small glass behind each control: lighter where the lens is, rounded by 20.
void paintControlGlass(QPainter& painter, const QRectF& rect, bool dark) {
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    QColor fill = dark ? QColor(40, 40, 44, 220) : QColor(246, 246, 248, 226);
    painter.setBrush(fill);
    painter.setPen(QPen(dark ? QColor(255, 255, 255, 40) : QColor(0, 0, 0, 30), 1));
    // The inset of half a pixel keeps the whole 1-wide outline inside the rectangle, since a pen
    // is centred on its path.
    painter.drawRoundedRect(rect.adjusted(0.5, 0.5, -0.5, -0.5), 20, 20);
    painter.restore();
}

// Text blurred by about `radius` points: copies around a small circle, each faint, sum as strong
// as the sharp text.
void drawBlurredText(QPainter& painter, const QRectF& rect, const QString& text, double radius,
                     double opacity) {
    if (opacity <= 0) {
        return;
    }
    if (radius < 0.25) {
        painter.setOpacity(opacity);
        painter.drawText(rect, Qt::AlignCenter, text);
        return;
    }
    constexpr int copies = 8;
    // For radius 2 and opacity 1 this gives eight copies of opacity 0.2 on a circle of radius 1.2;
    // where all eight overlap they cover about 0.83. The painter's opacity stays changed on
    // return, so callers restore it or set it again.
    painter.setOpacity(opacity * 1.6 / copies);
    for (int i = 0; i < copies; ++i) {
        const double angle = 2 * M_PI * i / copies;
        painter.drawText(rect.translated(radius * 0.6 * std::cos(angle), radius * 0.6 * std::sin(angle)),
                         Qt::AlignCenter, text);
    }
}

class LensAccessible : public QAccessibleWidget {
  public:
    explicit LensAccessible(QWidget* lens) : QAccessibleWidget(lens, QAccessible::Graphic) {}
    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Help) {
            return QString::fromUtf8(ZoomLens::lensAccessibilityHelp);
        }
        return QAccessibleWidget::text(t);
    }
};

// Answers null for objects of other classes, which leaves them to Qt's other factories.
QAccessibleInterface* lensAccessibleFactory(const QString&, QObject* object) {
    if (auto* lens = qobject_cast<ZoomLensView*>(object)) {
        return new LensAccessible(lens);
    }
    return nullptr;
}

}  // namespace

ZoomLensView::ZoomLensView(QWidget* overlay) : QWidget(overlay), clock_(steadySeconds) {
    // The static makes the installation happen once per process, with the first lens, however many
    // overlays have one.
    static const bool factoryInstalled = [] {
        QAccessible::installFactory(lensAccessibleFactory);
        return true;
    }();
    (void)factoryInstalled;
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // Qt then does not fill the widget before a paint, so paintEvent() has to clear it itself.
    setAttribute(Qt::WA_NoSystemBackground);
    setObjectName(QStringLiteral("zoomLens"));
    // An explicit hide keeps the lens from appearing when its parent is shown; present() shows it
    // once there is a frame.
    QWidget::hide();
    frameTimer_.setInterval(16);
    frameTimer_.setTimerType(Qt::PreciseTimer);
    connect(&frameTimer_, &QTimer::timeout, this, [this] {
        // The tick that finds the animation over still repaints below, so the final position is
        // drawn.
        if (!isAnimating()) {
            frameTimer_.stop();
        }
        update();
        if (repaintHook_ && !isHidden()) {
            repaintHook_();
        }
    });
}

bool ZoomLensView::isAnimating() const {
    const double now = clock_();
    return mode_.isMoving(now) || wheel_.isMoving(now);
}

void ZoomLensView::present(const ZoomSession& session, const DisplayGeometry& display,
                           const PixelBuffer& image) {
    std::optional<Rect> frame = ZoomLens::lensFrame(session, display);
    if (!frame) {
        dismiss();
        return;
    }
    const double now = clock_();
    const bool calm = reduceMotion();
    // The mode runs from 0 (live) to 1 (frozen). Its curve is kept under reduced motion, which
    // paintMode() passes on to the look instead; the wheel below gets no curve in that case.
    if (auto change = modeState_.present(session.showsStill())) {
        mode_.moveTo(change->frozen ? 1 : 0, now,
                     change->animated ? std::optional(ZoomControls::modeCurve) : std::nullopt);
    }
    if (auto change = scaleState_.present(session.factor())) {
        wheel_.moveTo(change->index, now,
                      change->animated && !calm ? std::optional(ZoomControls::wheelCurve) : std::nullopt);
    }
    // Starting a running timer restarts its interval: presents arriving faster than every 16 ms
    // would then hold back the ticks. The check comes after both moveTo() calls because
    // isAnimating() looks at their result.
    if (isAnimating() && !frameTimer_.isActive()) {
        frameTimer_.start();
    }
    session_ = session;
    display_ = display;
    image_ = image;
    // The frame has its origin at the lower-left of the display: at display height 1000, a frame
    // at y 100 of height 300 gets its top at 600.
    const QRect target = ViewFlip{display.frame.height}.toQt(*frame).toAlignedRect();
    if (geometry() != target) {
        setGeometry(target);
    }
    setAccessibleName(QString::fromStdString(ZoomLens::lensAccessibilityLabel(session)));
    setAccessibleDescription(QString::fromUtf8(ZoomLens::lensAccessibilityHelp));
    if (isHidden()) {
        show();
    }
    // Above the dimension labels, which come and go as children of the same overlay.
    if (parentWidget() && parentWidget()->children().constLast() != this) {
        // Raising moves the lens to the end of the parent's children, so the test above skips this
        // until another child is added or raised.
        raise();
    }
    update();
    if (repaintHook_) {
        repaintHook_();
    }
}

// Can be called repeatedly, and present() also comes here when the session gives no lens frame on
// this display.
void ZoomLensView::dismiss() {
    if (!isHidden()) {
        QWidget::hide();
    }
    session_.reset();
    display_.reset();
    image_.reset();
    modeState_.reset();
    scaleState_.reset();
    frameTimer_.stop();
}

void ZoomLensView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // Source mode replaces the old pixels with transparent ones; drawing transparent in the normal
    // mode would leave them as they were.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(rect(), Qt::transparent);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    if (!session_ || !display_ || !image_) {
        return;
    }
    paintCanvas(painter);
    const bool dark = isDark(*this);
    // The strip is laid out in the lens's own coordinates, so the flip takes the widget's height,
    // not the display's.
    const ViewFlip flip{double(height())};
    const ZoomLens::ControlStrip strip = ZoomLens::controlStrip(width());
    const QRectF wheel = flip.toQt(strip.wheel);
    const QRectF mode = flip.toQt(strip.mode);
    paintControlGlass(painter, wheel, dark);
    paintControlGlass(painter, mode, dark);
    // paintWheel() copies this font and pen to its own painter, and the pen's colour is part of
    // its cache key, so both are set first.
    painter.setFont(controlFont());
    painter.setPen(foreground(dark));
    paintMode(painter, mode);
    paintWheel(painter, wheel);
}

void ZoomLensView::paintCanvas(QPainter& painter) {
    const ViewFlip flip{double(height())};
    const Rect bounds{0, 0, double(width()), double(height())};
    auto g = ZoomLens::canvasGeometry(*session_, *display_, bounds, image_->width(), image_->height());
    if (!g) {
        return;
    }
    const QRectF region = flip.toQt(g->region);
    painter.save();
    QPainterPath clip;
    clip.addRoundedRect(region, ZoomLens::regionCornerRadius, ZoomLens::regionCornerRadius);
    painter.setClipPath(clip);
    painter.fillRect(region, QColor::fromRgbF(0.1f, 0.1f, 0.1f));
    if (g->pixels && image_->isValid()) {
        // The capture as it is, without a copy; drawn scaled without smoothing.
        const QImage capture(image_->bytes().data(), image_->width(), image_->height(), image_->width() * 4,
                             image_->blueFirst() ? QImage::Format_RGB32 : QImage::Format_RGBX8888);
        const Rect& p = *g->pixels;
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        // Only the destination is flipped; the source rectangle is already in image pixels,
        // counted from the top.
        painter.drawImage(flip.toQt(g->destination), capture, QRectF(p.x, p.y, p.width, p.height));
    }
    painter.setRenderHint(QPainter::Antialiasing);
    // All segments go into one path so that a translucent stroke is blended once, not darker where
    // segments cross.
    QPainterPath mark;
    for (const LineSegment& s : g->centreMark) {
        mark.moveTo(flip.toQt(s.from));
        mark.lineTo(flip.toQt(s.to));
    }
    // The alpha comes to 166. The white line of width 1 on top leaves a dark edge of 1 on each
    // side, which keeps the mark visible on light and dark pixels.
    painter.strokePath(mark, QPen(QColor(0, 0, 0, int(0.65 * 255 + 0.5)), 3));
    painter.strokePath(mark, QPen(Qt::white, 1));
    const QColor border = isDark(*this) ? QColor(255, 255, 255, 26) : QColor(0, 0, 0, 26);
    painter.setPen(QPen(border, g->borderWidth));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(flip.toQt(g->border), g->borderRadius, g->borderRadius);
    painter.restore();
}

void ZoomLensView::paintMode(QPainter& painter, const QRectF& frame) {
    const ZoomControls::ModeLook look = ZoomControls::modeLook(modeFrozen(), reduceMotion());
    painter.save();
    // Both texts share this frame while they cross-fade, and the clip cuts off blurred copies that
    // would reach past it.
    painter.setClipRect(frame);
    drawBlurredText(painter, frame, QString::fromUtf8(ZoomControls::liveText), look.liveBlur,
                    look.liveOpacity);
    drawBlurredText(painter, frame, QString::fromUtf8(ZoomControls::frozenText), look.frozenBlur,
                    look.frozenOpacity);
    painter.restore();
}

void ZoomLensView::paintWheel(QPainter& painter, const QRectF& frame) {
    // The entries are drawn apart, then faded towards the top and bottom by the mask; the result is
    // kept while the wheel stands still (every pointer move repaints the lens).
    const qreal ratio = painter.device()->devicePixelRatioF();
    // Read once, so that the cache key and all entries agree on one position even while the wheel
    // moves.
    const double selection = wheelSelection();
    const WheelKey key{selection, ratio, painter.pen().color().rgba(), frame.size()};
    if (wheelImageKey_ == key && !wheelImage_.isNull()) {
        painter.drawImage(frame.topLeft(), wheelImage_);
        return;
    }
    // The image has physical pixels but is drawn on in points: a frame of 80 by 40 at ratio 1.5
    // gives 120 by 60 pixels.
    QImage wheel((frame.size() * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
    wheel.setDevicePixelRatio(ratio);
    wheel.fill(Qt::transparent);
    {
        // The enclosing block ends this painter before the finished image is drawn and kept.
        QPainter p(&wheel);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::TextAntialiasing);
        p.setFont(painter.font());
        p.setPen(painter.pen());
        const QRectF local(QPointF(), frame.size());
        for (int i = 0; i < int(ZoomControls::factors.size()); ++i) {
            // The argument is the distance from the selection: at 2.5, entry 2 gets -0.5 and entry
            // 3 gets 0.5.
            const auto look = ZoomControls::wheelEntry(i - selection);
            // Shifted by more than the frame's height, the entry's box lies wholly outside the
            // frame.
            if (std::abs(look.offset) > frame.height()) {
                continue;
            }
            QTransform t;
            // The calls apply to the text in reverse order: its centre moves to the origin, it
            // tilts about the horizontal axis there, then moves back with the offset added.
            t.translate(local.center().x(), local.center().y() + look.offset);
            t.rotate(look.rotation, Qt::XAxis);
            t.translate(-local.center().x(), -local.center().y());
            p.setTransform(t);
            drawBlurredText(p, local,
                            QString::fromStdString(ZoomControls::factorText(ZoomControls::factors[i])),
                            look.blur, look.opacity);
        }
        // The last entry's transform and opacity would otherwise tilt and weaken the mask.
        p.resetTransform();
        p.setOpacity(1);
        QLinearGradient mask(local.topLeft(), local.bottomLeft());
        mask.setColorAt(0, Qt::transparent);
        mask.setColorAt(0.16, Qt::white);
        mask.setColorAt(0.84, Qt::white);
        mask.setColorAt(1, Qt::transparent);
        // This mode keeps the drawn colours and multiplies them by the mask's alpha, so white only
        // means fully kept. In a frame 40 high the fades cover the top and bottom 6.4 points.
        p.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        p.fillRect(local, mask);
    }
    painter.drawImage(frame.topLeft(), wheel);
    wheelImage_ = wheel;
    wheelImageKey_ = key;
}

}  // namespace kalbex
