/*
 * Keeps the list of reference images, the selection and the toolbar in step with their windows.
 * Adding, deleting, selecting and switching the editing mode change the list or the selection
 * first, then emit the signals and bring the toolbar to the new state through showControls or
 * hideControls. Those two work partly in later steps, so each advances a shared generation number,
 * and a step that finds a newer number gives up. Window callbacks and later steps also check
 * alive_ before they touch the controller's state.
 */
#include "images/ImageOverlayController.h"

#include <algorithm>
#include <utility>

#include "images/ImagePlacement.h"

namespace kalbex {

OverlayImageItem::OverlayImageItem(Uuid id, std::unique_ptr<OverlayImageWindow> window, double opacity)
    : id_(id), window_(std::move(window)), opacity_(opacity) {
    // Goes through the member, since the parameter is empty after the move.
    window_->setOpacity(opacity_);
}

// The window gets the value even when it is unchanged; the signal is emitted only for a real
// change.
void OverlayImageItem::setOpacity(double opacity) {
    window_->setOpacity(opacity);
    if (opacity == opacity_) {
        return;
    }
    opacity_ = opacity;
    opacityChanged.emit();
}

void ImageToolbarPresentation::setVisible(bool visible) {
    if (visible == visible_) {
        return;
    }
    visible_ = visible;
    visibleChanged.emit();
}

ImageOverlayController::ImageOverlayController(OverlayImageReading& reader, PresentationScheduling& scheduler,
                                               PresentationAnimating& animator,
                                               ImageOverlayWindowing& windowing)
    : reader_(reader), scheduler_(scheduler), animator_(animator), windowing_(windowing) {}

ImageOverlayController::~ImageOverlayController() {
    // First of all, so that a callback set off by closing the windows below finds the controller
    // gone and does nothing.
    alive_.reset();
    // The toolbar may be attached to an image window: it goes first.
    controls_.reset();
    items_.clear();
}

// Null without a selection, and also when the selected identifier names no item in the list.
OverlayImageItem* ImageOverlayController::selectedItem() const {
    if (!selectedID_) {
        return nullptr;
    }
    auto it =
        std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i->id() == *selectedID_; });
    return it == items_.end() ? nullptr : it->get();
}

void ImageOverlayController::setSelectedID(std::optional<Uuid> id) {
    if (id == selectedID_) {
        return;
    }
    selectedID_ = id;
    selectedIDChanged.emit();
}

void ImageOverlayController::setMessage(std::optional<std::string> message) {
    if (message == message_) {
        return;
    }
    message_ = std::move(message);
    messageChanged.emit();
}

// Everything that can fail comes before the list is touched: a bad image, no usable screen or a
// window that cannot be made leaves a message, and the image to be replaced stays on screen.
void ImageOverlayController::addImage(const std::shared_ptr<const OverlayImage>& image,
                                      std::optional<Uuid> replacing) {
    mainThread_.check("ImageOverlayController::addImage");
    // A NaN size fails these comparisons too.
    if (!image || !(image->size().width > 0) || !(image->size().height > 0)) {
        setMessage(imageCouldNotBeOpenedMessage);
        return;
    }
    const std::vector<ImageScreen> screens = windowing_.screens();
    const std::optional<ImageScreen> screen = screenForNewImage(screens, windowing_.pointer());
    if (!screen || !(screen->visibleFrame.width > 0) || !(screen->visibleFrame.height > 0)) {
        setMessage(imageCouldNotBeOpenedMessage);
        return;
    }
    auto replaced = items_.end();
    if (replacing) {
        replaced =
            std::find_if(items_.begin(), items_.end(), [&](const auto& i) { return i->id() == *replacing; });
    }
    // An identifier that is no longer in the list counts as no replacement, and the image is added
    // as a new one.
    const bool replaces = replaced != items_.end();
    // A replacement passes on the old window's origin, so that its frame is worked out from where
    // the old image stood.
    const Rect frame =
        newImageFrame(image->size(), screen->visibleFrame,
                      replaces ? std::optional<Point>((*replaced)->window().frame().origin()) : std::nullopt);
    // A replacement gets an identifier of its own too. It is drawn before the window is made
    // because the callbacks need it.
    const Uuid id = Uuid::random();
    std::weak_ptr<int> alive = alive_;
    // The callbacks carry the identifier rather than the item, which does not exist yet. A move
    // reported while the window is still being made finds no item and is ignored.
    ImageViewCallbacks callbacks{[this, alive, id] {
                                     if (!alive.expired()) {
                                         select(id);
                                     }
                                 },
                                 [this, alive] {
                                     if (!alive.expired()) {
                                         dragEnded();
                                     }
                                 },
                                 [this, alive, id] {
                                     if (alive.expired()) {
                                         return;
                                     }
                                     for (const auto& item : items_) {
                                         if (item->id() == id) {
                                             windowDidMove(item->window());
                                         }
                                     }
                                 }};
    // Outside editing the window starts out ignoring the mouse, the same state setEditing gives
    // the existing ones.
    auto window = windowing_.makeImageWindow(image, frame, !editing_, std::move(callbacks));
    if (!window) {
        setMessage(imageCouldNotBeOpenedMessage);
        return;
    }
    const double opacity = replaces ? (*replaced)->opacity() : defaultImageOpacity;
    auto item = std::make_unique<OverlayImageItem>(id, std::move(window), opacity);
    if (replaces) {
        // Copied, because the erase below destroys the item and invalidates `replaced`.
        const Uuid gone = (*replaced)->id();
        for (const auto& i : items_) {
            if (i->id() == gone) {
                // The toolbar is taken off the old window before that window is hidden and
                // destroyed, so it is not left with a parent that is gone.
                if (controls_ && controls_->parent() == &i->window()) {
                    controls_->detachFromImage();
                }
                i->window().orderOut();
            }
        }
        std::erase_if(items_, [&](const auto& i) { return i->id() == gone; });
    }
    // The reference stays good after the move: the item itself lives on the heap and only its
    // pointer goes into the list.
    OverlayImageItem& added = *item;
    // The item is in the list before the selection changes, so whoever listens to
    // selectedIDChanged can already find it through selectedItem.
    items_.push_back(std::move(item));
    itemsChanged.emit();
    setSelectedID(id);
    setMessage(std::nullopt);
    added.window().orderFront();
    if (editing_) {
        showControls();
    }
}

