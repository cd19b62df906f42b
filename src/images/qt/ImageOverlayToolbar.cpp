/*
 * Shows the image controls on a translucent rounded panel and animates how that panel comes and
 * goes. One number from 0 to 1 drives the appearance: a change of the controller's visibility
 * picks the target, the animator or a direct call brings it to setAppearance(), and the graphics
 * effect on the surface draws the panel at that stage. The window itself paints only transparency,
 * so the panel's shape comes from the surface, or from a mask when nothing composites. While
 * attached to an image window, the toolbar is registered there as its child, and that link is
 * undone before another is made.
 */
#include "images/qt/ImageOverlayToolbar.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "images/ImageOverlayController.h"
#include "images/ImagePlacement.h"
#include "images/qt/FloatingPanel.h"
#include "images/qt/ImageOverlayControls.h"
#include "images/qt/QtOverlayImageWindow.h"
#include "panels/qt/ClickThrough.h"
#include "panels/qt/StandardPresentationAnimator.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

namespace {

constexpr int inset = 8;
constexpr double cornerRadius = 22;
constexpr double hiddenBlur = 8;
constexpr double hiddenScale = 0.97;

// A cheap blur: the picture shrunk and stretched back, smoothly.
QImage blurred(const QImage& image, double radius) {
    // A larger radius shrinks the picture further: radius 8 gives 1 / 5, so 400 pixels become 80
    // before they are stretched back, while radius 0 would leave the size alone.
    const double factor = 1 / (1 + radius / 2);
    // At least one pixel each way, since scaling to an empty size would give a null image.
    const QSize small = (QSizeF(image.size()) * factor).toSize().expandedTo(QSize(1, 1));
    return image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .scaled(image.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

// Draws the toolbar's surface at a stage of its appearance: faded, scaled about its centre and
// blurred in proportion to how hidden it is.
class ToolbarAppearanceEffect : public QGraphicsEffect {
  public:
    ToolbarAppearanceEffect(std::function<bool()> reduceMotion, QObject* parent)
        : QGraphicsEffect(parent), reduceMotion_(std::move(reduceMotion)) {}

    void setProgress(double progress) {
        progress_ = progress;
        update();
    }

  protected:
    // At 1 the source is drawn directly and at 0 nothing is drawn; in between, a picture of the
    // source is blurred, shrunk and faded.
    void draw(QPainter* painter) override {
        if (progress_ >= 1) {
            drawSource(painter);
            return;
        }
        if (progress_ <= 0) {
            return;
        }
        // Asked at each draw, so a changed setting counts from the next frame; an empty function
        // means full motion.
        const bool reduced = reduceMotion_ && reduceMotion_();
        QPoint offset;
        const QPixmap pixmap = sourcePixmap(Qt::DeviceCoordinates, &offset, QGraphicsEffect::NoPad);
        const double hidden = 1 - progress_;
        const double blur = reduced ? 0 : hiddenBlur * hidden;
        // Halfway, at progress 0.5, the blur is 4 and the scale 0.985; with reduced motion only
        // the opacity changes.
        const double scale = reduced ? 1 : hiddenScale + (1 - hiddenScale) * progress_;
        QImage picture = pixmap.toImage();
        // Below half a point the blur is skipped, which is the case once progress passes 0.9375.
        if (blur >= 0.5) {
            picture = blurred(picture, blur * picture.devicePixelRatio());
        }
        painter->save();
        // The picture and its offset are in device coordinates, so the painter's own transform
        // must not be applied to them again.
        painter->setWorldTransform(QTransform());
        painter->setOpacity(progress_);
        painter->setRenderHint(QPainter::SmoothPixmapTransform);
        const QRectF area(offset, QSizeF(pixmap.size()));
        // Moving the centre to the origin, scaling and moving back keeps the centre in place while
        // the edges draw in.
        painter->translate(area.center());
        painter->scale(scale, scale);
        painter->translate(-area.center());
        painter->drawImage(area, picture);
        painter->restore();
    }

  private:
    std::function<bool()> reduceMotion_;
    double progress_ = 0;
};

namespace {

// The translucent rounded panel behind the controls.
class ToolbarSurface : public QWidget {
  public:
    explicit ToolbarSurface(QWidget* parent) : QWidget(parent) {}

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // The extra half point puts the one-point outline on the middle of a pixel row, which
        // keeps its straight edges sharp. In a widget of 418 × 60 the path runs from 8.5, 8.5 and
        // measures 401 × 43.
        const QRectF panel = QRectF(rect()).adjusted(inset + 0.5, inset + 0.5, -inset - 0.5, -inset - 0.5);
        p.setPen(QPen(QColor(255, 255, 255, 46), 1));
        p.setBrush(QColor(34, 35, 39, 218));
        p.drawRoundedRect(panel, cornerRadius, cornerRadius);
    }
};

}  // namespace

ImageOverlayToolbar::ImageOverlayToolbar(ImageOverlayController& controller, Environment environment,
                                         QWidget* host)
    : QWidget(host, host ? Qt::WindowFlags() : floatingPanelFlags),
      controller_(controller),
      environment_(std::move(environment)) {
    setWindowTitle(QStringLiteral("Kalbex image toolbar"));
    if (!host) {
        configureFloatingPanel(*this);
    }
    const QSize size(int(imageToolbarSize.width), int(imageToolbarSize.height));
    setFixedSize(size);
    surface_ = new ToolbarSurface(this);
    surface_->setGeometry(QRect(QPoint(), size));
    // The controls get the reduced-motion answer as it stands now, while the effect below gets the
    // function and keeps asking.
    controls_ = new ImageOverlayControls(controller_, environment_.compositing,
                                         environment_.reduceMotion && environment_.reduceMotion(), surface_);
    controls_->setGeometry(QRect(QPoint(), size).adjusted(inset, inset, -inset, -inset));
    effect_ = new ToolbarAppearanceEffect(environment_.reduceMotion, this);
    surface_->setGraphicsEffect(effect_);
    effect_->setProgress(0);
    // Only after the controls exist, because it refreshes them too.
    compositingChanged();
    // The connection is kept because the callback holds this toolbar and has to be removed before
    // the toolbar goes.
    visibleConnection_ = controller_.presentation().visibleChanged.connect([this] {
        const double target = controller_.presentation().visible() ? 1.0 : 0.0;
        if (environment_.animator) {
            // The string is the name of the Q_PROPERTY in the header, whose setter is
            // setAppearance(); rename them together.
            environment_.animator->change(this, "appearance", target);
        } else {
            setAppearance(target);
        }
    });
}

// The controller must still exist here, as its signal is reached through the stored reference.
ImageOverlayToolbar::~ImageOverlayToolbar() {
    controller_.presentation().visibleChanged.disconnect(visibleConnection_);
    detachFromImage();
}

void ImageOverlayToolbar::compositingChanged() {
    // With no function given, compositing is taken to be running and no mask is set.
    if (!environment_.compositing || environment_.compositing()) {
        clearMask();
    } else {
        QPainterPath panel;
        panel.addRoundedRect(QRectF(rect()).adjusted(inset, inset, -inset, -inset), cornerRadius,
                             cornerRadius);
        // A mask holds whole pixels, so its rounded edge is hard. It is cut at the plain inset,
        // 402 × 44, so that the outline drawn half a point further in stays whole.
        setMask(QRegion(panel.toFillPolygon().toPolygon()));
    }
    controls_->refresh();
}

void ImageOverlayToolbar::setAppearance(double appearance) {
    // Values beyond the range, such as 1.02, are cut to it, so the effect is disabled exactly when
    // the stored value reaches 1.
    appearance_ = std::clamp(appearance, 0.0, 1.0);
    effect_->setProgress(appearance_);
    // Fully shown, the surface draws straight, without the effect's picture of it.
    effect_->setEnabled(appearance_ < 1);
}

void ImageOverlayToolbar::attach(OverlayImageWindow& parent) {
    // The former image window has to let go first, or it would go on moving this toolbar along
    // with itself.
    detachFromImage();
    parent_ = &parent;
    if (auto* window = dynamic_cast<QtOverlayImageWindow*>(&parent)) {
        window->setChild(this);
        parentWidget_ = window;
    }
}

void ImageOverlayToolbar::detachFromImage() {
    // Goes through the guarded widget pointer rather than parent_: an image window that was
    // already destroyed reads as null here and is left alone. Calling this while unattached does
    // nothing.
    if (auto* window = dynamic_cast<QtOverlayImageWindow*>(parentWidget_.data())) {
        window->setChild(nullptr);
    }
    parentWidget_.clear();
    parent_ = nullptr;
}

void ImageOverlayToolbar::setOrigin(Point origin) {
    // The whole rectangle is converted, not just the origin, because move() needs the top left
    // corner as Qt counts it.
    const QRectF qt = QtCoordinates::current().toQt(Rect(origin, imageToolbarSize));
    move(qt.topLeft().toPoint());
}

void ImageOverlayToolbar::setIgnoresMouse(bool ignores) {
    setClickThrough(*this, ignores);
}

void ImageOverlayToolbar::orderFront() {
    // Refreshed before showing, so the window doesn't come up with old control states, and
    // repainted at once below instead of waiting for the event loop.
    controls_->refresh();
    show();
    raise();
    repaint();
}

void ImageOverlayToolbar::orderOut() {
    hide();
}

void ImageOverlayToolbar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    // Source mode replaces the pixels instead of blending; transparent paint would otherwise leave
    // the old ones standing under the translucent panel.
    p.setCompositionMode(QPainter::CompositionMode_Source);
    p.fillRect(rect(), Qt::transparent);
}

}  // namespace kalbex
