/*
 * Creates the image windows and the toolbar, and keeps track of them without owning them: callers
 * receive the unique pointers, while guarded pointers stay here and turn null when a window is
 * destroyed. The list of images doubles as their stacking order, back to front, and each window's
 * front callback keeps it current. shownWindows() reads that order, and compositorChanged() walks
 * the same pointers to redraw everything. Geometry crosses between Qt's coordinates and the global
 * ones through QtCoordinates.
 */
#include "images/qt/QtImageOverlayWindowing.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <algorithm>
#include <cmath>

#include "images/qt/ImageOverlayControls.h"
#include "images/qt/ImageOverlayToolbar.h"
#include "images/qt/QtOverlayImage.h"
#include "images/qt/QtOverlayImageWindow.h"
#include "platform/qt/QtCoordinates.h"

namespace kalbex {

QtImageOverlayWindowing::QtImageOverlayWindowing(StandardPresentationAnimator& animator,
                                                 std::function<bool()> compositing)
    : animator_(animator), compositing_(std::move(compositing)) {}

QtImageOverlayWindowing::~QtImageOverlayWindowing() = default;

std::vector<ImageScreen> QtImageOverlayWindowing::screens() const {
    const QtCoordinates coordinates = QtCoordinates::current();
    std::vector<ImageScreen> result;
    QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* primary = QGuiApplication::primaryScreen();
    // The primary screen is moved to the head of the list, so the first entry is the primary one
    // whenever Qt reports one.
    if (primary) {
        screens.removeAll(primary);
        screens.prepend(primary);
    }
    for (QScreen* s : screens) {
        result.push_back({coordinates.toGlobal(QRectF(s->geometry())),
                          coordinates.toGlobal(QRectF(s->availableGeometry()))});
    }
    return result;
}

std::optional<Point> QtImageOverlayWindowing::pointer() const {
    return QtCoordinates::current().toGlobal(QPointF(QCursor::pos()));
}

// Gives null for an image that is not a QtOverlayImage, or for a frame that rounds to an empty
// rectangle, so callers must check the result.
std::unique_ptr<OverlayImageWindow> QtImageOverlayWindowing::makeImageWindow(
    std::shared_ptr<const OverlayImage> image, Rect frame, bool ignoresMouse, ImageViewCallbacks callbacks) {
    auto* decoded = dynamic_cast<const QtOverlayImage*>(image.get());
    if (!decoded) {
        return nullptr;
    }
    const QRect qtFrame = QtCoordinates::current().toQt(frame).toRect();
    if (qtFrame.isEmpty()) {
        return nullptr;
    }
    // Only the pixels the window shows are kept: a 4K mock-up fitted into a window of a third of its
    // size keeps a ninth of its memory, and a drag never scales it again.
    QScreen* screen = QGuiApplication::screenAt(qtFrame.center());
    // A frame whose centre lies on no screen counts as ratio 1.
    const double ratio = screen ? screen->devicePixelRatio() : 1.0;
    // In device pixels: a window of 600 × 400 at ratio 2 shows 1200 × 800.
    const QSize shown = (QSizeF(qtFrame.size()) * ratio).toSize();
    QImage pixels = decoded->image();
    // One side being too large is enough to scale both to the window's size; an image that fits
    // both ways keeps its own pixels.
    if (pixels.width() > shown.width() || pixels.height() > shown.height()) {
        pixels = pixels.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    DraggableOverlayImageView::Environment environment{[this] { return reduceMotion(); }, compositing_};
    auto window = std::make_unique<QtOverlayImageWindow>(std::move(pixels), qtFrame, ignoresMouse,
                                                         std::move(callbacks), std::move(environment));
    // Entries of destroyed windows are dropped whenever a new one is made, which keeps the list
    // from growing without end.
    std::erase_if(images_, [](const QPointer<QWidget>& w) { return w.isNull(); });
    images_.emplace_back(window.get());
    QtOverlayImageWindow* made = window.get();
    // The raw pointer serves only for comparison, and the callback lives in the window it points
    // to. This object must outlive the windows, since the callback changes its list.
    window->setOrderedFront([this, made] {
        // Last in the list is raised last: the front-most.
        auto it = std::find_if(images_.begin(), images_.end(),
                               [made](const QPointer<QWidget>& w) { return w.data() == made; });
        if (it != images_.end()) {
            // Moves one entry to the end and keeps the others in order: with A, B, C, raising A
            // gives B, C, A.
            std::rotate(it, it + 1, images_.end());
        }
    });
    return window;
}

std::unique_ptr<ImageToolbarWindow> QtImageOverlayWindowing::makeToolbar(ImageOverlayController& controller) {
    ImageOverlayToolbar::Environment environment{&animator_, [this] { return reduceMotion(); }, compositing_};
    auto toolbar = std::make_unique<ImageOverlayToolbar>(controller, std::move(environment));
    // Only the latest toolbar is remembered; the caller owns it.
    toolbar_ = toolbar.get();
    return toolbar;
}

std::vector<QWidget*> QtImageOverlayWindowing::shownWindows() const {
    std::vector<QWidget*> shown;
    for (const QPointer<QWidget>& w : images_) {
        if (w && w->isVisible()) {
            shown.push_back(w);
        }
    }
    if (toolbar_ && toolbar_->isVisible()) {
        shown.push_back(toolbar_);
    }
    return shown;
}

void QtImageOverlayWindowing::compositorChanged() {
    for (const QPointer<QWidget>& w : images_) {
        if (w) {
            w->update();
            for (QWidget* child : w->findChildren<QWidget*>()) {
                child->update();
            }
        }
    }
    // A repaint is not enough for the toolbar, which has to set or clear its mask.
    if (auto* toolbar = qobject_cast<ImageOverlayToolbar*>(toolbar_.data())) {
        toolbar->compositingChanged();
    }
}

}  // namespace kalbex