void ImageOverlayController::openImage() {
    mainThread_.check("ImageOverlayController::openImage");
    // The selection is read only after the choice has returned, so the image selected at that
    // moment is the one replaced. Without a selection the file is added as a new image. Choosing
    // nothing leaves the message as it was.
    const ImageRead read = reader_.chooseImageFile();
    switch (read.outcome) {
        case ImageRead::Outcome::none:
            return;
        case ImageRead::Outcome::unreadable:
            setMessage(imageCouldNotBeOpenedMessage);
            return;
        case ImageRead::Outcome::image:
            addImage(read.image, selectedID_);
            return;
    }
}

void ImageOverlayController::pasteImage() {
    mainThread_.check("ImageOverlayController::pasteImage");
    // The answer may come after the controller has gone, hence the weak token. Unlike a chosen
    // file, a pasted image is added beside the selected one and does not replace it.
    reader_.readClipboardImage([this, alive = std::weak_ptr<int>(alive_)](ImageRead read) {
        if (alive.expired()) {
            return;
        }
        switch (read.outcome) {
            case ImageRead::Outcome::none:
                setMessage(copyAnImageMessage);
                return;
            case ImageRead::Outcome::unreadable:
                setMessage(imageCouldNotBeOpenedMessage);
                return;
            case ImageRead::Outcome::image:
                addImage(read.image, std::nullopt);
                return;
        }
    });
}

void ImageOverlayController::deleteSelected() {
    mainThread_.check("ImageOverlayController::deleteSelected");
    OverlayImageItem* selected = selectedItem();
    // Tests the identifier, not the item: a selection that names no item still gets cleared, along
    // with the message, but then itemsChanged is not emitted.
    if (!selectedID_) {
        return;
    }
    const Uuid gone = *selectedID_;
    if (selected) {
        // As in addImage, the toolbar lets go of the window before the window goes.
        if (controls_ && controls_->parent() == &selected->window()) {
            controls_->detachFromImage();
        }
        selected->window().orderOut();
    }
    const std::size_t before = items_.size();
    std::erase_if(items_, [&](const auto& i) { return i->id() == gone; });
    if (items_.size() != before) {
        itemsChanged.emit();
    }
    setSelectedID(std::nullopt);
    setMessage(std::nullopt);
    // Nothing is selected now, so this places the toolbar without an image to attach to.
    if (editing_) {
        showControls();
    }
}

void ImageOverlayController::approve() {
    mainThread_.check("ImageOverlayController::approve");
    // The selection is cleared when the hiding has finished, not here.
    hideControls(true);
}

void ImageOverlayController::setEditing(bool flag) {
    mainThread_.check("ImageOverlayController::setEditing");
    // The earlier state is needed below, after editing_ has changed.
    const bool was = editing_;
    if (flag != editing_) {
        editing_ = flag;
        editingChanged.emit();
    }
    // Runs even when the mode stays the same, so every window ends up with the mouse setting that
    // fits it.
    for (const auto& item : items_) {
        OverlayImageWindow& window = item->window();
        window.setIgnoresMouse(!flag);
        // Editing can end in the middle of a drag. It is cancelled here, as a click-through window
        // cannot be relied on to receive the button's release.
        if (!flag && window.isDragging()) {
            window.cancelDrag();
        }
    }
    if (flag) {
        // Switching on while already on means deselecting: the first call with true keeps the
        // selection, a second one clears it. Switching off keeps it for the next time.
        if (was) {
            setSelectedID(std::nullopt);
        }
        showControls();
    } else {
        hideControls(false);
    }
}

