/*
 * Keeps an image layer for each display that has an output, and makes the image windows and the
 * toolbar shown on those layers. The caller owns what is made; here only raw pointers are kept,
 * which a gone callback removes when their object is destroyed. Other callbacks report drags,
 * moves and ordering, answered with drag surfaces, a toolbar that moves along and a restacking of
 * subsurfaces. Pointer events find their object through targetOf.
 */
#include "images/wayland/WaylandImageOverlayWindowing.h"

#include <wayland-client.h>

#include <QTimer>
#include <algorithm>
#include <cmath>

#include "images/qt/QtOverlayImage.h"
#include "images/wayland/WaylandImageDragSurface.h"
#include "images/wayland/WaylandImageLayer.h"
#include "images/wayland/WaylandImageToolbar.h"
#include "images/wayland/WaylandImageWindow.h"
#include "platform/wayland/WaylandConnection.h"

namespace kalbex {

WaylandImageOverlayWindowing::WaylandImageOverlayWindowing(WaylandConnection& connection,
                                                           WaylandOverlayRoleMaking role, Desktop desktop,
                                                           StandardPresentationAnimator& animator)
    : connection_(connection), role_(std::move(role)), desktop_(std::move(desktop)), animator_(animator) {
    // Now, before any pass: the layers must be older than the overlays of every pass.
    displaysChanged();
    // The change is handled on the next turn of the event loop, not inside the signal, and
    // context_ as the receiver drops the call when this object is gone by then.
    outputsConnection_ = connection_.outputsChanged().connect(
        [this] { QTimer::singleShot(0, &context_, [this] { displaysChanged(); }); });
}

WaylandImageOverlayWindowing::~WaylandImageOverlayWindowing() {
    connection_.outputsChanged().disconnect(outputsConnection_);
    dragSurfaces_.clear();
    // A window that outlives this object must not call it: the gone callbacks capture `this` and
    // would touch members already destroyed.
    for (WaylandImageWindow* image : images_) {
        image->setGone({});
    }
    if (toolbar_) {
        toolbar_->setGone({});
    }
    layers_.clear();
}

void WaylandImageOverlayWindowing::displaysChanged() {
    const std::vector<DisplayGeometry> displays =
        desktop_.displays ? desktop_.displays() : std::vector<DisplayGeometry>{};
    std::vector<std::unique_ptr<WaylandImageLayer>> gone;
    // Layers that go are moved into `gone` and not destroyed yet, as images and toolbar still
    // refer to them. A display that no longer compares equal to its layer's copy counts as gone,
    // and the loop below makes it a new layer.
    std::erase_if(layers_, [&](std::unique_ptr<WaylandImageLayer>& layer) {
        const bool stays = !layer->closed() &&
                           std::find(displays.begin(), displays.end(), layer->display()) != displays.end();
        if (!stays) {
            gone.push_back(std::move(layer));
        }
        return !stays;
    });
    // New layers come before the images move, so that layerAt can choose them. A display without
    // an output is passed over until the next change.
    for (const DisplayGeometry& display : displays) {
        const bool has = std::any_of(layers_.begin(), layers_.end(),
                                     [&](const auto& layer) { return layer->display() == display; });
        wl_output* output = desktop_.output ? desktop_.output(display) : nullptr;
        if (!has && output) {
            layers_.push_back(std::make_unique<WaylandImageLayer>(connection_, role_, output, display));
        }
    }
    if (gone.empty()) {
        return;
    }
    dragEnded();
    // What was on a layer that goes moves onto the one now under it, before the layer goes.
    for (const auto& layer : gone) {
        // A new subsurface starts above its siblings, so moving a layer's images from the bottom
        // up keeps their order among themselves.
        for (WaylandImageWindow* image : std::vector<WaylandImageWindow*>(images_)) {
            image->layerGone(*layer);
        }
        if (toolbar_ && toolbarLayer_ == layer.get()) {
            toolbar_->surface().raise();
        }
    }
}

// The centre decides: a frame from x 1800 that is 400 wide has its centre at 2000 and belongs to a
// display starting at 1920, though its left part is on the one before. With the centre on no
// display the first open layer is taken; null means that no layer is open.
WaylandImageLayer* WaylandImageOverlayWindowing::layerAt(const Rect& frame) const {
    const Point centre{frame.minX() + frame.width / 2, frame.minY() + frame.height / 2};
    WaylandImageLayer* first = nullptr;
    for (const auto& layer : layers_) {
        if (layer->closed()) {
            continue;
        }
        if (layer->display().contains(centre)) {
            return layer.get();
        }
        if (!first) {
            first = layer.get();
        }
    }
    return first;
}

std::vector<ImageScreen> WaylandImageOverlayWindowing::screens() const {
    std::vector<ImageScreen> result;
    if (desktop_.displays) {
        // The compositor does not tell its panels' exclusive zones to the overlay layer.
        for (const DisplayGeometry& display : desktop_.displays()) {
            result.push_back({display.frame, display.frame});
        }
    }
    return result;
}

std::optional<Point> WaylandImageOverlayWindowing::pointer() const {
    return desktop_.pointer ? desktop_.pointer() : std::nullopt;
}

std::unique_ptr<OverlayImageWindow> WaylandImageOverlayWindowing::makeImageWindow(
    std::shared_ptr<const OverlayImage> image, Rect frame, bool ignoresMouse, ImageViewCallbacks callbacks) {
    auto* decoded = dynamic_cast<const QtOverlayImage*>(image.get());
    WaylandImageLayer* layer = layerAt(frame);
    // Written as negated comparisons, the size tests refuse NaN too. From 0.5 on, lround gives at
    // least 1, so the size in pixels below is never zero.
    if (!decoded || !layer || !(frame.width >= 0.5) || !(frame.height >= 0.5)) {
        return nullptr;
    }
    // Only the pixels the output shows are kept, as on X11.
    const double scale = std::max(1.0, std::round(layer->display().scaleX()));
    // At scale 2 a frame of 300 by 200 points shows 600 by 400 pixels: a picture of 1200 by 800 is
    // reduced to that, one of 500 by 300 is kept.
    const QSize shown(int(std::lround(frame.width * scale)), int(std::lround(frame.height * scale)));
    QImage pixels = decoded->image();
    if (pixels.width() > shown.width() || pixels.height() > shown.height()) {
        pixels = pixels.scaled(shown, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    }
    DraggableOverlayImageView::Environment environment{[this] { return reduceMotion(); },
                                                       [] { return true; }};
    auto window = std::make_unique<WaylandImageWindow>(
        connection_, [this](const Rect& f) { return layerAt(f); }, std::move(pixels), frame, ignoresMouse,
        std::move(callbacks), std::move(environment));
    WaylandImageWindow* made = window.get();
    images_.push_back(made);
    // Runs from the window's destructor. Ending its drag here keeps the drag surfaces from handing
    // events to a destroyed window.
    made->setGone([this, made] {
        std::erase(images_, made);
        if (dragged_ == made) {
            dragEnded();
        }
    });
    made->setDragging([this, made](bool dragging) { dragging ? dragStarted(*made) : dragEnded(); });
    made->setOrderedFront([this, made] { broughtToFront(*made); });
    made->setMovedBy([this, made](double dx, double dy) {
        if (toolbar_ && toolbar_->parent() == made) {
            toolbar_->moveBy(dx, dy);
        }
    });
    return window;
}

std::unique_ptr<ImageToolbarWindow> WaylandImageOverlayWindowing::makeToolbar(
    ImageOverlayController& controller) {
    auto toolbar = std::make_unique<WaylandImageToolbar>(
        connection_, controller, animator_, [this] { return reduceMotion(); },
        [this](const Rect& frame) -> std::optional<std::pair<wl_surface*, DisplayGeometry>> {
            // The lookup also notes the layer in toolbarLayer_, which broughtToFront and
            // displaysChanged compare with later.
            WaylandImageLayer* layer = layerAt(frame);
            toolbarLayer_ = layer;
            if (!layer) {
                return std::nullopt;
            }
            return std::pair{layer->surface(), layer->display()};
        });
    toolbar_ = toolbar.get();
    toolbar->setGone([this] {
        toolbar_ = nullptr;
        toolbarLayer_ = nullptr;
    });
    return toolbar;
}

void WaylandImageOverlayWindowing::dragStarted(WaylandImageWindow& window) {
    dragEnded();
    dragged_ = &window;
    WaylandImageDragSurface::Events events{
        [this](QPointF global, Qt::MouseButtons buttons) {
            if (dragged_) {
                dragged_->dragMoved(global, buttons);
            }
        },
        [this](QPointF global, Qt::MouseButton button, bool pressed, Qt::MouseButtons buttons) {
            if (dragged_) {
                dragged_->dragButton(global, button, pressed, buttons);
            }
        }};
    for (const auto& layer : layers_) {
        if (!layer->closed()) {
            dragSurfaces_.push_back(std::make_unique<WaylandImageDragSurface>(connection_, *layer, events));
        }
    }
}

void WaylandImageOverlayWindowing::dragEnded() {
    // Cleared first, because the surfaces live on for a turn and their events check dragged_
    // before they hand anything on.
    dragged_ = nullptr;
    if (dragSurfaces_.empty()) {
        return;
    }
    // The release that ends a drag comes through one of them: they go on the next turn.
    auto ending =
        std::make_shared<std::vector<std::unique_ptr<WaylandImageDragSurface>>>(std::move(dragSurfaces_));
    dragSurfaces_.clear();
    QTimer::singleShot(0, &context_, [ending] { ending->clear(); });
}

void WaylandImageOverlayWindowing::broughtToFront(WaylandImageWindow& window) {
    auto at = std::find(images_.begin(), images_.end(), &window);
    if (at != images_.end()) {
        // Moves the window to the end and keeps the order of the others: bringing A to the front
        // of A, B, C gives B, C, A.
        std::rotate(at, at + 1, images_.end());
    }
    WaylandImageLayer* layer = window.layer();
    if (!layer || !window.subsurface()) {
        return;
    }
    // Right below the toolbar when it is on the same layer, else above the highest other image there.
    if (toolbar_ && toolbar_->surface().shown() && toolbarLayer_ == layer) {
        // The protocol allows placing only against a sibling or the parent, hence the check that
        // both are on the same layer.
        wl_subsurface_place_below(window.subsurface(), toolbar_->surface().surface());
    } else {
        for (auto it = images_.rbegin(); it != images_.rend(); ++it) {
            if (*it != &window && (*it)->layer() == layer && (*it)->surface()) {
                wl_subsurface_place_above(window.subsurface(), (*it)->surface());
                break;
            }
        }
    }
    // The new order is part of the parent's state and shows only once the layer is committed.
    layer->commit();
}

WaylandOverlayInput::PointerTarget* WaylandImageOverlayWindowing::targetOf(wl_surface* surface) const {
    // Hidden images have a null surface, so a null argument would otherwise match one of them.
    if (!surface) {
        return nullptr;
    }
    for (WaylandImageWindow* image : images_) {
        if (image->surface() == surface) {
            return image;
        }
    }
    if (toolbar_ && toolbar_->surface().surface() == surface) {
        return &toolbar_->surface();
    }
    // The surfaces of a drag that has ended have already left this list, so they get null here
    // even before they are destroyed.
    for (const auto& drag : dragSurfaces_) {
        if (drag->surface() == surface) {
            return drag.get();
        }
    }
    return nullptr;
}

std::vector<WaylandImageWindow*> WaylandImageOverlayWindowing::shownImages() const {
    std::vector<WaylandImageWindow*> shown;
    std::copy_if(images_.begin(), images_.end(), std::back_inserter(shown),
                 [](WaylandImageWindow* image) { return image->shown(); });
    return shown;
}

}  // namespace kalbex
