#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/Signal.h"
#include "core/ThreadAffinity.h"
#include "core/Uuid.h"
#include "images/ImageOverlayWindowing.h"
#include "images/OverlayImageReading.h"
#include "panels/PresentationScheduling.h"
#include "platform/Services.h"

namespace kalbex {

// One reference image on screen with its window. Observable: opacityChanged.
class OverlayImageItem {
  public:
    OverlayImageItem(Uuid id, std::unique_ptr<OverlayImageWindow> window, double opacity);

    const Uuid& id() const { return id_; }
    OverlayImageWindow& window() const { return *window_; }
    double opacity() const { return opacity_; }
    // Also sets the window's alpha.
    void setOpacity(double opacity);

    Signal<> opacityChanged;

  private:
    Uuid id_;
    std::unique_ptr<OverlayImageWindow> window_;
    double opacity_;
};

// Whether the toolbar is shown; its views animate their appearance when it changes.
class ImageToolbarPresentation {
  public:
    bool visible() const { return visible_; }
    void setVisible(bool visible);
    Signal<> visibleChanged;

  private:
    bool visible_ = false;
};

// The reference images over the screen and their toolbar: adding from the clipboard or a file,
// replacing, deleting, selecting, fading, and the toolbar's placement and show/hide sequence. The
// images stay after the pass, click-through; while the image tool is active in a pass they take the
// pointer and the toolbar is shown. Main thread only.
class ImageOverlayController : public ImageOverlayControlling {
  public:
    ImageOverlayController(OverlayImageReading& reader, PresentationScheduling& scheduler,
                           PresentationAnimating& animator, ImageOverlayWindowing& windowing);
    ~ImageOverlayController() override;
    ImageOverlayController(const ImageOverlayController&) = delete;
    ImageOverlayController& operator=(const ImageOverlayController&) = delete;

    const std::vector<std::unique_ptr<OverlayImageItem>>& items() const { return items_; }
    const std::optional<Uuid>& selectedID() const { return selectedID_; }
    const std::optional<std::string>& message() const { return message_; }
    bool editing() const { return editing_; }
    std::int64_t presentationGeneration() const { return presentationGeneration_; }
    ImageToolbarPresentation& presentation() { return presentation_; }
    const ImageToolbarWindow* controls() const { return controls_.get(); }

    // The first item with the selected identifier.
    OverlayImageItem* selectedItem() const;

    // Shows a new image, in place of the item `replacing` when it names one.
    void addImage(const std::shared_ptr<const OverlayImage>& image, std::optional<Uuid> replacing);
    // Lets the user choose a file; a chosen image replaces the selected one.
    void openImage();
    void pasteImage() override;
    void deleteSelected() override;
    // Puts the toolbar away and deselects.
    void approve();
    void setEditing(bool editing) override;
    void select(const Uuid& id);

    // The selected image's opacity; 0.5 without a selection, where writing does nothing.
    double selectedOpacity() const;
    void setSelectedOpacity(double opacity);

    void showControls();
    void hideControls(bool deselect);
    void positionControls();
    // The window of an image moved.
    void windowDidMove(const OverlayImageWindow& window);

    Signal<> itemsChanged;
    Signal<> selectedIDChanged;
    Signal<> messageChanged;
    Signal<> controlsChanged;
    Signal<> editingChanged;
    Signal<> presentationGenerationChanged;

  private:
    void setSelectedID(std::optional<Uuid> id);
    void setMessage(std::optional<std::string> message);
    void advancePresentationGeneration();
    std::optional<PresentationAnimation> toolbarAnimation() const;
    void dragEnded();

    ThreadAffinity mainThread_;
    OverlayImageReading& reader_;
    PresentationScheduling& scheduler_;
    PresentationAnimating& animator_;
    ImageOverlayWindowing& windowing_;
    std::vector<std::unique_ptr<OverlayImageItem>> items_;
    std::optional<Uuid> selectedID_;
    std::optional<std::string> message_;
    std::unique_ptr<ImageToolbarWindow> controls_;
    bool editing_ = false;
    std::int64_t presentationGeneration_ = 0;
    ImageToolbarPresentation presentation_;
    // Callbacks and scheduled steps hold this weakly: nothing runs once the controller is gone.
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace kalbex