void ImageOverlayController::select(const Uuid& id) {
    mainThread_.check("ImageOverlayController::select");
    // An image takes no selection outside editing, even if a late click still reports one.
    if (!editing_) {
        return;
    }
    setSelectedID(id);
    if (OverlayImageItem* item = selectedItem()) {
        item->window().orderFront();
    }
    showControls();
}

double ImageOverlayController::selectedOpacity() const {
    const OverlayImageItem* item = selectedItem();
    return item ? item->opacity() : defaultImageOpacity;
}

void ImageOverlayController::setSelectedOpacity(double opacity) {
    mainThread_.check("ImageOverlayController::setSelectedOpacity");
    if (OverlayImageItem* item = selectedItem()) {
        item->setOpacity(opacity);
    }
}

// Makes the steps of earlier shows and hides stale. Starting from 0, a show gets 1; if a hide
// makes it 2 before the show's scheduled step runs, that step compares 2 with 1 and returns.
void ImageOverlayController::advancePresentationGeneration() {
    ++presentationGeneration_;
    presentationGenerationChanged.emit();
}

// Absent when reduced motion is asked for, for showing and hiding alike.
std::optional<PresentationAnimation> ImageOverlayController::toolbarAnimation() const {
    if (windowing_.reduceMotion()) {
        return std::nullopt;
    }
    return PresentationAnimation::timingCurve(0.23, 1, 0.32, 1, 0.16);
}

// Makes the toolbar on first use and keeps it afterwards. It is then freed from any other image,
// placed, attached to the selected one and brought to the front; its appearance follows in a
// scheduled step.
void ImageOverlayController::showControls() {
    mainThread_.check("ImageOverlayController::showControls");
    if (!controls_) {
        controls_ = windowing_.makeToolbar(*this);
        // Leaves before the generation advances, so a hide already under way is not disturbed.
        if (!controls_) {
            return;
        }
        controlsChanged.emit();
    }
    OverlayImageItem* selected = selectedItem();
    OverlayImageWindow* target = selected ? &selected->window() : nullptr;
    // A toolbar already attached to the right image stays attached and is only placed again. One
    // on another image, or on any image when nothing is selected, is detached first.
    bool detached = controls_->parent() == nullptr;
    if (controls_->parent() && controls_->parent() != target) {
        controls_->detachFromImage();
        detached = true;
    }
    // Moved while free of the former image and, when the image has changed, before it is tied to
    // the new one.
    positionControls();
    if (detached && target) {
        controls_->attach(*target);
    }
    // Also stops the completion of a hide still running, which would otherwise detach the toolbar
    // and take it off the screen again.
    advancePresentationGeneration();
    const std::int64_t g = presentationGeneration_;
    controls_->setIgnoresMouse(false);
    controls_->orderFront();
    std::weak_ptr<int> alive = alive_;
    scheduler_.schedule(std::chrono::duration<double>(0), [this, alive, g] {
        // The token is tested first, because the generation is a member and cannot be read once
        // the controller is gone.
        if (alive.expired() || presentationGeneration_ != g) {
            return;
        }
        animator_.animate(
            toolbarAnimation(), [this] { presentation_.setVisible(true); }, nullptr);
    });
}

void ImageOverlayController::hideControls(bool deselect) {
    mainThread_.check("ImageOverlayController::hideControls");
    advancePresentationGeneration();
    const std::int64_t g = presentationGeneration_;
    // Clicks pass through from the start of the hiding, while the window itself stays until the
    // animation completes.
    if (controls_) {
        controls_->setIgnoresMouse(true);
    }
    std::weak_ptr<int> alive = alive_;
    animator_.animate(
        toolbarAnimation(), [this] { presentation_.setVisible(false); },
        [this, alive, g, deselect] {
            // A show that came in between has advanced the generation: the toolbar then stays up,
            // and the selection is kept even where `deselect` was asked for.
            if (alive.expired() || presentationGeneration_ != g) {
                return;
            }
            if (controls_) {
                controls_->detachFromImage();
                controls_->orderOut();
            }
            if (deselect) {
                setSelectedID(std::nullopt);
            }
        });
}

void ImageOverlayController::positionControls() {
    if (!controls_) {
        return;
    }
    // Without a selected image the place is worked out from the screens and the pointer alone,
    // with the zero point standing in for an unknown pointer. When no origin comes back, the
    // toolbar stays where it is.
    const OverlayImageItem* selected = selectedItem();
    const std::optional<Rect> frame =
        selected ? std::optional<Rect>(selected->window().frame()) : std::nullopt;
    if (auto origin =
            imageToolbarOrigin(windowing_.screens(), frame, windowing_.pointer().value_or(Point{}))) {
        controls_->setOrigin(*origin);
    }
}

void ImageOverlayController::windowDidMove(const OverlayImageWindow& window) {
    const OverlayImageItem* selected = selectedItem();
    // Moves of other images do not concern the toolbar. During a drag it stays put, and dragEnded
    // places it once at the end.
    if (selected && &selected->window() == &window && !window.isDragging()) {
        positionControls();
    }
}

void ImageOverlayController::dragEnded() {
    positionControls();
}

}  // namespace kalbex
